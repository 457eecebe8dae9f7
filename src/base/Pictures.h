// The program's pictures by index, as the resource holds them; 1 and 2 are the tray's two looks.
#pragma once

#include <QString>

constexpr int PictureProgram = 0; // the program's own icon (the window's)
constexpr int TrayIconNewMessage = 1;
constexpr int TrayIconNormal = 2;
inline QString PicturePath(int index) { return QStringLiteral(":/parlavo/picture%1.xpm").arg(index); }
