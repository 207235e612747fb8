#include "core/ReadOnlyMode.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
// Qt reads a file's access list on Windows only while this is above zero; without it, only
// the read-only attribute counts, and a program folder under Program Files would look
// writable to a user who may not write there.
extern Q_CORE_EXPORT int qt_ntfs_permission_lookup;

namespace {

// Whether the access list lets the user write the file.
bool AccessListAllowsWriting(const QString& path)
{
    ++qt_ntfs_permission_lookup;
    const bool writable = QFileInfo(path).isWritable();
    --qt_ntfs_permission_lookup;
    return writable;
}

} // namespace
#endif

bool IsReadOnlyFile(const QString& path)
{
    const QFileInfo info(path);
    // WriteUser is left out: it tells what the current user may do, which for an
    // administrator is everything.
    constexpr QFile::Permissions anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (!info.exists() || !info.isWritable() || (info.permissions() & anyWrite) == 0)
        return true;
#ifdef Q_OS_WIN
    // The read-only attribute above, and the access list as well.
    return !AccessListAllowsWriting(path);
#else
    return false;
#endif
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
