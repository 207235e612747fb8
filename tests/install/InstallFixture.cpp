/*
 * Helpers that the installation tests share. They install the build with CMake into a prefix and
 * build an environment with its own home and XDG folders for either the current user or nobody.
 * They then run programs in that environment and collect the exit code and both output streams in
 * a TRunResult. Run relies on what UserEnvironment prepares: it uses the environment's HOME as the
 * working folder, and for nobody it switches user with setpriv, which needs the caller to be root.
 * The other functions parse the startup report, change ownership and permissions of trees, and
 * read or write files and link texts.
 */
#include "tests/install/InstallFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

#include <climits>

namespace Install {

QString TRunResult::Describe() const
{
    // Both streams go through one arg call, so a "%3" inside Out is not replaced by Err; the exit
    // code is filled in first, leaving %2 and %3 for the streams.
    return QStringLiteral("exit code %1\nstdout:\n%2\nstderr:\n%3").arg(ExitCode).arg(Out, Err);
}

QString Setting(const char* name)
{
    // An unset variable yields the empty string.
    return qEnvironmentVariable(name);
}

QString ProgramFolder(const QString& prefix)
{
    // Joins the prefix with the build's relative program folder, e.g. "/tmp/r/prefix" and
    // "lib/morvex-tools" give "/tmp/r/prefix/lib/morvex-tools".
    return prefix + u'/' + Setting("MORVEX_INSTALL_PROGDIR");
}

bool IsRoot()
{
    // The effective user id is the one that decides whether setpriv and chown may act.
    return ::geteuid() == 0;
}

TRunResult InstallBuild(const QString& prefix, const QStringList& extra)
{
    // Runs cmake with the process's own environment rather than a prepared user environment; extra
    // arguments follow the prefix.
    QStringList arguments{QStringLiteral("--install"), Setting("MORVEX_BUILD_DIR"), QStringLiteral("--prefix"), prefix};
    arguments += extra;
    return Run(Setting("MORVEX_CMAKE_COMMAND"), arguments, QProcessEnvironment::systemEnvironment());
}

QString HomeOf(const QString& root, TUser user)
{
    // Each user gets a separate home under the same root, so Self and Nobody runs in one test
    // share no settings or runtime folders.
    return root + (user == TUser::Nobody ? QStringLiteral("/home-nobody") : QStringLiteral("/home-self"));
}

QProcessEnvironment UserEnvironment(const QString& root, TUser user, const QString& pathFront)
{
    const QString home = HomeOf(root, user);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each entry points into the home, so the program writes nothing outside the temporary root;
    // e.g. home "/tmp/r/home-self" gives XDG_CACHE_HOME "/tmp/r/home-self/.cache".
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_STATE_HOME", "/.local/state"},
        {"XDG_RUNTIME_DIR", "/run"},
        {"TMPDIR", "/tmp"},
    };
    // mkpath also succeeds when the folder exists, so a second call for the same root and user
    // reuses the same home.
    QDir().mkpath(home);
    for (const auto& [variable, folder] : folders) {
        QDir().mkpath(home + QLatin1String(folder));
        env.insert(QLatin1String(variable), home + QLatin1String(folder));
    }
    // The runtime folder must be private to its user, or the toolkit refuses it.
    QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), home);
    // offscreen lets the window program start without a display, and C.UTF-8 keeps output
    // independent of the caller's locale.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Removed rather than redirected, so the child falls back to its default under the new HOME.
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    const QString system = QStringLiteral("/usr/bin:/bin");
    // Only pathFront and the two system folders are searched, e.g. "/tmp/r/prefix/bin" gives
    // "/tmp/r/prefix/bin:/usr/bin:/bin"; without a front only the system folders remain.
    env.insert(QStringLiteral("PATH"), pathFront.isEmpty() ? system : pathFront + u':' + system);
    if (user == TUser::Nobody) {
        // The sanitizers' suppressions must be readable by that user, wherever the sources are.
        QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
        // Captures the path up to the next colon separating options, e.g.
        // "detect_leaks=1:suppressions=/src/lsan.supp" captures "/src/lsan.supp".
        static const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]+)"));
        const QRegularExpressionMatch match = suppressions.match(lsan);
        if (match.hasMatch()) {
            const QString copy = home + QStringLiteral("/lsan.supp");
            // QFile::copy does not overwrite an existing file, so an earlier copy is removed
            // first.
            QFile::remove(copy);
            QFile::copy(match.captured(1), copy);
            // Only the captured path is replaced, so the other options keep their values.
            lsan.replace(match.capturedStart(1), match.capturedLength(1), copy);
            env.insert(QStringLiteral("LSAN_OPTIONS"), lsan);
        }
        // Without read and search rights for others on the temporary root, nobody could not reach
        // its home below it.
        OpenToOthers(root);
        // Runs after every folder and the suppression copy exist, so everything under the home
        // ends up belonging to nobody.
        ChownTree(home, kNobodyId, kNobodyId);
    }
    return env;
}

