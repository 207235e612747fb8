#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Commands with sub-commands ("morvex sign keygen ..."): runs the sub-command named by
// args[1] with args[0] = "morvex <command> <sub-command>", or prints the usage (on
// standard output for --help, exit 0; on standard error otherwise, exit 2).
using TSubCommand = int (*)(const QStringList& args);
int DispatchSubCommand(const QStringList& args, const QMap<QString, TSubCommand>& subCommands, const QString& usage);
