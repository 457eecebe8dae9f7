// The program's pictures as icons, read without asking the image plug-ins.
#pragma once

#include <QIcon>

// Picture index of base/Pictures.h; a null icon when it cannot be read.
QIcon PictureIcon(int index);
