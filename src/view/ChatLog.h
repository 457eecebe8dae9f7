// The chat log: the 200 newest lines, rendered as one RTF document into the log view.
#pragma once

#include "base/LogKind.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/LogView.h"
#include "view/LineMarkup.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <optional>

struct LogEntry {
    QString nick; // always 9 characters
    LogKind kind = LogKindMessage;
    QString text;
    QDateTime time;
};

class ChatLog final : private RtfSource {
public:
    static constexpr int LogEntriesCount = 200;
    static constexpr int NickLength = 9;
    // The view's RTF for its emptied content ends with its closing brace within these.
    static constexpr int RtfTrailerLength = 6;
    static constexpr int CaretOffset = 2;

    ChatLog(LogView& view, Clock& clock);

    void AddLog(const QString& nick, const QString& text, LogKind kind);
    // A line of an earlier run, shown as such: in the notice colour, at the time it was logged.
    // It is not a line of this run: onStored does not hear of it.
    void AddEarlierLog(const QString& nick, const QString& text, const QDateTime& time);
    // Each line AddLog stores, as stored.
    Event<void(const LogEntry&)> onStored;
    // Sets the view's font from the two settings texts and refreshes; false (and no
    // refresh) when the size text is rejected.
    bool ApplyFont(const QString& fontName, const QString& fontSize);

    // The user's nickname, read when a line is stored (a channel line from anyone else that
    // names it is a mention); it must outlive the log.
    void SetOwnNick(const QString* nick) { ownNick_ = nick; }
    // Links, formatting and mentions in the view, for the lines stored from now on.
    void SetMarkup(const Markup::Switches& switches) { switches_ = switches; }
    const Markup::Switches& MarkupSwitches() const { return switches_; }

    const LogEntry& Entry(int index) const; // 0 is the newest
    const QString& RtfHeader() const { return rtfHeader_; }

private:
    // A stored line keeps the plain length its rendering reads back as, counted when it is
    // stored; its RTF is built only when a reader of the document asks for it.
    struct Slot {
        LogEntry entry;
        QString rtf;      // null until built
        qsizetype plainLength = 0;
        quint64 key = 0;  // 0 while the text is empty
        QString mentionNick; // the nickname that makes this line a mention; empty when none can
        Markup::Switches switches;
        std::optional<LineMarks> marks; // built when the view first asks
    };

    void Store(const QString& nick, const QString& text, LogKind kind, const QDateTime& time);
    // Hands the document to the view and puts the caret two past the previous rendering.
    void HandOver(qsizetype previous);
    Slot& SlotOf(int index) { return LogEntries[size_t((newest_ + index) % LogEntriesCount)]; }

    // The document as the view pulls it: the header, the lines oldest first, the closing brace.
    qsizetype PieceCount() const override { return LogEntriesCount + 2; }
    const QString& Piece(qsizetype index) override;
    quint64 PieceKey(qsizetype index) const override;
    const LineMarks* PieceMarks(qsizetype index) override;

    LogView& view_;
    Clock& clock_;
    std::array<Slot, LogEntriesCount> LogEntries; // a ring: newest_ is entry 0
    int newest_ = 0;
    QString rtfHeader_;
    quint64 headerKey_ = 0;
    quint64 nextKey_ = 2; // 1 is the closing brace's
    // The header's own plain length, when the lines' lengths simply add to it.
    std::optional<qsizetype> headerLength_;
    qsizetype bodyLength_ = 0; // the plain lengths of all stored lines
    // The plain length of the document last handed to the view, when it is known without asking.
    std::optional<qsizetype> handedLength_;
    const QString* ownNick_ = nullptr;
    QString fittedOwnNick_;   // the sender field of ownNick_, made again when the nickname changes
    QString fittedFrom_;      // the nickname it was made from
    // The last sender and its field: a busy channel stores line after line from one sender.
    QString lastSender_;
    QString lastSenderField_;
    Markup::Switches switches_;
};

// The colour table that every header ends with.
inline constexpr char16_t RtfColourTable[] =
    u"{\\colortbl ;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red12\\green142\\blue30;"
    u"\\red21\\green58\\blue93;\\red255\\green0\\blue0;\\red128\\green128\\blue128;}";

// The colour index of a line's kind in that table.
int LogKindColour(LogKind kind);

QString RtfEscape(QStringView text);
