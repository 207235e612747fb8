#include "updater/DataFolderAccess.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#else
#include <QFileInfo>
#endif

bool CanWriteDataFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    // By the effective ids, as the copy itself is made; a folder that does not exist cannot
    // take a data file either.
    const QByteArray path = QFile::encodeName(folder);
    return ::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) == 0;
#else
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
#endif
}
