/*
 * Implements the manifest signature verifier and the text notation of its keys and signatures.
 * GetRSAImpl hands out a reference-counted Ed25519 verifier: SetKey decodes the public key text
 * and builds an OpenSSL key through CryptoApi, and Verify decodes the stored signature text and
 * checks it against the caller's 16-byte digest. Keys, signatures and private keys share one
 * encoder and one decoder: base64 without padding, with '-' in place of '/', after "prefix:". Keys
 * and seeds also carry the first 4 bytes of their SHA-256 as a check. Decoding accepts only the
 * canonical spelling, so each byte string has exactly one accepted text.
 */
#include "updater/rsaintf.h"

#include "updater/AppUpdater.h"
#include "updater/CryptoApi.h"

#include <QCryptographicHash>

#include <atomic>
#include <memory>

namespace {

// Ed25519 public keys and private seeds are both 32 bytes; the 4 check bytes follow them in the
// encoded text.
constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kCheckBytes = 4;
// An Ed25519 signature is always 64 bytes.
constexpr qsizetype kSignatureBytes = 64;

const QString kBadKey = QStringLiteral("The public key text is not valid.");
const QString kNotSwitched = QStringLiteral("The signature verifier was not switched to verification.");
const QString kNoKey = QStringLiteral("The signature verifier has no public key.");
const QString kBadDigest = QStringLiteral("The signature verifier accepts only a 16-byte MD5 digest.");

// A mistyped or cut-off key text almost always fails this 4-byte comparison, even when it still
// decodes to 32 bytes.
QByteArray Check(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(kCheckBytes);
}

QByteArray Encode(const char* prefix, const QByteArray& bytes)
{
    // 36 key-plus-check bytes become 48 characters; the 64 signature bytes become 86 characters,
    // because the two "=" that would pad them are left out.
    QByteArray text = bytes.toBase64(QByteArray::OmitTrailingEquals);
    text.replace('/', '-');
    return QByteArray(prefix) + ':' + text;
}

// The bytes after "prefix:", when the text is exactly that (the notation's characters only)
// and they are `length` bytes long.
std::optional<QByteArray> Decode(const char* prefix, QByteArray text, qsizetype length)
{
    const QByteArray head = QByteArray(prefix) + ':';
    if (!text.startsWith(head))
        return std::nullopt;
    text.remove(0, head.size());
    // Refuses '/', '=', white space and anything else outside the notation before decoding, so
    // standard base64 with padding is not accepted.
    for (const char c : text) {
        const bool allowed =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-';
        if (!allowed)
            return std::nullopt;
    }
    // Restores the standard alphabet that Qt's decoder expects.
    text.replace('-', '/');
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != length)
        return std::nullopt;
    // Only the canonical spelling: re-encoding must give the same text.
    if (decoded.decoded.toBase64(QByteArray::OmitTrailingEquals) != text)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<QByteArray> DecodeChecked(const char* prefix, const QByteArray& text)
{
    // Key and seed texts carry 36 bytes: 32 of key, then 4 of check.
    const auto bytes = Decode(prefix, text, kKeyBytes + kCheckBytes);
    if (!bytes)
        return std::nullopt;
    const QByteArray key = bytes->left(kKeyBytes);
    if (Check(key) != bytes->mid(kKeyBytes))
        return std::nullopt;
    return key;
}

struct TPKeyFree
{
    void operator()(EVP_PKEY* key) const { CryptoApi().PKeyFree(key); }
};
struct TMDCtxFree
{
    void operator()(EVP_MD_CTX* context) const { CryptoApi().MDCtxFree(context); }
};

class TEd25519Verifier final : public IRSAImpl
{
public:
    int AddRef() override { return ++FReferences; }
    int Release() override
    {
        // Tests the value the decrement returned rather than reading the counter again, so exactly
        // one caller sees zero and deletes.
        const int left = --FReferences;
        if (left == 0)
            delete this;
        return left;
    }

    void Switch(bool verify) override { FVerify = verify; }

    void SetKey(const QString& keyText) override
    {
        // Dropping the old key first means a failed SetKey leaves no key at all, and a later
        // Verify raises kNoKey instead of using the earlier key.
        FKey.reset();
        const auto key = RSANotation::DecodePublicKey(keyText);
        if (!key)
            throw EUpdaterException(kBadKey);
        FKey.reset(CryptoApi().PKeyNewRawPublicKey(EVP_PKEY_ED25519, nullptr,
                                                   reinterpret_cast<const unsigned char*>(key->constData()),
                                                   static_cast<size_t>(key->size())));
        if (!FKey)
            throw EUpdaterException(kBadKey);
    }

    // Kept as text and decoded only in Verify, where a malformed signature yields false rather
    // than an exception.
    void SetSignature(const QByteArray& signatureText) override { FSignature = signatureText; }

    bool Verify(const unsigned char* digest, int kind, int length) override
    {
        if (!FVerify)
            throw EUpdaterException(kNotSwitched);
        if (!FKey)
            throw EUpdaterException(kNoKey);
        // Checked in this order, so a missing switch or key is reported before a digest problem.
        if (kind != kRSADigestMD5 || length != kRSADigestLength || !digest)
            throw EUpdaterException(kBadDigest);
        const auto signature = RSANotation::DecodeSignature(FSignature);
        if (!signature)
            return false;
        std::unique_ptr<EVP_MD_CTX, TMDCtxFree> context(CryptoApi().MDCtxNew());
        // No digest is given because Ed25519 signs its message directly: the 16 digest bytes are
        // the signed message, checked in one DigestVerify call.
        if (!context || CryptoApi().DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, FKey.get()) != 1)
            throw EUpdaterException(QStringLiteral("The signature verifier could not be started."));
        // Only a result of 1 counts as valid; 0 and every error value give false.
        return CryptoApi().DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->constData()),
                                        static_cast<size_t>(signature->size()), digest,
                                        static_cast<size_t>(length)) == 1;
    }

private:
    ~TEd25519Verifier() override = default;

    std::atomic<int> FReferences{1};
    bool FVerify = false;
    std::unique_ptr<EVP_PKEY, TPKeyFree> FKey;
    QByteArray FSignature;
};

} // namespace

void GetRSAImpl(IRSAImpl*& impl)
{
    // The new object's count is already 1, so the caller releases it once and does not call AddRef
    // first.
    impl = new TEd25519Verifier();
}

namespace RSANotation {

QString EncodePublicKey(const QByteArray& key)
{
    // The check bytes are computed here from the key, so the text always carries a matching check.
    return QString::fromLatin1(Encode(PublicPrefix, key + Check(key)));
}

std::optional<QByteArray> DecodePublicKey(const QString& text)
{
    return DecodeChecked(PublicPrefix, text.toLatin1());
}

QByteArray EncodeSignature(const QByteArray& signature)
{
    // The line end is part of the file format; DecodeSignature trims it away again.
    return Encode(SignaturePrefix, signature) + '\n';
}

std::optional<QByteArray> DecodeSignature(const QByteArray& text)
{
    // White space around the text (the line end, of either kind) is no part of it.
    return Decode(SignaturePrefix, text.trimmed(), kSignatureBytes);
}

QByteArray EncodePrivateKey(const QByteArray& seed)
{
    return Encode(PrivatePrefix, seed + Check(seed)) + '\n';
}

std::optional<QByteArray> DecodePrivateKey(const QByteArray& text)
{
    // Trimmed like the signature, so a key file may end with either kind of line end.
    return DecodeChecked(PrivatePrefix, text.trimmed());
}

} // namespace RSANotation
