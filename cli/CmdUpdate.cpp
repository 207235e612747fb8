// The administrator's check for updates: the same sequence as the update wizard's check,
// printing the applicable updates instead of offering them.
#include "cli/CliCommon.h"
#include "cli/Commands.h"
#include "cli/SubCommands.h"

#include "core/SettingsStore.h"
#include "core/defreg.h"
#include "updater/AppUpdater.h"
#include "updater/DataFolderAccess.h"
#include "updater/DataVersions.h"
#include "updater/HttpTransfer.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateConfig.h"

#include "core/Version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

#include <exception>

namespace {

// The long option names, shared by the option definitions and the isSet and value lookups below.
const QString kUrl = QStringLiteral("url");
const QString kPublic = QStringLiteral("public");
const QString kProxy = QStringLiteral("proxy");
const QString kProxyUser = QStringLiteral("proxy-user");
const QString kProxyPassword = QStringLiteral("proxy-password");
const QString kInstalled = QStringLiteral("installed");
const QString kStrict = QStringLiteral("strict");
const QString kDataDir = QStringLiteral("data-dir");
const QString kProxyPasswordStdin = QStringLiteral("proxy-password-stdin");
// A password on the command line is visible to every local user; these are not.
const char* const kProxyPasswordVariable = "MORVEX_PROXY_PASSWORD";

// One field of an output line: tabs and line breaks (a manifest keeps the white space
// around its texts) would break the line apart, so they are written as escapes.
QString Field(const QString& text)
{
    // Backslashes are doubled first so that the escapes added after them are not doubled again: a
    // tab becomes a backslash followed by t, and a lone backslash becomes two.
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'\t', QStringLiteral("\\t"));
    out.replace(u'\n', QStringLiteral("\\n"));
    out.replace(u'\r', QStringLiteral("\\r"));
    return PrintableText(out);
}

// Compares case-insensitively against the units and terms IDs only; the program's own component is
// not data.
bool IsDataComponent(const QString& id)
{
    return id.compare(ProgramComponents::UnitsID, Qt::CaseInsensitive) == 0 ||
           id.compare(ProgramComponents::TermsID, Qt::CaseInsensitive) == 0;
}

// The maker's stricter reading of a manifest before it is announced: what a program accepts
// but no program can use. Prints one line per finding on standard error; returns how many.
int StrictFindings(TAppUpdater& updater)
{
    static const QRegularExpression singleAddress(QStringLiteral("^https?://[^\\s]+$"),
                                                  QRegularExpression::CaseInsensitiveOption);
    int findings = 0;
    // Counts the finding and prints it with a one-based entry number, e.g. "Entry 3
    // (Morvex.Tools.Units 2.0): the entry has no size".
    const auto report = [&findings](int index, const TUpdate& entry, const QString& what) {
        ++findings;
        PrintErrorLine(
            QStringLiteral("Entry %1 (%2 %3): %4").arg(index + 1).arg(Field(entry.ID), Field(entry.Version), what));
    };
    // The collection Check filled, with the installed versions it set.
    const TAppComponentCollection& components = *updater.Components();
    for (int i = 0; i < updater.UpdateCount(); ++i) {
        TUpdate entry;
        try {
            // An entry that cannot be read counts as one finding and skips its other checks, so
            // the rest of the manifest is still examined.
            updater.GetUpdate(i, entry);
        } catch (const std::exception& error) {
            ++findings;
            PrintErrorLine(QStringLiteral("Entry %1: %2").arg(i + 1).arg(ErrorText(error)));
            continue;
        }
        // An empty location is not a finding here.
        if (!entry.Location.isEmpty() &&
            (!singleAddress.match(entry.Location).hasMatch() || !QUrl(entry.Location, QUrl::StrictMode).isValid()))
            report(i, entry,
                   QStringLiteral("the location is not a single http or https address: ") + Field(entry.Location));
        if (!entry.HasSize)
            report(i, entry, QStringLiteral("the entry has no size"));
        // Only a data component the manifest names is compared with item->Version; an equal
        // version is reported too, e.g. 2.1 against an installed 2.1.
        const TAppComponentItem* item = components.FindByID(entry.ID);
        if (item != nullptr && IsDataComponent(item->ID)) {
            try {
                if (updater.CompareVersions(entry.Version, item->Version) <= 0)
                    report(i, entry,
                           QStringLiteral("the version is not above the installed data version %1").arg(item->Version));
            } catch (const std::exception&) {
                // CompareVersions throwing is read as a version that is not a dotted decimal
                // number.
                report(i, entry, QStringLiteral("the version is not a dotted decimal number"));
            }
        }
    }
    return findings;
}

