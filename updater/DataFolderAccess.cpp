#include "updater/DataFolderAccess.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#else
#include <QFileInfo>

// Qt reads the folder's access list only while this is above zero (ReadOnlyMode.cpp).
extern Q_CORE_EXPORT int qt_ntfs_permission_lookup;
#endif

bool CanWriteDataFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    // By the effective ids, as the copy itself is made; a folder that does not exist cannot
    // take a data file either.
    const QByteArray path = QFile::encodeName(folder);
    return ::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) == 0;
#else
    ++qt_ntfs_permission_lookup;
    const QFileInfo info(folder);
    const bool writable = info.isDir() && info.isWritable();
    --qt_ntfs_permission_lookup;
    return writable;
#endif
}
