// The message box's rules: history, nickname completion, a pasted block's lines.
#include "desktop/TypedLine.h"

#include <algorithm>

// Keeps sent lines for recall, completes nicknames and cuts pasted text into lines, all on plain
// strings. Older and Newer step through moveTo, which shares position_ and edits_ with Add, so an
// Add between two steps starts the recall afresh at the line being typed. CompleteNick keeps no
// state: it returns a NickCompletion for the caller to pass in at the next Tab, and StillShown
// decides whether that one goes on or the word at the cursor starts a new one.
void SentLines::Add(const QString& line)
{
    position_ = -1;
    edits_.clear();
    if (line.isEmpty() || (!lines_.empty() && lines_.back() == line))
        return;
    lines_.push_back(line);
    if (qsizetype(lines_.size()) > MaxLines)
        lines_.pop_front();
}

std::optional<QString> SentLines::Older(const QString& shown)
{
    // With 3 lines kept, position_ runs from -1 to 2; at 2 nothing older is left, and an empty
    // history stops at once because 0 >= 0.
    if (position_ + 1 >= size())
        return std::nullopt;
    return moveTo(position_ + 1, shown);
}

std::optional<QString> SentLines::Newer(const QString& shown)
{
    if (position_ < 0)
        return std::nullopt;
    return moveTo(position_ - 1, shown);
}

std::optional<QString> SentLines::moveTo(qsizetype position, const QString& shown)
{
    // Positions count back from the newest while lines_ is oldest first: of 3 lines, position 0 is
    // index 2. Position -1 has no stored line and reads as empty.
    auto lineAt = [this](qsizetype p) { return p < 0 ? QString() : lines_[size_t(size() - 1 - p)]; };
    // Only text that differs from the stored line is kept as an edit; typing it back to the
    // original drops the entry.
    if (shown == lineAt(position_))
        edits_.remove(position_);
    else
        edits_.insert(position_, shown);
    position_ = position;
    return edits_.value(position_, lineAt(position_));
}

namespace {

qsizetype WordStart(const QString& text, qsizetype cursor)
{
    qsizetype start = cursor;
    while (start > 0 && !text[start - 1].isSpace())
        --start;
    return start;
}

QString CompletionSuffix(qsizetype start) { return start == 0 ? QStringLiteral(": ") : QStringLiteral(" "); }

// Whether the box still shows what the completion put there, ending at the cursor.
bool StillShown(const QString& text, qsizetype cursor, const NickCompletion& c)
{
    if (c.matches.isEmpty() || c.index < 0 || c.index >= c.matches.size())
        return false;
    const QString put = c.matches[c.index] + CompletionSuffix(c.start);
    // The length test comes first: cursor is already clamped to the text, so a match there keeps
    // sliced in range.
    return c.start + put.size() == cursor && QStringView(text).sliced(c.start, put.size()) == put;
}

} // namespace

std::optional<CompletedLine> CompleteNick(const QString& text, qsizetype cursor, const QStringList& names,
                                          const std::optional<NickCompletion>& current, bool backward)
{
    cursor = std::clamp<qsizetype>(cursor, 0, text.size());
    NickCompletion next;
    qsizetype replaced = 0; // how much in front of the cursor gives way
    if (current && StillShown(text, cursor, *current)) {
        next = *current;
        const qsizetype count = next.matches.size();
        // Adding count - 1 steps back without going negative: of 3 names, index 0 goes to (0 + 2)
        // % 3 = 2.
        next.index = (next.index + (backward ? count - 1 : 1)) % count;
        replaced = cursor - next.start;
    } else {
        next.start = WordStart(text, cursor);
        const QStringView prefix = QStringView(text).sliced(next.start, cursor - next.start);
        if (prefix.isEmpty())
            return std::nullopt;
        for (const QString& name : names)
            if (name.startsWith(prefix, Qt::CaseInsensitive) && !next.matches.contains(name))
                next.matches.append(name);
        if (next.matches.isEmpty())
            return std::nullopt;
        std::stable_sort(next.matches.begin(), next.matches.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        next.index = backward ? next.matches.size() - 1 : 0;
        replaced = prefix.size();
    }
    const QString put = next.matches[next.index] + CompletionSuffix(next.start);
    CompletedLine line;
    line.text = text.left(cursor - replaced) + put + text.sliced(cursor);
    line.cursor = next.start + put.size();
    line.completion = std::move(next);
    return line;
}

QStringList TypedLines(const QString& text)
{
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return {text};
    QStringList lines;
    qsizetype start = 0;
    // Running to i == size() treats the end as a break, so the last line is taken too. In CR LF
    // the LF finds i == start and adds nothing; a text of breaks alone gives an empty list.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n')
            continue;
        if (i > start)
            lines.append(text.sliced(start, i - start));
        start = i + 1;
    }
    return lines;
}
