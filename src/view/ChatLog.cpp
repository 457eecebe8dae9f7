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
    // "taro" gets five spaces, and a longer name loses what follows its ninth character. An empty
    // name gives nine spaces, never a null string, which Store's isNull test relies on.
    return nick.left(ChatLog::NickLength).leftJustified(ChatLog::NickLength, u' ');
}

void AppendColour(QString& out, int index)
{
    // The space ends the control word and is not shown. Without it the time "12:34:56" after
    // colour 3 would read as \cf312.
    out.append(u"\\cf");
    out.append(QString::number(index));
    out.append(u' ');
}

QString TimeOfDay(const LogEntry& e)
{
    // An invalid time gives an empty string, which RenderedLength counts as 0.
    return e.time.time().toString(u"HH:mm:ss");
}

// One line of the body, as the document shows it.
QString RenderLine(const LogEntry& e)
{
    QString out;
    out.reserve(40 + e.text.size() * 4);
    out.append(u"\\b0 ");
    AppendColour(out, ColourTime);
    out.append(RtfEscape(TimeOfDay(e)));
    out.append(u'|');
    AppendColour(out, ColourNick);
    out.append(RtfEscape(e.nick));
    out.append(u'|');
    AppendColour(out, LogKindColour(e.kind));
    out.append(RtfEscape(e.text));
    out.append(u"\r\n\\par ");
    return out;
}

// What RtfEscape(text) reads back as: a CR ends a paragraph (CR LF in the plain text), an LF is dropped.
qsizetype EscapedTextLength(QStringView text)
{
    // "ab\r\ncd" counts 2 for "ab", 2 for the CR, 0 for the LF and 2 for "cd": 6.
    qsizetype length = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        length += Rtf::EscapedPlainLength(text.sliced(start, i - start)) + (c == u'\r' ? 2 : 0);
        start = i + 1;
    }
    return length + Rtf::EscapedPlainLength(text.sliced(start));
}

// The plain length of RenderLine(e) read after an open prologue: the time, the bars, the
// paragraph's CR LF, the nick and the text.
qsizetype RenderedLength(const LogEntry& e)
{
    const qsizetype timeLength = e.time.time().isValid() ? 8 : 0; // "HH:mm:ss"
    // Must follow RenderLine part by part, or the caret lands in the wrong place. With a
    // nine-character nick and the text "hello" it is 8 + 1 + 9 + 1 + 5 + 2 = 26.
    return timeLength + 1 + EscapedTextLength(e.nick) + 1 + EscapedTextLength(e.text) + 2;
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
        // Stretches between breaks are escaped whole. The break itself comes from \par; RTF
        // readers skip the raw CR LF before it.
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
    // Slots not yet used must also keep the rule that a nick has nine characters.
    for (Slot& slot : LogEntries)
        slot.entry.nick = FitNick(QString());
}

const LogEntry& ChatLog::Entry(int index) const
{
    static const LogEntry none{FitNick(QString()), LogKindMessage, {}, {}};
    if (index < 0 || index >= LogEntriesCount)
        return none;
    // With newest_ at 199, entry 3 is in slot (199 + 3) % 200 = 2.
    return LogEntries[size_t((newest_ + index) % LogEntriesCount)].entry;
}

void ChatLog::Store(const QString& nick, const QString& text, LogKind kind, const QDateTime& time)
{
    // The oldest slot becomes entry 0; the ring turns instead of copying 199 entries.
    newest_ = (newest_ + LogEntriesCount - 1) % LogEntriesCount;
    Slot& slot = LogEntries[size_t(newest_)];
    // The line being overwritten leaves the total before its length is lost, so bodyLength_ stays
    // the sum over the ring.
    bodyLength_ -= slot.plainLength;
    // A null lastSender_ equals an empty nick, so without the isNull test a first line with no
    // sender would get a null field instead of nine spaces.
    if (lastSenderField_.isNull() || nick != lastSender_) {
        lastSender_ = nick;
        lastSenderField_ = FitNick(nick);
    }
    slot.entry = LogEntry{lastSenderField_, kind, text, time};
    slot.rtf = QString();
    // Piece renders nothing for an empty text, so such a slot must count 0.
    slot.plainLength = text.isEmpty() ? 0 : RenderedLength(slot.entry);
    // A new number for each stored line keeps a reused slot from showing the key of the line it
    // held before.
    slot.key = text.isEmpty() ? 0 : nextKey_++;
    bodyLength_ += slot.plainLength;
    // Copied into the line, so a later SetMarkup leaves lines already stored as they are.
    slot.switches = switches_;
    slot.marks.reset();
    slot.mentionNick.clear();
    if (kind != LogKindMessage || !ownNick_ || ownNick_->isEmpty())
        return;
    // The nickname behind the pointer can change between lines, so its field is made again when it
    // differs.
    if (fittedFrom_ != *ownNick_) {
        fittedFrom_ = *ownNick_;
        fittedOwnNick_ = FitNick(fittedFrom_);
    }
    // Both sides are nine-character fields, so a longer own nickname is compared by its first nine
    // characters.
    if (slot.entry.nick != fittedOwnNick_)
        slot.mentionNick = *ownNick_;
}

