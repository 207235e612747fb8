#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// A PNG picture built into the program (among its resources), read as PNG without asking
// the image plugins: when a reader has to find a file's format itself, Qt loads every image
// plugin (and the JPEG library with them) to ask each whether it knows the file. A picture
// that cannot be read is null, as QPixmap's own loading gives.
QPixmap BuiltInPicture(const QString& resource);
// The same picture as an icon.
QIcon BuiltInIcon(const QString& resource);
