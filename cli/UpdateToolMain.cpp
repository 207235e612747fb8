// morvex-update: the update commands of morvex (sign, manifest, update), which morvex hands
// over to. They are a program of their own so that only they load libcurl and OpenSSL.
#include "cli/CliCommon.h"
#include "cli/Commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <map>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvex"));

    const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("sign"), CmdSign},
        {QStringLiteral("manifest"), CmdManifest},
        {QStringLiteral("update"), CmdUpdate},
    };

    QStringList args = QCoreApplication::arguments();
    const auto it = args.size() < 2 ? commands.end() : commands.find(args[1]);
    if (it == commands.end()) {
        QTextStream(stderr) << "Usage: morvex sign|manifest|update ...\n"
                               "Run 'morvex --help' for every command.\n";
        return ExitUsage;
    }
    args[0] = QStringLiteral("morvex ") + args[1];
    args.removeAt(1);
    return FinishCommand(it->second(args));
}