const LineMarks* ChatLog::PieceMarks(qsizetype index)
{
    if (index <= 0 || index >= PieceCount() - 1)
        return nullptr;
    // Pieces run oldest first and entries newest first: piece 1 is entry 199, piece 200 is entry
    // 0.
    Slot& slot = SlotOf(int(LogEntriesCount - index));
    if (slot.entry.text.isEmpty() || !slot.switches.Any())
        return nullptr;
    if (!slot.marks) {
        // Must equal what RenderLine puts before the text, since the marks' positions count from
        // the start of the line.
        const QString lead = TimeOfDay(slot.entry) + u'|' + slot.entry.nick + u'|';
        slot.marks = Markup::MarkLine(lead, slot.entry.text, slot.mentionNick, slot.switches);
    }
    // An empty result stays stored, so a line without markup is not searched again.
    return slot.marks->empty() ? nullptr : &*slot.marks;
}

const QString& ChatLog::Piece(qsizetype index)
{
    static const QString closing = QStringLiteral("}");
    static const QString none;
    if (index == 0)
        return rtfHeader_;
    if (index == PieceCount() - 1)
        return closing;
    if (index < 0 || index > PieceCount() - 1)
        return none;
    Slot& slot = SlotOf(int(LogEntriesCount - index));
    // Rendered on first demand and kept until Store reuses the slot; an empty line stays null and
    // reads as nothing.
    if (slot.rtf.isNull() && !slot.entry.text.isEmpty())
        slot.rtf = RenderLine(slot.entry);
    return slot.rtf.isNull() ? none : slot.rtf;
}

quint64 ChatLog::PieceKey(qsizetype index) const
{
    if (index == 0)
        return rtfHeader_.isEmpty() ? 0 : headerKey_;
    if (index == PieceCount() - 1)
        return 1;
    if (index < 0 || index > PieceCount() - 1)
        return 0;
    // The same slot that Piece reaches through SlotOf, which a const method cannot call.
    return LogEntries[size_t((newest_ + LogEntriesCount - index) % LogEntriesCount)].key;
}

void ChatLog::AddLog(const QString& nick, const QString& text, LogKind kind)
{
    // The caret goes two past the previous rendering, which the view still holds until SetRtf.
    qsizetype previous = 0;
    if (kind == LogKindRefresh) {
        // The view is emptied first so that its RTF holds little more than the prologue in the
        // current font.
        view_.SetText(QString());
        const QString rtf = view_.TextRTF();
        // Cutting the closing brace leaves the group open for the lines that follow; an RTF
        // shorter than the cut gives an empty header.
        rtfHeader_ = rtf.first(std::max<qsizetype>(0, rtf.size() - RtfTrailerLength));
        rtfHeader_.append(QStringView(RtfColourTable));
        headerKey_ = nextKey_++;
        headerLength_ = Rtf::OpenPrologueLength(rtfHeader_);
        // Measured after the emptying above, so on a refresh the caret is placed from the emptied
        // view's length.
        previous = view_.TextLength();
    } else {
        previous = handedLength_ ? *handedLength_ : view_.TextLength();
        // Stored before onStored is raised, so that Entry(0) is the new line.
        Store(nick, text, kind, clock_.Now());
        if (onStored)
            onStored(Entry(0));
    }
    HandOver(previous);
}

void ChatLog::AddEarlierLog(const QString& nick, const QString& text, const QDateTime& time)
{
    const qsizetype previous = handedLength_ ? *handedLength_ : view_.TextLength();
    // The line becomes the newest whatever its time says, so earlier lines must be added oldest
    // first, before those of this run.
    Store(nick, text, LogKindNotice, time);
    HandOver(previous);
}

void ChatLog::HandOver(qsizetype previous)
{
    view_.SetRtf(*this);
    // Without a known header length this stays empty, and the next line asks the view for its
    // length instead.
    handedLength_ = headerLength_ ? std::optional<qsizetype>(*headerLength_ + bodyLength_) : std::nullopt;
    // The position refers to the new document, so the view must have it first.
    view_.SetSelStart(previous + CaretOffset);
}

bool ChatLog::ApplyFont(const QString& fontName, const QString& fontSize)
{
    view_.SetFontName(fontName);
    if (!view_.SetFontSize(fontSize))
        return false;
    // The header is taken from the view's own RTF, so it must be fetched again under the new font.
    // Lines already rendered name no font and are kept.
    AddLog(QString(), QString(), LogKindRefresh);
    return true;
}
