#pragma once

// Installing a downloaded and authenticated update, without any window: which operation an
// update's component and install type call for, the replacement of a data file, recording
// the installed data version, and starting an installer. The update wizard calls one update
// at a time and shows the outcome.

#include "updater/AppUpdater.h"

#include <QString>

class TAppComponentUpdate;

// What installing needs of the program: where the data files are and the main window's
// reloads. The main window implements it (through the update wizard's host).
class TInstallHost
{
public:
    virtual ~TInstallHost() = default;
    // The folder of units.dat and terms.dat, ending with a separator.
    virtual QString DataFolder() const = 0;
    // Read-only mode: data files of the old layout are then not converted.
    virtual bool ReadOnly() const = 0;
    // The main window reads units.dat and custom.dat again and refills its lists.
    virtual void ReloadCatalogue() = 0;
    // The main window reads terms.dat again and refills its term list.
    virtual void ReloadTerms() = 0;
    // Whether a data update can be put into DataFolder() (CanWriteDataFolder).
    virtual bool DataFolderWritable() const;
};

namespace InstallMessages {
// Written before the reason of a failed installation, which follows on its own line.
inline const QString Failed = QStringLiteral("Error installing this update: \r\n");
// %1: the update's install type as the manifest writes it. The glossary has its own text.
inline const QString TypeNotSupported = QStringLiteral("Installation type not supported ('%1').");
inline const QString TermsTypeNotSupported = QStringLiteral("Installation type not supported (%1)");
// %1: the full path of the data file.
inline const QString CopyFailed = QStringLiteral("Error copying to %1");
inline const QString RenameFailed = QStringLiteral("Unable to create temporary file during install.");
// %1: the reason.
inline const QString UnitsNotLoadable = QStringLiteral("The new unit data file could not be loaded: %1");
inline const QString TermsNotLoadable = QStringLiteral("The new glossary file could not be loaded: %1");
// %1: the installer's path.
inline const QString NotStarted = QStringLiteral("The installer %1 could not be started.");
} // namespace InstallMessages

// Raised by the installing operations; its message is what the wizard records.
class EInstallError : public EUpdaterException
{
public:
    using EUpdaterException::EUpdaterException;
};

// The name an installer gets before it is started: the download's name with this appended.
#ifdef Q_OS_WIN
inline constexpr const char* kInstallerSuffix = ".exe";
#else
inline constexpr const char* kInstallerSuffix = ".run";
#endif

// Component IDs starting with this (ignoring case) are installed like the application.
inline const QString kBrandedPrefix = QStringLiteral("Morvex.Tools.Branded");

enum class TInstallOperation
{
    Units,
    Terms,
    Application,
    None // any other component: counts as installed, nothing is done
};

// The operation for a component ID, compared ignoring case.
TInstallOperation InstallOperationFor(const QString& componentID);

// Installs one update by the operation of its component's ID. Raises EInstallError, or the
// settings store's error when the data version cannot be recorded.
void InstallUpdate(TAppComponentUpdate& update, TInstallHost& host);

// "execute": RunInstaller. "copy" (ignoring case): the downloaded file is loaded into a
// scratch catalogue with the user's custom.dat first; only when that works does it replace
// units.dat (written beside it, then renamed over it), the folder's data version record
// takes the update's version, the main window reloads, and the version also becomes
// UnitDataVersion. A file that does not load leaves units.dat as it
// was.
void InstallUnits(TAppComponentUpdate& update, TInstallHost& host);
// The same for terms.dat, a scratch glossary, ReloadTerms and TermsDataVersion.
void InstallTerms(TAppComponentUpdate& update, TInstallHost& host);
// "execute" only.
void InstallApplication(TAppComponentUpdate& update);
// Renames the download to its name plus kInstallerSuffix (replacing a file of that name) and
// starts it detached; never waits for it. A script is started by the interpreter its first
// line names, so that a temporary folder mounted without execution does not stop it; any
// other program is made executable for its owner and, when it cannot start where it is,
// moved to the user's cache folder ($XDG_CACHE_HOME/morvex-tools) and started from there.
// LocalFile keeps the old name, so the installer outlives the wizard's clean-up. An
// installer that cannot be started is deleted and reported. On Windows the ".exe" file is
// opened as the shell's "open" action does, which also starts an installer that asks to run
// as an administrator (process creation alone refuses those).
void RunInstaller(TAppComponentUpdate& update);

// How the installer at path is started: the interpreter of a script ("#!/bin/sh") with its
// argument and the path, or the path alone. On Windows, which runs no script by its first
// line, always the path alone.
QStringList InstallerCommand(const QString& path);

// Loads a unit data file as units.dat beside the data folder's custom.dat, in a scratch
// folder, as the main window would. Raises EInstallError with the reason when it fails.
void CheckUnitsFile(const QString& path, const QString& dataFolder, bool readOnly);
// Reads a glossary file into a scratch table. Raises EInstallError when it fails.
void CheckTermsFile(const QString& path);

// Replaces target by the content of source: written beside target, then renamed over it,
// so target is never left half-written. A target that exists but may not be written is
// refused. Raises EInstallError "Error copying to " + target.
void ReplaceDataFile(const QString& source, const QString& target);
