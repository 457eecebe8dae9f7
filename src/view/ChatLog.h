// The chat log: the 200 newest lines, rendered as one RTF document into the log view.
#pragma once

#include "platform/Clock.h"
#include "view/LogKind.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <array>

// What the log needs of its view; RichTextView is the real one.
class LogView {
public:
    virtual ~LogView() = default;
    virtual void SetText(const QString& text) = 0;      // the content becomes this plain text; the font stays
    virtual QString TextRTF() = 0;                       // the whole content as an RTF document
    virtual QString Text() = 0;                          // plain text, CR LF between paragraphs
    virtual qsizetype TextLength() = 0;                  // Text().size(), without building it
    virtual void SetRtf(const QString& document) = 0;    // replaces the whole content, read as RTF
    virtual void SetSelStart(qsizetype position) = 0;    // past the end: the end; scrolls it into view
    virtual void SetFontName(const QString& name) = 0;
    virtual bool SetFontSize(const QString& sizeText) = 0; // false when the text is not a size
};

struct LogEntry {
    QString nick; // always 9 characters
    LogKind kind = LogKindMessage;
    QString text;
    QDateTime time;
};

class ChatLog {
public:
    static constexpr int LogEntriesCount = 200;

    ChatLog(LogView& view, Clock& clock);

    void AddLog(const QString& nick, const QString& text, LogKind kind);
    // Sets the view's font from the two settings texts and refreshes; false (and no
    // refresh) when the size text is rejected.
    bool ApplyFont(const QString& fontName, const QString& fontSize);

    const LogEntry& Entry(int index) const; // 0 is the newest
    const QString& RtfHeader() const;
};

QString RtfEscape(QStringView text);
