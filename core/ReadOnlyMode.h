#pragma once

#include <QString>
#include <QStringList>

// The file's read-only attribute: the user may not write it, or nobody may (a file without
// any write permission counts as read-only even for an administrator, who could write it
// anyway). A file that does not exist counts as read-only too.
bool IsReadOnlyFile(const QString& path);

// Whether the arguments hold the switch "/readonly" or "--readonly" (in any letter case).
bool HasReadOnlySwitch(const QStringList& arguments);

// Read-only mode of a data folder (ending with a separator), for the window and the tool
// alike: forced, or custom.dat read-only, or, when there is no custom.dat, units.dat
// read-only or missing (its loading then reports the missing file).
bool DetectReadOnlyMode(const QString& dataFolder, bool forced);
