#include "core/ReadOnlyMode.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
// Qt reads a file's access list on Windows only while this is above zero; without it, only
// the read-only attribute counts, and a program folder under Program Files would look
// writable to a user who may not write there.
extern Q_CORE_EXPORT int qt_ntfs_permission_lookup;
#endif

bool IsReadOnlyFile(const QString& path)
{
#ifdef Q_OS_WIN
    ++qt_ntfs_permission_lookup;
    const struct TLookupEnd
    {
        ~TLookupEnd() { --qt_ntfs_permission_lookup; }
    } lookupEnd;
#endif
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