// Runs the wizard's check with installed versions and transport settings taken from the command
// line, prints each applicable update, and optionally applies the strict reading. It returns a
// usage error for bad arguments, and ExitValue when the check fails or a strict finding exists.
int Check(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Checks for updates as the program's update wizard does: fetches the manifest and its signature, "
        "authenticates the manifest and works out which updates apply to this installation. Prints one line per "
        "applicable update, in component order, tab-separated: ID, version, size, install type, location "
        "(tabs, line breaks and backslashes in them written as \\t, \\n, \\r and \\\\). Nothing when no update "
        "applies. Exit 0, or 1 with the wizard's message and a line \"Address: URL\" naming the address that "
        "failed when the check fails. When a data update applies but this installation's folder cannot be written, "
        "a note says so on standard error.\nInstalled versions: the "
        "program's own, and the data versions recorded in the data folder's data-versions file, else in the "
        "settings, else the shipped ones."));
    AddOption(parser, QCommandLineOption(kUrl, QStringLiteral("The manifest's address (default: the built-in one)."),
                                         QStringLiteral("URL")));
    AddOption(parser, QCommandLineOption(kPublic, QStringLiteral("The public key text (default: the built-in one)."),
                                         QStringLiteral("KEYTEXT")));
    AddOption(parser, QCommandLineOption(
                          kProxy, QStringLiteral("An HTTP proxy, with basic authentication when a user is given."),
                          QStringLiteral("HOST:PORT")));
    AddOption(parser, QCommandLineOption(kProxyUser, QStringLiteral("The proxy's user name."), QStringLiteral("U")));
    AddOption(parser, QCommandLineOption(kProxyPassword,
                                         QStringLiteral("The proxy's password (visible to other users of this "
                                                        "machine: prefer --proxy-password-stdin or the "
                                                        "environment variable MORVEX_PROXY_PASSWORD)."),
                                         QStringLiteral("P")));
    AddOption(parser, QCommandLineOption(kProxyPasswordStdin,
                                         QStringLiteral("Read the proxy's password from the first line of standard "
                                                        "input.")));
    AddOption(parser, QCommandLineOption(kDataDir,
                                         QStringLiteral("The data folder whose installed data versions count "
                                                        "(default: the program's folder)."),
                                         QStringLiteral("DIR")));
    AddOption(parser, QCommandLineOption(kInstalled,
                                         QStringLiteral("Take VERSION as the installed version of the component ID "
                                                        "(Morvex.Tools, Morvex.Tools.Units, Morvex.Tools.Terms); "
                                                        "may be repeated."),
                                         QStringLiteral("ID=VERSION")));
    AddOption(parser, QCommandLineOption(kStrict,
                                         QStringLiteral("Also refuse what a program accepts but cannot use: a location "
                                                        "that is not a single http or https address, an entry without "
                                                        "size, a data version not above the installed one. Each "
                                                        "finding on standard error; exit 1 when there is one.")));
    // A value here means parsing already settled the command, which ends with that exit code.
    if (const auto exit = ParseArguments(parser, args))
        return *exit;
    if (!parser.positionalArguments().isEmpty())
        return UsageError(QStringLiteral("takes no arguments"));

    TAppUpdater updater;
    TAppComponentCollection& components = *updater.Components();
    AddProgramComponents(components);
    // These dereferences rely on AddProgramComponents having added the program, units and terms
    // IDs. The program's version is the one fixed when the tool is built.
    components.FindByID(ProgramComponents::AppID)->Version = QStringLiteral(MORVEX_FILE_VERSION);
    TAppComponentItem& units = *components.FindByID(ProgramComponents::UnitsID);
    TAppComponentItem& terms = *components.FindByID(ProgramComponents::TermsID);
    const QString folder = DataFolder(parser);
    // For each data version, the folder's data-versions file wins, else the setting; the shipped
    // version already in the item is passed down as the last fallback.
    units.Version = InstalledDataVersion(folder, DataVersions::UnitsFile,
                                         ReadRegistryString(SettingNames::UnitDataVersion, units.Version));
    terms.Version = InstalledDataVersion(folder, DataVersions::TermsFile,
                                         ReadRegistryString(SettingNames::TermsDataVersion, terms.Version));
    // Applied after the recorded versions so they override them; a repeated ID keeps its last
    // value. equals > 0 rejects both "=2.0" and a text without '='.
    for (const QString& installed : parser.values(kInstalled)) {
        const qsizetype equals = installed.indexOf(u'=');
        TAppComponentItem* item = equals > 0 ? components.FindByID(installed.left(equals)) : nullptr;
        if (!item)
            return UsageError(
                QStringLiteral("--installed takes ID=VERSION with the ID of a component: %1").arg(installed));
        item->Version = installed.mid(equals + 1);
    }

    if (parser.isSet(kProxy)) {
        const QString proxy = parser.value(kProxy);
        // The last colon splits host from port: "proxy.local:8080" gives host proxy.local and port
        // 8080, while "8080" alone or ":8080" leaves ok false.
        const qsizetype colon = proxy.lastIndexOf(u':');
        bool ok = false;
        const int port = colon > 0 ? proxy.mid(colon + 1).toInt(&ok) : 0;
        if (!ok || port < 0 || port > 65535)
            return UsageError(QStringLiteral("--proxy takes HOST:PORT with a port from 0 to 65535"));
        QString password;
        // Password precedence: the option, then the first line of standard input (empty when there
        // is none), then the environment variable.
        if (parser.isSet(kProxyPassword))
            password = parser.value(kProxyPassword);
        else if (parser.isSet(kProxyPasswordStdin))
            password = ReadInputLines().value(0);
        else
            password = qEnvironmentVariable(kProxyPasswordVariable);
        // Set only with --proxy; without --proxy-user the user name is empty.
        updater.SetProxy(proxy.left(colon), parser.value(kProxyUser), password, port);
    }
    // Both defaults are fixed when the tool is built.
    updater.UpdateURL = parser.isSet(kUrl) ? parser.value(kUrl) : QStringLiteral(MORVEX_UPDATE_URL);
    const QString key = parser.isSet(kPublic) ? parser.value(kPublic) : QStringLiteral(MORVEX_UPDATE_PUBLIC_KEY);

    // A set Error means the check failed, with FailedURL naming the address that failed.
    const TCheckOutcome outcome = RunUpdateCheck(updater, key);
    if (outcome.Error) {
        QString message = *outcome.Error;
        // Windows line ends become single line breaks before the text is printed.
        message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // A server's text in the message must not rewrite the terminal.
        PrintErrorLine(PrintableText(message, true));
        PrintErrorLine(QStringLiteral("Address: ") + PrintableText(outcome.FailedURL));
        return ExitValue;
    }
    // Walks the collection in order, so lines come in component order; only items with an update
    // are printed, the size as a plain number that needs no escaping.
    bool dataOffered = false;
    for (int i = 0; i < components.Count(); ++i) {
        const TAppComponentItem& item = components.Items(i);
        if (!item.HasUpdate())
            continue;
        const TAppComponentUpdate& update = *item.Update();
        PrintLine(QStringList{Field(item.ID), Field(update.Version), QString::number(update.Size),
                              Field(update.InstallType), Field(update.Location)}
                      .join(u'\t'));
        // Only a data update that has a location triggers the writability note.
        dataOffered = dataOffered || (IsDataComponent(item.ID) && !update.Location.isEmpty());
    }
    // Only a note: the exit code stays 0 unless --strict finds something.
    if (dataOffered && !CanWriteDataFolder(folder))
        PrintErrorLine(FolderMessages::NotWritable);
    // The strict findings come after the list is printed and only when the check succeeded, since
    // a failed check has already returned above.
    if (parser.isSet(kStrict) && StrictFindings(updater) > 0)
        return ExitValue;
    return ExitOk;
}

} // namespace

int CmdUpdate(const QStringList& args)
{
    // There is one sub-command, check; DispatchSubCommand prints the usage text for a missing,
    // unknown or help sub-command.
    return DispatchSubCommand(
        args, {{QStringLiteral("check"), Check}},
        QStringLiteral("Usage: morvex update check [--url URL] [--public KEYTEXT] [--proxy HOST:PORT] "
                       "[--proxy-user U] [--proxy-password P | --proxy-password-stdin] [--data-dir DIR] [--installed "
                       "ID=VERSION]... [--strict]"));
}