TRunResult Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment, TUser user,
               int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // A folder every user may enter: the test's own may be private to the user running it.
    process.setWorkingDirectory(environment.value(QStringLiteral("HOME"), QDir::rootPath()));
    // Input reads as end of file at once, so a program that prompts cannot wait until the timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    if (user == TUser::Nobody) {
        // setpriv changes the user and then looks the program up on the new environment's PATH.
        const QString id = QString::number(kNobodyId);
        // --clear-groups drops the caller's supplementary groups, so only nobody's uid and gid
        // decide access.
        process.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                                  QStringLiteral("--clear-groups"), QStringLiteral("--"), program} +
                          arguments);
    } else if (!program.contains(u'/')) {
        // QProcess would look the name up on the test's own PATH, not on the environment's.
        process.start(QStringLiteral("/usr/bin/env"), QStringList{program} + arguments);
    } else {
        process.start(program, arguments);
    }
    TRunResult result;
    // If the start fails, ExitCode stays -1 and Err holds Qt's error text instead of program
    // output.
    if (!process.waitForStarted(30000)) {
        result.Err = process.errorString();
        return result;
    }
    const bool finished = process.waitForFinished(timeoutMs);
    // On timeout the process is killed and given 5 more seconds; the output produced so far is
    // still returned, with ExitCode -1.
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    result.Err = QString::fromUtf8(process.readAllStandardError());
    // A crash is treated like a timeout: only a normal exit sets ExitCode.
    if (finished && process.exitStatus() == QProcess::NormalExit)
        result.ExitCode = process.exitCode();
    return result;
}

TRunResult Shell(const QString& command, const QProcessEnvironment& environment, TUser user)
{
    // Uses Run's default timeout of 120 seconds.
    return Run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, environment, user);
}

QMap<QString, QString> ParseReport(const QString& output)
{
    QMap<QString, QString> report;
    // Each nonempty line splits at its first space, e.g. "read-only 1" gives key "read-only" and
    // value "1". Lines with no space or starting with one are skipped, and a repeated key keeps
    // the later value.
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype space = line.indexOf(u' ');
        if (space > 0)
            report.insert(line.left(space), line.mid(space + 1));
    }
    return report;
}

bool ChownTree(const QString& path, uint uid, uint gid)
{
    // lchown changes a link itself, so a link pointing outside the tree leaves its target
    // untouched.
    bool ok = ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && ok;
    return ok;
}

bool OpenToOthers(const QString& folder)
{
    // Adds read and search for group and others to the existing bits, leaving the owner and write
    // bits as they were.
    return QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::ExeOther);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncate drops the earlier contents; success requires that the whole byte count was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString LinkText(const QString& path)
{
    char buffer[PATH_MAX];
    // readlink adds no terminating null, so the returned length bounds the bytes used; any error,
    // including a path that is not a link, gives an empty string.
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, qsizetype(length)));
}

} // namespace Install
