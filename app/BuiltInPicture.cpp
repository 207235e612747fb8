/*
 * Reads a built-in PNG resource through a reader fixed to PNG, giving a null pixmap when the
 * resource cannot be opened or read, and wraps the picture as an icon.
 */
#include "app/BuiltInPicture.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

QPixmap BuiltInPicture(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file, "png");
    // Without detection, content that is not PNG fails to read and gives a null pixmap.
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon BuiltInIcon(const QString& resource)
{
    QIcon icon;
    if (const QPixmap picture = BuiltInPicture(resource); !picture.isNull())
        icon.addPixmap(picture);
    return icon;
}
