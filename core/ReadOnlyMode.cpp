#include "core/ReadOnlyMode.h"

#include <QFile>
#include <QFileInfo>

bool IsReadOnlyFile(const QString& path)
{
    const QFileInfo info(path);
    // WriteUser is left out: it tells what the current user may do, which for an
    // administrator is everything.
    constexpr QFile::Permissions anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !info.exists() || !info.isWritable() || (info.permissions() & anyWrite) == 0;
}

bool HasReadOnlySwitch(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        // "--readonly" is how the command-line tool spells the same switch.
        const QString lowered = argument.toLower();
        if (lowered == QLatin1String("/readonly") || lowered == QLatin1String("--readonly"))
            return true;
    }
    return false;
}

bool DetectReadOnlyMode(const QString& dataFolder, bool forced)
{
    if (forced)
        return true;
    const QString custom = dataFolder + QStringLiteral("custom.dat");
    if (QFileInfo::exists(custom))
        return IsReadOnlyFile(custom);
    return IsReadOnlyFile(dataFolder + QStringLiteral("units.dat"));
}
