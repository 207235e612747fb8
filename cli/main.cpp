#include "cli/CliCommon.h"
#include "cli/Commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

void PrintUsage(FILE* out)
{
    QTextStream s(out);
    s << "Usage: morvex <command> [options] [arguments]\n"
         "\n"
         "Commands:\n"
         "  convert [VALUE] FROM TO   convert a value between two units of one category; without\n"
         "                            VALUE, each line of standard input\n"
         "  table VALUE UNIT          the value in every unit of its category; '-' as VALUE:\n"
         "                            a table for each line of standard input\n"
         "  categories                list the categories\n"
         "  units [CATEGORY]          list units with their factors\n"
         "  format [VALUE...]         format numbers as the window shows them\n"
         "  parse [TEXT...]           read numbers as the window reads them\n"
         "  data dump|build|build-terms ...  convert data files to and from text\n"
         "  running                   exit 0 when an instance of the program runs\n"
         "  quit-running              ask every running instance to end\n"
         "  sign keygen|manifest|verify ...  make keys, sign and check update manifests\n"
         "  manifest entry FILE       the manifest lines of an update file\n"
         "  update check              list the updates that apply, as the program would\n"
         "\n"
         "Run 'morvex <command> --help' for the options of a command.\n";
}

// The commands of publishing and checking updates live in a program of their own beside
// this one: they need libcurl and OpenSSL, whose loading would cost every short call of this
// tool more than the call itself.
bool IsUpdateCommand(const char* command)
{
    return std::strcmp(command, "sign") == 0 || std::strcmp(command, "manifest") == 0 ||
           std::strcmp(command, "update") == 0;
}

#ifdef Q_OS_UNIX
// Replaces this process by the update tool with the same arguments; returns only on failure.
int RunUpdateTool(char* argv[])
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/morvex-update");
    const QByteArray path = QFile::encodeName(tool);
    std::fflush(stdout);
    ::execv(path.constData(), argv);
    const int error = errno;
    QTextStream(stderr) << "morvex: cannot run " << tool << ": " << std::strerror(error) << '\n';
    return ExitDataFile;
}
#else
// Windows cannot replace a running process: the update tool runs as a child with the same
// arguments and the same standard streams, and its exit code becomes this one's.
int RunUpdateTool(char*[])
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/morvex-update.exe");
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    // The arguments as the system gave them, wide, not through the narrow argv.
    child.start(tool, QCoreApplication::arguments().mid(1));
    if (!child.waitForStarted(-1)) {
        QTextStream(stderr) << "morvex: cannot run " << QDir::toNativeSeparators(tool) << ": " << child.errorString()
                            << '\n';
        return ExitDataFile;
    }
    // The tool bounds its own transfers; waiting here as long as it runs is what the exec
    // of the other systems amounts to.
    child.waitForFinished(-1);
    if (child.exitStatus() != QProcess::NormalExit) {
        QTextStream(stderr) << "morvex: " << QDir::toNativeSeparators(tool) << " ended abnormally\n";
        return ExitDataFile;
    }
    return child.exitCode();
}
#endif

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvex"));
    if (argc >= 2 && IsUpdateCommand(argv[1]))
        return RunUpdateTool(argv);

    const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("convert"), CmdConvert}, {QStringLiteral("categories"), CmdCategories},
        {QStringLiteral("units"), CmdUnits},     {QStringLiteral("format"), CmdFormat},
        {QStringLiteral("parse"), CmdParse},     {QStringLiteral("data"), CmdData},
        {QStringLiteral("running"), CmdRunning}, {QStringLiteral("quit-running"), CmdQuitRunning},
        {QStringLiteral("table"), CmdTable},     {QStringLiteral("complete"), CmdComplete},
    };

    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h")) {
        PrintUsage(args.size() < 2 ? stderr : stdout);
        return args.size() < 2 ? ExitUsage : ExitOk;
    }
    const auto it = commands.find(args[1]);
    if (it == commands.end()) {
        QTextStream(stderr) << "morvex: unknown command '" << args[1] << "'\n";
        PrintUsage(stderr);
        return ExitUsage;
    }
    args[0] = QStringLiteral("morvex ") + args[1];
    args.removeAt(1);
    return FinishCommand(it->second(args));
}
