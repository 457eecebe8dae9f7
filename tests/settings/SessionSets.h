// The two sessions that the session save-loop helper alternates and the kill test expects.
#pragma once

#include "settings/SavedSession.h"

#include <array>

// Sessions of different sizes (the second over 100 KiB), so a cut or a mix shows.
inline SavedSession SessionSet(size_t which)
{
    SavedSession s;
    s.geometry = which == 0 ? QByteArray("geometry-a") : QByteArray(300, 'g');
    const QDateTime at(QDate(2027, 1, 2), QTime(23, 45, 1, 250));
    const int lines = which == 0 ? 3 : SavedSession::MaxLines;
    for (int i = 0; i < lines; ++i)
        s.AddLine({QStringLiteral("nick%1").arg(i), LogKind(i % 4),
                   QStringLiteral("行 %1 ").arg(i).repeated(which == 0 ? 1 : 60), at.addSecs(i)});
    return s;
}
