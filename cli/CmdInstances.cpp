// For installers: whether the program runs, and asking every running instance to end.
#include "cli/CliCommon.h"
#include "cli/Commands.h"
#include "core/InstanceLock.h"

#include <QCommandLineParser>

int CmdRunning(const QStringList& args)
{
    // Prints a word for people and returns ExitOk or ExitValue, so an installer script need only
    // test the exit code.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Exit 0 when an instance of Morvex Tools runs, 1 when none does."));
    if (const std::optional<int> done = ParseArguments(parser, args))
        return *done;
    if (!parser.positionalArguments().isEmpty())
        return UsageError(QStringLiteral("takes no arguments"));
    const bool running = IsInstanceRunning();
    PrintLine(running ? QStringLiteral("running") : QStringLiteral("not running"));
    return running ? ExitOk : ExitValue;
}

int CmdQuitRunning(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Ask every running instance of Morvex Tools to end, as File, Exit does (each saves its "
                       "settings), and wait for them to end. Exit 0 when none is left running."));
    const QCommandLineOption waitOption(QStringLiteral("wait"),
                                        QStringLiteral("Seconds to wait for the instances to end (default 10)."),
                                        QStringLiteral("seconds"), QStringLiteral("10"));
    AddOption(parser, waitOption);
    if (const std::optional<int> done = ParseArguments(parser, args))
        return *done;
    bool ok = false;
    // toInt with ok rejects text such as "ten", and negative counts are refused. A value of 0 is
    // accepted and passes a zero timeout.
    const int seconds = parser.value(waitOption).toInt(&ok);
    if (!ok || seconds < 0 || !parser.positionalArguments().isEmpty())
        return UsageError(QStringLiteral("--wait takes a number of seconds"));
    // The seconds are converted to milliseconds; for example, the default 10 becomes 10000.
    const TSendResult sent = SendInstanceMessage(kMessageQuit, seconds * 1000);
    PrintLine(QStringLiteral("asked %1 instance(s) to end; %2 ended").arg(sent.Reached).arg(sent.Ended));
    // Reached counts the instances the message got to, and Ended those that ended in time. For
    // example, 3 reached and 2 ended prints "1 instance(s) still running" and exits ExitValue.
    // With no instances at all, 0 < 0 is false and the exit code is ExitOk.
    if (sent.Ended < sent.Reached) {
        PrintError(QStringLiteral("%1 instance(s) still running").arg(sent.Reached - sent.Ended));
        return ExitValue;
    }
    return ExitOk;
}
