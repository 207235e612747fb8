#include "app/BuiltInPicture.h"

#include <QImage>
#include <QImageReader>

QPixmap BuiltInPicture(const QString& resource)
{
    QImageReader reader(resource, "png");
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
