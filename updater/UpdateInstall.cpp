#include "updater/UpdateInstall.h"

#include "catalogue/CatalogueFiles.h"
#include "core/SettingsStore.h"
#include "core/TermsFile.h"
#include "core/defreg.h"
#include "updater/DataFolderAccess.h"
#include "updater/DataVersions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef Q_OS_WIN
#include <string>

#include <windows.h>

#include <shellapi.h>
#endif

namespace {

const QString kUnitsFile = QStringLiteral("units.dat");
const QString kTermsFile = QStringLiteral("terms.dat");
const QString kCustomFile = QStringLiteral("custom.dat");
const QString kCopy = QStringLiteral("copy");
const QString kExecute = QStringLiteral("execute");

bool IsType(const TAppComponentUpdate& update, const QString& type)
{
    return update.InstallType.compare(type, Qt::CaseInsensitive) == 0;
}

// The reason of a failed catalogue load, without the advice to re-install that start-up gives.
QString LoadFailureReason(const QString& message)
{
    const QString prefix = QString::fromLatin1(kErrorOpeningDataFile) + QLatin1Char('\r');
    return message.startsWith(prefix) ? message.mid(prefix.size()) : message;
}

} // namespace

TInstallOperation InstallOperationFor(const QString& componentID)
{
    if (componentID.compare(ProgramComponents::UnitsID, Qt::CaseInsensitive) == 0)
        return TInstallOperation::Units;
    if (componentID.compare(ProgramComponents::TermsID, Qt::CaseInsensitive) == 0)
        return TInstallOperation::Terms;
    if (componentID.compare(ProgramComponents::AppID, Qt::CaseInsensitive) == 0 ||
        componentID.left(kBrandedPrefix.size()).compare(kBrandedPrefix, Qt::CaseInsensitive) == 0)
        return TInstallOperation::Application;
    return TInstallOperation::None;
}

bool TInstallHost::DataFolderWritable() const
{
    return CanWriteDataFolder(DataFolder());
}

void InstallUpdate(TAppComponentUpdate& update, TInstallHost& host)
{
    try {
        switch (InstallOperationFor(update.Item().ID)) {
        case TInstallOperation::Units:
            InstallUnits(update, host);
            break;
        case TInstallOperation::Terms:
            InstallTerms(update, host);
            break;
        case TInstallOperation::Application:
            InstallApplication(update);
            break;
        case TInstallOperation::None:
            break;
        }
    } catch (const EInstallError& error) {
        // A copy into a folder this user cannot write fails for that reason alone: say it,
        // so that the user of a packaged installation knows where the update comes from.
        const QString message = ErrorText(error);
        if (message.startsWith(InstallMessages::CopyFailed.arg(QString())) && !host.DataFolderWritable())
            throw EInstallError(message + QStringLiteral("\r\n") + FolderMessages::NotWritable);
        throw;
    }
}

void InstallUnits(TAppComponentUpdate& update, TInstallHost& host)
{
    if (IsType(update, kExecute)) {
        RunInstaller(update);
        return;
    }
    if (!IsType(update, kCopy))
        throw EInstallError(InstallMessages::TypeNotSupported.arg(update.InstallType));
    const QString folder = host.DataFolder();
    // A file that cannot be loaded would end the program at this and every later start.
    CheckUnitsFile(update.LocalFile(), folder, host.ReadOnly());
    ReplaceDataFile(update.LocalFile(), folder + kUnitsFile);
    // The folder's record after the file: a crash between the two leaves the older record.
    RecordDataVersion(folder, DataVersions::UnitsFile, update.Version);
    host.ReloadCatalogue();
    WriteRegistryString(SettingNames::UnitDataVersion, update.Version);
}

void InstallTerms(TAppComponentUpdate& update, TInstallHost& host)
{
    if (IsType(update, kExecute)) {
        RunInstaller(update);
        return;
    }
    if (!IsType(update, kCopy))
        throw EInstallError(InstallMessages::TermsTypeNotSupported.arg(update.InstallType));
    const QString folder = host.DataFolder();
    CheckTermsFile(update.LocalFile());
    ReplaceDataFile(update.LocalFile(), folder + kTermsFile);
    RecordDataVersion(folder, DataVersions::TermsFile, update.Version);
    host.ReloadTerms();
    WriteRegistryString(SettingNames::TermsDataVersion, update.Version);
}

void InstallApplication(TAppComponentUpdate& update)
{
    if (!IsType(update, kExecute))
        throw EInstallError(InstallMessages::TypeNotSupported.arg(update.InstallType));
    RunInstaller(update);
}

QStringList InstallerCommand(const QString& path)
{
#ifdef Q_OS_WIN
    return {path};
#else
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray first = file.readLine(256);
        if (first.startsWith("#!")) {
            const QStringList words = QString::fromLocal8Bit(first.mid(2)).simplified().split(u' ', Qt::SkipEmptyParts);
            // As the system reads the line: an absolute interpreter and at most one argument.
            if (!words.isEmpty() && words.size() <= 2 && words.first().startsWith(u'/'))
                return words + QStringList{path};
        }
    }
    return {path};
