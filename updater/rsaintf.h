#pragma once

// The verifier of manifest signatures. The program reaches it as it always has: GetRSAImpl
// hands out a reference-counted object; the caller switches it to verification, gives it
// the public key text and the signature text, asks whether the signature is valid for a
// 16-byte digest, and releases it once. Inside it is Ed25519 (OpenSSL), signing the 16 bytes
// of the manifest's MD5 digest.
//
// Notation (printable ASCII, letters, digits, "+" and "-" after a six-character prefix and
// one ":"): the bytes are written in base64 with "-" in place of "/" and no padding.
//   public key text:  "MVXPK1:" + the 32 key bytes and the first 4 bytes of their SHA-256
//   signature file:   "MVXSG1:" + the 64 signature bytes, then a line end
//   private key file: "MVXSK1:" + the 32 seed bytes and the first 4 bytes of their SHA-256,
//                     then a line end

#include <QByteArray>
#include <QString>

#include <optional>

// The digest kind the verify operation accepts: the 16-byte MD5 digest of the manifest.
inline constexpr int kRSADigestMD5 = 15;
inline constexpr int kRSADigestLength = 16;

class IRSAImpl
{
public:
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    // true switches the object to verification with a public key, the only use it has in the
    // program; verifying without it fails.
    virtual void Switch(bool verify) = 0;
    // Raises EUpdaterException for a key text that is not in the notation above.
    virtual void SetKey(const QString& keyText) = 0;
    // The signature file's whole content.
    virtual void SetSignature(const QByteArray& signatureText) = 0;
    // Whether the signature is valid for the digest under the key. A signature text that is
    // not in the notation is no valid signature. Raises when the object was not switched to
    // verification, has no key, or is asked for another kind or length of digest.
    virtual bool Verify(const unsigned char* digest, int kind, int length) = 0;

protected:
    virtual ~IRSAImpl() = default;
};

// Hands out a new verifier holding one reference.
void GetRSAImpl(IRSAImpl*& impl);

namespace RSANotation {
inline constexpr char PublicPrefix[] = "MVXPK1";
inline constexpr char SignaturePrefix[] = "MVXSG1";
inline constexpr char PrivatePrefix[] = "MVXSK1";

QString EncodePublicKey(const QByteArray& key);
std::optional<QByteArray> DecodePublicKey(const QString& text);
QByteArray EncodeSignature(const QByteArray& signature);
std::optional<QByteArray> DecodeSignature(const QByteArray& text);
QByteArray EncodePrivateKey(const QByteArray& seed);
std::optional<QByteArray> DecodePrivateKey(const QByteArray& text);
} // namespace RSANotation
