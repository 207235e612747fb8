/*
 * std::rename replaces an existing target in one step on POSIX systems. Both paths go through Qt's
 * file-name encoding.
 */
#include "catalogue/FileReplace.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool ReplaceFileWith(const QString& source, const QString& target, QString* error)
{
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    // errno is read straight after the failed call, before any other call can change it.
    if (error != nullptr)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}
