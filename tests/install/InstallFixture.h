#pragma once

// What the installation tests share: installing the build into a temporary prefix, running the
// installed programs as the current user or as another one (nobody), and reading what the
// program reports of itself at start (its --startup-report lines).

#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace Install {

// The user a program runs as: the one running the tests, or nobody (uid and gid 65534), who
// owns nothing of the test's files unless given them.
enum class TUser
{
    Self,
    Nobody
};

inline constexpr uint kNobodyId = 65534;

struct TRunResult
{
    int ExitCode = -1; // -1: did not start, crashed or timed out
    QString Out;
    QString Err;
    QString Describe() const;
};

// A value the test's CTest entry gives (MORVEX_BUILD_DIR, MORVEX_CMAKE_COMMAND, ...); empty
// when missing.
QString Setting(const char* name);
// The program folder under a prefix, as the build lays it out ("lib/morvex-tools").
QString ProgramFolder(const QString& prefix);
bool IsRoot();

// `cmake --install BUILD --prefix PREFIX [extra]`.
TRunResult InstallBuild(const QString& prefix, const QStringList& extra = {});

// An environment with a home of its own under root for the user: HOME, the XDG folders for
// settings, cache, state and runtime, TMPDIR; the offscreen window system; and a search path
// of pathFront (if any) before the system's folders. The folders belong to the user.
QProcessEnvironment UserEnvironment(const QString& root, TUser user, const QString& pathFront = QString());
QString HomeOf(const QString& root, TUser user);

// Runs a program (a name is looked up on the environment's PATH by the shell) as the user,
// with no input and no terminal, as a program started from a menu or by another program.
TRunResult Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
               TUser user = TUser::Self, int timeoutMs = 120000);
// A command line run by /bin/sh -c.
TRunResult Shell(const QString& command, const QProcessEnvironment& environment, TUser user = TUser::Self);

// The "key value" lines of morvextools --startup-report.
QMap<QString, QString> ParseReport(const QString& output);

// Makes path and everything below it belong to uid:gid (links themselves, not their targets).
bool ChownTree(const QString& path, uint uid, uint gid);
// Lets other users pass through and read the folder (temporary folders are private).
bool OpenToOthers(const QString& folder);

QByteArray ReadAll(const QString& path);
bool WriteAll(const QString& path, const QByteArray& bytes);
// The raw target of a symbolic link, as written in it (relative or absolute); empty if none.
QString LinkText(const QString& path);

} // namespace Install
