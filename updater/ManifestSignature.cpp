/*
 * Creates Ed25519 key pairs, derives public key text from private key text, signs manifests and
 * verifies their signatures. A private key text is decoded by RSANotation into a raw seed, which
 * CryptoApi turns into an EVP_PKEY. Keys and digest contexts are held by unique_ptrs whose
 * deleters call CryptoApi's free functions. Signing and verifying both work on the MD5 digest of
 * the manifest bytes, so the two sides must hash the same way. Verification runs through the
 * interface GetRSAImpl supplies rather than through CryptoApi.
 */
#include "updater/ManifestSignature.h"

#include "updater/AppUpdater.h"
#include "updater/CryptoApi.h"
#include "updater/rsaintf.h"

#include <QCryptographicHash>

#include <array>
#include <memory>

namespace {

const QString kBadPrivateKey = QStringLiteral("The private key file is not valid.");
const QString kKeyFailure = QStringLiteral("The key could not be made: %1");

// Deleter that hands the key to CryptoApi's free, so every TPKey frees its key on each exit path,
// throws included.
struct TPKeyFree
{
    void operator()(EVP_PKEY* key) const { CryptoApi().PKeyFree(key); }
};
struct TMDCtxFree
{
    void operator()(EVP_MD_CTX* context) const { CryptoApi().MDCtxFree(context); }
};
using TPKey = std::unique_ptr<EVP_PKEY, TPKeyFree>;

const unsigned char* Bytes(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

TPKey PrivateKey(const QByteArray& privateKeyText)
{
    // The library first: a seed once decoded is always wiped.
    const TCryptoApi& crypto = CryptoApi();
    // An empty result from decoding is reported as a bad private key, before any key is made.
    auto seed = RSANotation::DecodePrivateKey(privateKeyText);
    if (!seed)
        throw EUpdaterException(kBadPrivateKey);
    TPKey key(crypto.PKeyNewRawPrivateKey(EVP_PKEY_ED25519, nullptr, Bytes(*seed), static_cast<size_t>(seed->size())));
    crypto.Cleanse(seed->data(), static_cast<size_t>(seed->size()));
    if (!key)
        throw EUpdaterException(kBadPrivateKey);
    return key;
}

QString PublicText(EVP_PKEY* key)
{
    // A raw Ed25519 public key is 32 bytes, so a call that fails or returns any other length is
    // treated as a failure.
    std::array<unsigned char, 32> raw{};
    size_t length = raw.size();
    if (CryptoApi().PKeyGetRawPublicKey(key, raw.data(), &length) != 1 || length != raw.size())
        throw EUpdaterException(kKeyFailure.arg(QStringLiteral("no public key")));
    return RSANotation::EncodePublicKey(
        QByteArray(reinterpret_cast<const char*>(raw.data()), static_cast<qsizetype>(length)));
}

} // namespace

TKeyPair GenerateKeyPair()
{
    TPKey key(CryptoApi().PKeyQKeygen(nullptr, nullptr, "ED25519"));
    if (!key)
        throw EUpdaterException(kKeyFailure.arg(QStringLiteral("key generation failed")));
    // The 32-byte raw private key is exported so that it can be encoded as the key file's text.
    std::array<unsigned char, 32> seed{};
    size_t length = seed.size();
    if (CryptoApi().PKeyGetRawPrivateKey(key.get(), seed.data(), &length) != 1 || length != seed.size())
        throw EUpdaterException(kKeyFailure.arg(QStringLiteral("no private key")));
    TKeyPair pair;
    QByteArray seedBytes(reinterpret_cast<const char*>(seed.data()), static_cast<qsizetype>(length));
    pair.PrivateKeyText = RSANotation::EncodePrivateKey(seedBytes);
    // Both copies of the seed, the array and the QByteArray, are wiped once they are encoded,
    // leaving only the encoded text in the pair.
    CryptoApi().Cleanse(seed.data(), seed.size());
    CryptoApi().Cleanse(seedBytes.data(), static_cast<size_t>(seedBytes.size()));
    pair.PublicKeyText = PublicText(key.get());
    return pair;
}

QString PublicKeyOf(const QByteArray& privateKeyText)
{
    // The temporary key lives until the full expression ends, so PublicText uses it before it is
    // freed.
    return PublicText(PrivateKey(privateKeyText).get());
}

QByteArray SignManifest(const QByteArray& manifest, const QByteArray& privateKeyText)
{
    const TPKey key = PrivateKey(privateKeyText);
    // The signature covers this digest rather than the manifest itself, matching what
    // VerifyManifestSignature checks.
    const QByteArray digest = QCryptographicHash::hash(manifest, QCryptographicHash::Md5);
    std::unique_ptr<EVP_MD_CTX, TMDCtxFree> context(CryptoApi().MDCtxNew());
    // 64 bytes holds an Ed25519 signature. DigestSign sets length to the bytes it wrote, and only
    // those are encoded; Ed25519 signs in one shot, with no message digest type given at init.
    std::array<unsigned char, 64> signature{};
    size_t length = signature.size();
    if (!context || CryptoApi().DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        CryptoApi().DigestSign(context.get(), signature.data(), &length, Bytes(digest),
                               static_cast<size_t>(digest.size())) != 1)
        throw EUpdaterException(QStringLiteral("The manifest could not be signed."));
    return RSANotation::EncodeSignature(
        QByteArray(reinterpret_cast<const char*>(signature.data()), static_cast<qsizetype>(length)));
}

bool VerifyManifestSignature(const QByteArray& manifest, const QByteArray& signatureText, const QString& publicKeyText)
{
    const QByteArray digest = QCryptographicHash::hash(manifest, QCryptographicHash::Md5);
    IRSAImpl* verifier = nullptr;
    // GetRSAImpl fills verifier through its reference parameter.
    GetRSAImpl(verifier);
    // One reference, released once, also when a call fails.
    const std::unique_ptr<IRSAImpl, void (*)(IRSAImpl*)> hold(verifier, [](IRSAImpl* impl) { impl->Release(); });
    verifier->Switch(true);
    verifier->SetKey(publicKeyText);
    verifier->SetSignature(signatureText);
    // The digest goes in as raw bytes together with kRSADigestMD5 and kRSADigestLength, and
    // Verify's answer is returned unchanged.
    return verifier->Verify(Bytes(digest), kRSADigestMD5, kRSADigestLength);
}
