/*
 * Runs a command's sub-command from a name map, answering help and a missing or unknown
 * sub-command itself with the usage text.
 */
#include "cli/SubCommands.h"

#include "cli/CliCommon.h"
#include "cli/Commands.h"

int DispatchSubCommand(const QStringList& args, const QMap<QString, TSubCommand>& subCommands, const QString& usage)
{
    const bool help = args.size() >= 2 && (args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h"));
    if (args.size() < 2 || help) {
        if (help) {
            PrintLine(usage);
            return ExitOk;
        }
        PrintErrorLine(usage);
        return ExitUsage;
    }
    // Case-sensitive match.
    const auto sub = subCommands.constFind(args[1]);
    if (sub == subCommands.constEnd()) {
        PrintErrorLine(QStringLiteral("%1: unknown sub-command '%2'").arg(args[0], args[1]));
        PrintErrorLine(usage);
        return ExitUsage;
    }
    QStringList rest = args.mid(1);
    // For example, ["morvex sign", "keygen", "-o", "k"] becomes ["morvex sign keygen", "-o", "k"].
    rest[0] = args[0] + u' ' + args[1];
    return (*sub)(rest);
}
