// Reading the pictures with their format named.
#include "desktop/PictureIcon.h"

#include "base/Pictures.h"

#include <QImageReader>
#include <QPixmap>

QIcon PictureIcon(int index)
{
    // Left to find the format itself, the reader loads every image plug-in installed (SVG,
    // JPEG, GIF, ICO...) to ask each whether it reads XPM, and they stay mapped for good.
    QImageReader reader(PicturePath(index), "xpm");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}
