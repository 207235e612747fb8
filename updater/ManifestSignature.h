#pragma once

// Signing manifests (the maker's tool) and verifying them (the program, the tool and the
// tests alike). The notation of keys and signatures is described in updater/rsaintf.h.

#include <QByteArray>
#include <QString>

struct TKeyPair
{
    QByteArray PrivateKeyText; // the private key file's content; keep it secret
    QString PublicKeyText;     // goes into the program (MORVEX_UPDATE_PUBLIC_KEY)
};

// A new Ed25519 key pair.
TKeyPair GenerateKeyPair();

// The public key text belonging to a private key file's content. Raises EUpdaterException
// for a text that is no private key.
QString PublicKeyOf(const QByteArray& privateKeyText);

// The signature file's content for the manifest's bytes exactly as the server will send
// them. Raises EUpdaterException for a text that is no private key.
QByteArray SignManifest(const QByteArray& manifest, const QByteArray& privateKeyText);

// Whether signatureText (the signature file's whole content) is a valid signature of the
// manifest's bytes under the public key text: the MD5 digest of the manifest verified
// through GetRSAImpl with the program's sequence of calls. Raises EUpdaterException when the
// key text is not valid.
bool VerifyManifestSignature(const QByteArray& manifest, const QByteArray& signatureText, const QString& publicKeyText);