#endif
}

namespace {

// Starts the installer at path on its own, never waited for: the program goes on running
// beside it.
#ifdef Q_OS_WIN
bool StartInstaller(const QString& path)
{
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    const std::wstring folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath()).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No error box of the shell's own: a failure is reported by the wizard.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExW(&info) != FALSE;
}
#else
bool StartInstaller(const QString& path)
{
    const QStringList command = InstallerCommand(path);
    // A script's interpreter reads it; only a program needs the permission to be run.
    const bool executable =
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOwner | QFile::ExeOwner) ||
        command.size() > 1;
    return executable && QProcess::startDetached(command.first(), command.mid(1), QFileInfo(path).absolutePath());
}
#endif

} // namespace

void RunInstaller(TAppComponentUpdate& update)
{
    const QString target = update.LocalFile() + QLatin1String(kInstallerSuffix);
    if (QFile::exists(target))
        QFile::remove(target);
    if (!QFile::rename(update.LocalFile(), target))
        throw EInstallError(InstallMessages::RenameFailed);
    if (StartInstaller(target))
        return;
    // A temporary folder mounted without execution (common hardening) stops a program that
    // is no script: it is tried once more from a folder of the user's own.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/morvex-tools");
    const QString moved = folder + u'/' + QFileInfo(target).fileName();
    const bool placed = QDir().mkpath(folder) &&
                        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                          QFile::ReadUser | QFile::WriteUser | QFile::ExeUser) &&
                        (!QFile::exists(moved) || QFile::remove(moved)) && QFile::copy(target, moved);
    QFile::remove(target);
    if (placed && StartInstaller(moved))
        return;
    // Nothing runs it: it must not stay behind.
    QFile::remove(moved);
    throw EInstallError(InstallMessages::NotStarted.arg(target));
}

void CheckUnitsFile(const QString& path, const QString& dataFolder, bool readOnly)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw EInstallError(InstallMessages::UnitsNotLoadable.arg(scratch.errorString()));
    const QString folder = scratch.path() + QLatin1Char('/');
    if (!QFile::copy(path, folder + kUnitsFile))
        throw EInstallError(InstallMessages::UnitsNotLoadable.arg(QFile(path).errorString()));
    // The user's own units are loaded with it, as the main window will.
    const QString custom = dataFolder + kCustomFile;
    if (QFile::exists(custom) && !QFile::copy(custom, folder + kCustomFile))
        throw EInstallError(InstallMessages::UnitsNotLoadable.arg(QFile(custom).errorString()));
    TConvCategories catalogue;
    const TLoadResult result = LoadCatalogueFiles(catalogue, folder, readOnly);
    if (!result.Ok)
        throw EInstallError(InstallMessages::UnitsNotLoadable.arg(LoadFailureReason(result.Message)));
}

void CheckTermsFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInstallError(InstallMessages::TermsNotLoadable.arg(file.errorString()));
    TTermTable table;
    try {
        ReadTerms(file, table);
    } catch (const std::exception& error) {
        throw EInstallError(InstallMessages::TermsNotLoadable.arg(ErrorText(error)));
    }
}

void ReplaceDataFile(const QString& source, const QString& target)
{
    const EInstallError failed(InstallMessages::CopyFailed.arg(target));
    // A data file the user or the administrator made read-only stays as it is.
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isWritable())
        throw failed;
#ifdef Q_OS_WIN
    // The attributes the owner gave the file stay on the new one, as they do when Windows
    // copies onto a file; the new file renamed into place would otherwise bring its own.
    const std::wstring wideTarget = QDir::toNativeSeparators(target).toStdWString();
    const DWORD before = existing.exists() ? ::GetFileAttributesW(wideTarget.c_str()) : INVALID_FILE_ATTRIBUTES;
    constexpr DWORD kKeptAttributes =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD kept = before == INVALID_FILE_ATTRIBUTES ? 0 : before & kKeptAttributes;
#endif
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw failed;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw failed;
    char buffer[65536];
    for (;;) {
        const qint64 read = in.read(buffer, sizeof buffer);
        if (read < 0) {
            out.cancelWriting();
            throw failed;
        }
        if (read == 0)
            break;
        if (out.write(buffer, read) != read) {
            out.cancelWriting();
            throw failed;
        }
    }
    if (!out.commit())
        throw failed;
#ifdef Q_OS_WIN
    // The new content is in place: an attribute that cannot be set back is no reason to
    // report the update as failed.
    const DWORD now = ::GetFileAttributesW(wideTarget.c_str());
    if (kept != 0 && now != INVALID_FILE_ATTRIBUTES)
        ::SetFileAttributesW(wideTarget.c_str(), (now & ~DWORD(FILE_ATTRIBUTE_NORMAL)) | kept);
#endif
}
