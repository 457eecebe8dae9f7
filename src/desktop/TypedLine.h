// The message box's rules, free of widgets: the sent-line history, nickname completion and a
// pasted block cut into lines.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

// The lines sent this session, for Up and Down. Moving away from a line keeps what was typed
// there: the half-typed line below the history, and edits of recalled lines, until the next send.
class SentLines {
public:
    static constexpr qsizetype MaxLines = 500;

    // A line was sent; empty lines and a repeat of the newest are not kept again. Ends the recall.
    void Add(const QString& line);
    // The line one older or one newer than the one shown, given what the box holds now; nothing
    // at either end.
    std::optional<QString> Older(const QString& shown);
    std::optional<QString> Newer(const QString& shown);
    qsizetype size() const { return qsizetype(lines_.size()); }

private:
    std::optional<QString> moveTo(qsizetype position, const QString& shown);

    std::deque<QString> lines_;    // oldest first
    qsizetype position_ = -1;      // the line shown, counted from the newest; -1: the line being typed
    QHash<qsizetype, QString> edits_; // by position, -1 being the half-typed line
};

// A nickname completion in progress: what Tab again replaces.
struct NickCompletion {
    qsizetype start = 0;   // where the completed word begins
    QStringList matches;   // the names that begin with what was typed, in order
    qsizetype index = 0;   // the one in the box now
};

struct CompletedLine {
    QString text;
    qsizetype cursor = 0;
    NickCompletion completion;
};

// Tab at cursor. With no completion in progress (or one that the text no longer shows), the word in
// front of the cursor is the prefix: the first name that begins with it, without regard to letter
// case and in alphabetical order, replaces it, followed by ": " at the start of the line and by a
// space elsewhere. With one in progress, the next name (the previous one when backward) takes the
// place of the last, round and round. Nothing when no word is there or no name fits.
std::optional<CompletedLine> CompleteNick(const QString& text, qsizetype cursor, const QStringList& names,
                                          const std::optional<NickCompletion>& current, bool backward = false);

// What Enter sends from the box: a text without line breaks is one line, as typed (even empty);
// a pasted block is its lines, in order, at CR LF, CR or LF, its empty lines left out.
QStringList TypedLines(const QString& text);
