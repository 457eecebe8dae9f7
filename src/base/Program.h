// The program's name as the user sees it: the window's caption, the notifications' sender, the CTCP USERINFO reply.
#pragma once

#include <QString>

inline const QString ProgramCaption = QStringLiteral("Quivera 雑談プラグイン");
