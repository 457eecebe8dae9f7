// The chat log: storing lines, escaping them once, and handing the whole document to the view.
#include "view/ChatLog.h"

#include "platform/RtfReader.h"

namespace {

// Indexes of the colour table.
constexpr int ColourText = 1;
constexpr int ColourSystem = 2;
constexpr int ColourTime = 3;
constexpr int ColourNick = 4;
constexpr int ColourError = 5;
constexpr int ColourNotice = 6;

QString FitNick(const QString& nick)
{
    return nick.left(ChatLog::NickLength).leftJustified(ChatLog::NickLength, u' ');
}

void AppendColour(QString& out, int index)
{
    out.append(u"\\cf");
    out.append(QString::number(index));
    out.append(u' ');
}

// One line of the body, as the document shows it.
QString RenderLine(const LogEntry& e)
{
    QString out;
    out.reserve(40 + e.text.size() * 4);
    out.append(u"\\b0 ");
    AppendColour(out, ColourTime);
    out.append(RtfEscape(e.time.time().toString(u"HH:mm:ss")));
    out.append(u'|');
    AppendColour(out, ColourNick);
    out.append(RtfEscape(e.nick));
    out.append(u'|');
    AppendColour(out, LogKindColour(e.kind));
    out.append(RtfEscape(e.text));
    out.append(u"\r\n\\par ");
    return out;
}

} // namespace

int LogKindColour(LogKind kind)
{
    switch (kind) {
    case LogKindNotice:
        return ColourNotice;
    case LogKindError:
        return ColourError;
    case LogKindSystem:
        return ColourSystem;
    default:
        return ColourText;
    }
}

QString RtfEscape(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 2);
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        Rtf::AppendEscaped(out, text.sliced(start, i - start));
        if (c == u'\r')
            out.append(u"\r\n\\par ");
        start = i + 1;
    }
    Rtf::AppendEscaped(out, text.sliced(start));
    return out;
}

ChatLog::ChatLog(LogView& view, Clock& clock) : view_(view), clock_(clock)
{
    for (Slot& slot : LogEntries)
        slot.entry.nick = FitNick(QString());
}

const LogEntry& ChatLog::Entry(int index) const
{
    static const LogEntry none{FitNick(QString()), LogKindMessage, {}, {}};
    if (index < 0 || index >= LogEntriesCount)
        return none;
    return LogEntries[size_t((newest_ + index) % LogEntriesCount)].entry;
}

void ChatLog::Store(const QString& nick, const QString& text, LogKind kind)
{
    // The oldest slot becomes entry 0; the ring turns instead of copying 199 entries.
    newest_ = (newest_ + LogEntriesCount - 1) % LogEntriesCount;
    Slot& slot = LogEntries[size_t(newest_)];
    slot.entry = LogEntry{FitNick(nick), kind, text, clock_.Now()};
    slot.rtf = text.isEmpty() ? QString() : RenderLine(slot.entry);
}

// The header, the lines oldest first, the closing brace: shared strings, nothing copied.
QStringList ChatLog::DocumentPieces() const
{
    static const QString closing = QStringLiteral("}");
    QStringList pieces;
    pieces.reserve(LogEntriesCount + 2);
    pieces.append(rtfHeader_);
    for (int i = LogEntriesCount - 1; i >= 0; --i) {
        const QString& rtf = LogEntries[size_t((newest_ + i) % LogEntriesCount)].rtf;
        if (!rtf.isEmpty())
            pieces.append(rtf);
    }
    pieces.append(closing);
    return pieces;
}

void ChatLog::AddLog(const QString& nick, const QString& text, LogKind kind)
{
    if (kind == LogKindRefresh) {
        view_.SetText(QString());
        const QString rtf = view_.TextRTF();
        rtfHeader_ = rtf.first(std::max<qsizetype>(0, rtf.size() - RtfTrailerLength));
        rtfHeader_.append(QStringView(RtfColourTable));
    } else {
        Store(nick, text, kind);
    }
    const qsizetype caret = view_.TextLength() + CaretOffset;
    view_.SetRtf(DocumentPieces());
    view_.SetSelStart(caret);
}

bool ChatLog::ApplyFont(const QString& fontName, const QString& fontSize)
{
    view_.SetFontName(fontName);
    if (!view_.SetFontSize(fontSize))
        return false;
    AddLog(QString(), QString(), LogKindRefresh);
    return true;
}
