#pragma once

// The OpenSSL functions the manifest's signature uses, as a table. On Linux the table is
// filled from libcrypto.so.3 when a signature is first made or checked, so that starting the
// program does not load libcrypto; on Windows it points at the linked library's functions.

#include <QString>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#define MORVEX_CRYPTO_FUNCTIONS(X)                                                                                     \
    X(Cleanse, OPENSSL_cleanse)                                                                                        \
    X(PKeyFree, EVP_PKEY_free)                                                                                         \
    X(PKeyNewRawPrivateKey, EVP_PKEY_new_raw_private_key)                                                              \
    X(PKeyNewRawPublicKey, EVP_PKEY_new_raw_public_key)                                                                \
    X(PKeyGetRawPrivateKey, EVP_PKEY_get_raw_private_key)                                                              \
    X(PKeyGetRawPublicKey, EVP_PKEY_get_raw_public_key)                                                                \
    X(PKeyQKeygen, EVP_PKEY_Q_keygen)                                                                                  \
    X(MDCtxNew, EVP_MD_CTX_new)                                                                                        \
    X(MDCtxFree, EVP_MD_CTX_free)                                                                                      \
    X(DigestSignInit, EVP_DigestSignInit)                                                                              \
    X(DigestSign, EVP_DigestSign)                                                                                      \
    X(DigestVerifyInit, EVP_DigestVerifyInit)                                                                          \
    X(DigestVerify, EVP_DigestVerify)

struct TCryptoApi
{
#define MORVEX_CRYPTO_MEMBER(member, function) decltype(&function) member = nullptr;
    MORVEX_CRYPTO_FUNCTIONS(MORVEX_CRYPTO_MEMBER)
#undef MORVEX_CRYPTO_MEMBER
};

// The file the Linux build loads libcrypto from.
inline constexpr const char* kCryptoLibrary = "libcrypto.so.3";

// The table, loaded at the first call (once, also when threads race for it). Raises
// EUpdaterException naming the library or the function when it cannot be had.
const TCryptoApi& CryptoApi();
