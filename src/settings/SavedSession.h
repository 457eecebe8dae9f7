// What one run leaves for the next: the window's place and the log's newest lines, in
// $XDG_STATE_HOME/parlavo/session.json, readable by the user alone.
#pragma once

#include "base/LogKind.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <deque>
#include <optional>

struct SavedLine {
    QString nick;
    LogKind kind = LogKindMessage;
    QString text;
    QDateTime time;
};

class SavedSession {
public:
    static constexpr qsizetype MaxLines = 200;
    // A line from a hostile server can be long; what is kept of one is not.
    static constexpr qsizetype MaxTextChars = 8192;
    static constexpr qint64 MaxFileBytes = 16 << 20;
    // What the program writes it reads back: a character takes at most 6 bytes in the file
    // ("\u0001"), and a line's time, nick and kind fewer than 256.
    static_assert(MaxLines * (MaxTextChars * 6 + 256) + 1024 <= MaxFileBytes);

    // As QWidget::saveGeometry gives it: place, size, maximised.
    QByteArray geometry;

    // Keeps the newest MaxLines, each text cut to MaxTextChars.
    void AddLine(SavedLine line);
    const std::deque<SavedLine>& Lines() const { return lines_; } // oldest first

    QByteArray ToJson() const;
    // Nothing for what is not such a file; lines that are not well-formed are left out.
    static std::optional<SavedSession> FromJson(QByteArrayView json);

private:
    std::deque<SavedLine> lines_;
};

// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state.
QString StateHome();
// stateHome + "/parlavo/session.json".
QString SessionPath(const QString& stateHome);
// Nothing when the file is missing, larger than MaxFileBytes or not a session.
std::optional<SavedSession> ReadSession(const QString& path);
// Makes the folder (0700) and replaces the file whole (0600), so that a kill leaves the old file
// or the new one; 0 or the errno.
int WriteSession(const QString& path, const SavedSession& session);
