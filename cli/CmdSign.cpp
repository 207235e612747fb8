// The maker's tools for publishing updates: a key pair, signing a manifest, checking a
// signature, and the manifest lines of an update file.
#include "cli/CliCommon.h"
#include "cli/Commands.h"
#include "cli/SubCommands.h"

#include "catalogue/FileReplace.h"
#include "updater/AppUpdater.h"
#include "updater/HttpTransfer.h"
#include "updater/ManifestSignature.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateConfig.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// These names are used both to declare the options and to look them up with isSet and value, so
// the two always match.
const QString kOut = QStringLiteral("out");
const QString kKey = QStringLiteral("key");
const QString kPublic = QStringLiteral("public");
const QString kUrl = QStringLiteral("url");
// %1: the path.
const QString kSignatureIsLink =
    QStringLiteral("%1 is a symbolic link; remove it first: the signature is never written through a link");
// Only a warning: signing still goes ahead with a key file that others can read.
const QString kKeyReadable = QStringLiteral(
    "warning: the private key file %1 may be read by other users; make it readable by its owner only (chmod 600)");

// Prints its own error and returns nothing. Callers read both files before testing, so a missing
// key and a missing manifest are both reported in one run.
std::optional<QByteArray> ReadWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return file.readAll();
}

int Keygen(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes a new key pair for signing update manifests. The private key goes into FILE (readable "
                       "by its owner only; an existing file is never overwritten); the public key text is printed, "
                       "for MORVEX_UPDATE_PUBLIC_KEY."));
    AddOption(parser,
              QCommandLineOption(kOut, QStringLiteral("The private key file to create."), QStringLiteral("FILE")));
    if (const auto exit = ParseArguments(parser, args))
        return *exit;
    if (!parser.isSet(kOut) || !parser.positionalArguments().isEmpty())
        return UsageError(QStringLiteral("takes --out FILE and no arguments"));

    const TKeyPair pair = GenerateKeyPair();
    // The owner-only permissions are given at creation, so the private key is never readable by
    // others, not even for a moment.
    QFile file(parser.value(kOut));
    // NewOnly: losing a key that manifests are signed with would be beyond repair.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        PrintError(QStringLiteral("cannot create %1: %2").arg(file.fileName(), file.errorString()));
        return ExitValue;
    }
    // The flush makes write errors show up here. On failure the partly written key is removed, so
    // no truncated key file stays behind.
    if (file.write(pair.PrivateKeyText) != pair.PrivateKeyText.size() || !file.flush()) {
        PrintError(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
        file.remove();
        return ExitValue;
    }
    file.close();
    // The public key is printed only once the private key is on disk.
    PrintLine(pair.PublicKeyText);
    return ExitOk;
}

int SignFile(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Signs FILE, a manifest exactly as the server will publish it, and writes the signature file FILE.sig "
        "beside it. Both are uploaded as they are: any change to FILE afterwards, even of a line end, breaks "
        "the signature."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The manifest."));
    AddOption(parser, QCommandLineOption(kKey, QStringLiteral("The private key file (morvex sign keygen)."),
                                         QStringLiteral("FILE")));
    if (const auto exit = ParseArguments(parser, args))
        return *exit;
    if (!parser.isSet(kKey) || parser.positionalArguments().size() != 1)
        return UsageError(QStringLiteral("takes FILE and --key PRIVATEKEYFILE"));

    const QString path = parser.positionalArguments().constFirst();
    // Written through, a link at FILE.sig would replace whatever file it points to.
    const QString signaturePath = SignatureURL(path);
    // A link already at FILE.sig is refused outright. A link that appears later is dealt with by
    // the rename below.
    if (QFileInfo(signaturePath).isSymLink()) {
        PrintError(kSignatureIsLink.arg(signaturePath));
        return ExitValue;
    }
#ifndef Q_OS_WIN
    // Windows keeps no group and other permission bits to look at.
    if (QFileInfo(parser.value(kKey)).permissions() &
        (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther))
        PrintError(kKeyReadable.arg(parser.value(kKey)));
#endif
    // Both files are read before either result is checked.
    const auto key = ReadWholeFile(parser.value(kKey));
    const auto manifest = ReadWholeFile(path);
    if (!key || !manifest)
        return ExitValue;
    QByteArray signature;
    try {
        // The new signature is checked against the public key derived from the same private key,
        // through the same check the verify command uses.
        signature = SignManifest(*manifest, *key);
        // A signature that the program would refuse is never published.
        if (!VerifyManifestSignature(*manifest, signature, PublicKeyOf(*key)))
            throw EUpdaterException(QStringLiteral("the signature made does not verify"));
    } catch (const std::exception& e) {
        // Any std::exception, including the EUpdaterException thrown above, ends the command with
        // ExitValue, and no signature file is written.
        PrintError(ErrorText(e));
        return ExitValue;
    }
    // Written beside FILE.sig and renamed onto that name: a link put there after the test
    // above is replaced itself, never followed (a QSaveFile would write to its target).
    QString written;
    {
        // The XXXXXX template gives a unique name beside FILE.sig, in the same directory as the
        // final name.
        QTemporaryFile out(signaturePath + QStringLiteral(".XXXXXX"));
        if (!out.open() || out.write(signature) != signature.size() || !out.flush()) {
            PrintError(QStringLiteral("cannot write %1: %2").arg(signaturePath, out.errorString()));
            return ExitValue;
        }
        // The signature is published, so unlike the private key it is readable by everyone; only
        // the owner can write it.
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // A QTemporaryFile keeps its file open until it is destroyed, close() or not, and
        // Windows renames no file that is open: the file is taken over by name and the object
        // ends here, before the rename.
        written = out.fileName();
        // Turning off auto-removal keeps the file when the object is destroyed at the end of the
        // block. If the replace fails, it is removed by hand below.
        out.setAutoRemove(false);
    }
    QString error;
    // ReplaceFileWith puts the temporary file in place under the final name and returns false with
    // an explanation in error when it cannot.
    if (!ReplaceFileWith(written, signaturePath, &error)) {
        QFile::remove(written);
        PrintError(QStringLiteral("cannot write %1: %2").arg(signaturePath, error));
        return ExitValue;
    }
    PrintLine(signaturePath);
    return ExitOk;
}

