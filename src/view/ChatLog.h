// The chat log: the 200 newest lines, rendered as one RTF document into the log view.
#pragma once

#include "platform/Clock.h"
#include "view/LogKind.h"
#include "view/LogView.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>

struct LogEntry {
    QString nick; // always 9 characters
    LogKind kind = LogKindMessage;
    QString text;
    QDateTime time;
};

class ChatLog {
public:
    static constexpr int LogEntriesCount = 200;
    static constexpr int NickLength = 9;
    // The view's RTF for its emptied content ends with its closing brace within these.
    static constexpr int RtfTrailerLength = 6;
    static constexpr int CaretOffset = 2;

    ChatLog(LogView& view, Clock& clock);

    void AddLog(const QString& nick, const QString& text, LogKind kind);
    // Sets the view's font from the two settings texts and refreshes; false (and no
    // refresh) when the size text is rejected.
    bool ApplyFont(const QString& fontName, const QString& fontSize);

    const LogEntry& Entry(int index) const; // 0 is the newest
    const QString& RtfHeader() const { return rtfHeader_; }

private:
    // Each stored line keeps its rendered RTF, escaped once when it is stored.
    struct Slot {
        LogEntry entry;
        QString rtf;
    };

    void Store(const QString& nick, const QString& text, LogKind kind);
    QStringList DocumentPieces() const;

    LogView& view_;
    Clock& clock_;
    std::array<Slot, LogEntriesCount> LogEntries; // a ring: newest_ is entry 0
    int newest_ = 0;
    QString rtfHeader_;
};

// The colour table that every header ends with.
inline constexpr char16_t RtfColourTable[] =
    u"{\\colortbl ;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red12\\green142\\blue30;"
    u"\\red21\\green58\\blue93;\\red255\\green0\\blue0;\\red128\\green128\\blue128;}";

// The colour index of a line's kind in that table.
int LogKindColour(LogKind kind);

QString RtfEscape(QStringView text);