int VerifyFile(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Exit 0 when FILE.sig is a valid signature of FILE under the public key (by default the one built into "
        "the program), 1 otherwise."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The manifest."));
    AddOption(parser, QCommandLineOption(kPublic, QStringLiteral("The public key text to verify with."),
                                         QStringLiteral("KEYTEXT")));
    if (const auto exit = ParseArguments(parser, args))
        return *exit;
    if (parser.positionalArguments().size() != 1)
        return UsageError(QStringLiteral("takes one FILE"));
    // Without --public, the key compiled into the program through MORVEX_UPDATE_PUBLIC_KEY is
    // used, which is the key the program itself checks with.
    const QString key = parser.isSet(kPublic) ? parser.value(kPublic) : QStringLiteral(MORVEX_UPDATE_PUBLIC_KEY);

    const QString path = parser.positionalArguments().constFirst();
    const auto manifest = ReadWholeFile(path);
    const auto signature = ReadWholeFile(SignatureURL(path));
    if (!manifest || !signature)
        return ExitValue;
    try {
        // A false result means the signature does not match and exits ExitValue. An exception is
        // instead reported as a usage error rather than as an invalid signature.
        if (!VerifyManifestSignature(*manifest, *signature, key)) {
            PrintError(QStringLiteral("%1 is not a valid signature of %2").arg(SignatureURL(path), path));
            return ExitValue;
        }
    } catch (const std::exception& e) {
        return UsageError(ErrorText(e));
    }
    PrintLine(QStringLiteral("valid"));
    return ExitOk;
}

int ManifestEntry(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the location element (with the file's md5hash) and the size element of an update "
                       "file, ready to paste into an entry of the manifest."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The update file as it will be uploaded."));
    AddOption(parser, QCommandLineOption(kUrl, QStringLiteral("The address the file will have (http or https)."),
                                         QStringLiteral("URL")));
    if (const auto exit = ParseArguments(parser, args))
        return *exit;
    if (parser.positionalArguments().size() != 1)
        return UsageError(QStringLiteral("takes one FILE"));
    // value is empty when --url is not given, so the location element is printed with no address.
    const QString url = parser.value(kUrl);
    if (parser.isSet(kUrl) && !IsHttpAddress(url))
        return UsageError(HttpMessages::NotHttp.arg(url));

    QFile file(parser.positionalArguments().constFirst());
    if (!file.open(QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        return ExitValue;
    }
    QCryptographicHash digest(QCryptographicHash::Md5);
    // addData reads the file in pieces through the device rather than loading it whole.
    if (!digest.addData(&file)) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        return ExitValue;
    }
    // The limit is the largest qint32, 2147483647 bytes, which is one byte under 2 GiB.
    if (file.size() > std::numeric_limits<qint32>::max()) {
        PrintError(QStringLiteral("%1 is larger than an update can be (2 GiB)").arg(file.fileName()));
        return ExitValue;
    }
    PrintLine(QStringLiteral("<location md5hash=\"%1\">%2</location>")
                  .arg(QString::fromLatin1(digest.result().toHex()), url.toHtmlEscaped()));
    PrintLine(QStringLiteral("<size>%1</size>").arg(file.size()));
    return ExitOk;
}

} // namespace

int CmdSign(const QStringList& args)
{
    // The table pairs each action word with its handler, and the last argument is the usage text
    // for this command.
    return DispatchSubCommand(args,
                              {{QStringLiteral("keygen"), Keygen},
                               {QStringLiteral("manifest"), SignFile},
                               {QStringLiteral("verify"), VerifyFile}},
                              QStringLiteral("Usage: morvex sign keygen --out PRIVATEKEYFILE\n"
                                             "       morvex sign manifest FILE --key PRIVATEKEYFILE\n"
                                             "       morvex sign verify FILE [--public KEYTEXT]"));
}

int CmdManifest(const QStringList& args)
{
    // manifest has one action, entry, dispatched in the same way as sign.
    return DispatchSubCommand(args, {{QStringLiteral("entry"), ManifestEntry}},
                              QStringLiteral("Usage: morvex manifest entry FILE [--url URL]"));
}
