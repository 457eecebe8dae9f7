// A small RTF reader for the words the chat log writes (and the common ones around them), and its writer.
#include "platform/RtfReader.h"

#include "platform/CodePage932.h"

#include <QByteArray>
#include <algorithm>
#include <array>

namespace Rtf {
namespace {

// Turns RTF or plain text into a Document, measures the length of its plain text without building
// one, and writes a Document back as RTF. Parser walks the text and reports to a sink: Builder
// fills a document, Counter only adds up lengths, so both follow one set of reading rules. What
// must outlive a piece sits in ParseState, which lets PieceReader resume after a cut and
// PieceCounter reuse the length of a piece met before in the same state. Pieces go in document
// order, and a final Feed with last set settles what was left half read. EscapedPlainLength
// predicts how the parser reads what AppendEscaped writes, so those three have to change together.
constexpr int MaxDepth = 512;             // deeper groups share their parent's state
constexpr int MaxParameter = 1'000'000'000;
constexpr int MaxHalfPoints = 3276;       // 1638 points
constexpr int MaxUnicodeSkip = 16;
constexpr char16_t Replacement = 0xFFFD;

struct Format {
    int font = DefaultFont;
    int halfPoints = DefaultSize;
    uint32_t colour = AutoColour;
    bool bold = false;

    bool operator==(const Format&) const = default;
};

// Where text goes at the moment. A nested group inherits it, because Push() copies the whole
// state, and the closing brace brings the outer one back.
enum class Destination { Body, FontTable, ColourTable, Skip };

// What a closing brace restores. A setting that RTF scopes to its group belongs here; one that
// outlives the group, such as the colour table, belongs in ParseState.
struct GroupState {
    Format format;
    Destination destination = Destination::Body;
    int unicodeSkip = 1;

    bool operator==(const GroupState&) const = default;
};

// Groups whose text is not part of the content.
bool IsSkippedDestination(QStringView word)
{
    static constexpr std::array<QStringView, 22> words{
        u"stylesheet", u"info", u"pict", u"object", u"header", u"headerl", u"headerr", u"headerf",
        u"footer", u"footerl", u"footerr", u"footerf", u"footnote", u"listtable", u"listoverridetable",
        u"revtbl", u"rsidtbl", u"generator", u"xmlnstbl", u"themedata", u"falt", u"fldinst"};
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The digit's value, or -1 for a character that is no hex digit; ControlSymbol() tests for the
// negative value before it combines two digits into a byte.
int HexValue(char16_t c)
{
    if (IsDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Everything the parser carries from one piece of a document to the next.
struct ParseState {
    // Never empty: the bottom entry is the state outside the document's braces, and Pop() keeps
    // it, so state() can always take back().
    std::vector<GroupState> stack{GroupState{}};
    int overflow = 0;      // groups deeper than MaxDepth
    int skipCount = 0;     // characters still to skip after \u
    int pendingLead = -1;  // a \'hh lead byte waiting for its trail byte
    std::vector<uint32_t> colours;
    uint32_t colour = AutoColour;
    int fontNumber = 0;
    QString fontName;
    QString carry;         // a control word cut off at the end of a piece
    bool done = false;     // the document's own group has closed

    // Decides whether a remembered piece may be reused, so whatever influences how later text
    // reads must be a member here and not of Parser, which is built anew for each piece.
    bool operator==(const ParseState&) const = default;
};

// A pass over RTF text, which may come in pieces; the sink receives the body text,
// the paragraph ends and the font table.
template <class Sink>
class Parser {
public:
    // Keeps references only: state and sink must outlive the parser. A sink supplies Text,
    // Paragraph, Font and DefaultFont.
    Parser(ParseState& state, Sink& sink) : st_(state), sink_(sink) {}

    // last: nothing follows, so a control word at the end is complete.
    void Feed(QStringView piece, bool last)
    {
        // Must live as long as the loop below, since s_ looks into it once a carried control word
        // is put in front of the piece.
        QString joined;
        if (!st_.carry.isEmpty()) {
            joined = st_.carry;
            joined.append(piece);
            st_.carry.clear();
            piece = joined;
        }
        s_ = piece;
        i_ = 0;
        last_ = last;
        const qsizetype n = s_.size();
        while (i_ < n && !st_.done) {
            const char16_t c = s_[i_].unicode();
            switch (c) {
            case u'{':
                ++i_;
                // Ends a waiting lead byte before the group changes, so that its U+FFFD gets the
                // format and destination it was written under. The closing brace keeps the same
                // order.
                EndBytes();
                st_.skipCount = 0;
                Push();
                break;
            case u'}':
                ++i_;
                EndBytes();
                st_.skipCount = 0;
                Pop();
                break;
            case u'\\':
                if (!ControlWord()) {
                    // ControlWord() has put i_ back on the backslash, so the carry holds the whole
                    // unfinished word and the next Feed() reads it from its start.
                    st_.carry = s_.sliced(i_).toString();
                    return;
                }
                break;
            case u'\r':
            case u'\n':
            case u'\0':
                // Passed over without ending a waiting lead byte or using up a skip, so a \'hh
                // pair that is wrapped over two lines still joins.
                ++i_;
                break;
            default:
                PlainText();
                break;
            }
        }
        // Reached whenever last is set, because ControlWord() returns false only when more may
        // follow. A font name without its semicolon is still entered here.
        if (last) {
            EndBytes();
            if (state().destination == Destination::FontTable)
                CommitFont();
        }
    }

private:
    GroupState& state() { return st_.stack.back(); }

    void Push()
    {
        // At the limit groups are only counted, which bounds the stack and the cost of copying and
        // comparing a ParseState. Pop() uses up this count first, so braces stay matched.
        if (int(st_.stack.size()) >= MaxDepth) {
            ++st_.overflow;
            return;
        }
        st_.stack.push_back(st_.stack.back());
    }

    void Pop()
    {
        if (st_.overflow > 0) {
            --st_.overflow;
            return;
        }
        // Enters a name that the group's end cuts short of its semicolon. After a semicolon the
        // name is empty and CommitFont() does nothing.
        if (state().destination == Destination::FontTable)
            CommitFont();
        if (st_.stack.size() > 1)
            st_.stack.pop_back();
        // Once only the bottom entry is left the document is over, and Feed() ignores whatever
        // follows.
        st_.done = st_.stack.size() == 1;
    }

    bool Skipping()
    {
        if (st_.skipCount == 0)
            return false;
        --st_.skipCount;
        return true;
    }

    void PlainText()
    {
        const qsizetype n = s_.size();
        const Destination dest = state().destination;
        // Outside the body a semicolon has a meaning, and during a skip characters are counted, so
        // both cases go one character at a time. Plain body text takes the faster path below.
        if (dest != Destination::Body || st_.skipCount > 0) {
            const char16_t c = s_[i_++].unicode();
            if (Skipping())
                return;
            EndBytes();
            if (dest == Destination::FontTable) {
                if (c == u';')
                    CommitFont();
                else
                    st_.fontName.append(QChar(c));
            } else if (dest == Destination::ColourTable && c == u';') {
                CommitColour();
            }
            return;
        }
        // Feed() sends only ordinary characters here, so the stretch holds at least one and the
        // loop in Feed() always advances.
        qsizetype j = i_;
        while (j < n) {
            const char16_t c = s_[j].unicode();
            if (c == u'\\' || c == u'{' || c == u'}' || c == u'\r' || c == u'\n' || c == u'\0')
                break;
            ++j;
        }
        EndBytes();
        sink_.Text(s_.sliced(i_, j - i_), state().format);
        i_ = j;
    }

    // Text that control words and symbols produce.
    void Emit(QStringView text)
    {
        if (Skipping())
            return;
        EndBytes();
        Output(text);
    }

    void Output(QStringView text)
    {
        if (state().destination == Destination::Body)
            sink_.Text(text, state().format);
        else if (state().destination == Destination::FontTable)
            st_.fontName.append(text);
    }

    // U+0000 is never part of the content, and CR and LF are passed over as when they are
    // written plainly, however they are written.
    void OutputUnit(char16_t unit)
    {
        if (unit != 0 && unit != u'\r' && unit != u'\n')
            Output(QStringView(&unit, 1));
    }

    // \'hh bytes are code page 932: a lead byte waits for its trail byte. A lead byte
    // without a trail is one U+FFFD; an ASCII byte that makes no pair with it stays itself.
    void Byte(uint8_t b)
    {
        // \'82\'A0 shows the usual path: 82 is a lead byte and waits, then A0 completes the pair
        // and one character, U+3042, comes out.
        if (st_.pendingLead >= 0) {
            const uint8_t lead = uint8_t(st_.pendingLead);
            st_.pendingLead = -1;
            const char16_t c = CodePage932::DecodePair(lead, b);
            // A failed pair whose second byte is 0x80 or above is used up whole as one U+FFFD.
            // With an ASCII second byte only the lead is replaced, and the byte goes on to be read
            // by itself below.
            if (c != Replacement || b >= 0x80) {
                OutputUnit(c);
                return;
            }
            OutputUnit(Replacement);
        }
        if (CodePage932::IsLeadByte(b))
            st_.pendingLead = b;
        else
            OutputUnit(CodePage932::DecodeSingle(b));
    }

    // Gives up waiting for a trail byte. Whatever else produces output or changes state calls this
    // first, so that the U+FFFD keeps its place in the text.
    void EndBytes()
    {
        if (st_.pendingLead < 0)
            return;
        st_.pendingLead = -1;
        OutputUnit(Replacement);
    }

    // Returns false when the piece ends inside the control word and more may follow.
    bool ControlWord()
    {
        const qsizetype n = s_.size();
        const qsizetype begin = i_;
        ++i_; // the backslash
        if (i_ >= n) {
            i_ = begin;
            // A lone backslash at the very end of the document is consumed and yields nothing;
            // otherwise it is carried over with i_ back on it.
            return last_ && (i_ = n, true);
        }
        const char16_t c = s_[i_].unicode();
        if (!IsLetter(c)) {
            // The two hex digits must both be present: a piece that ends in \'8 is carried over
            // whole rather than read as a broken byte.
            if (c == u'\'' && i_ + 2 >= n && !last_) {
                i_ = begin;
                return false;
            }
            ++i_;
            ControlSymbol(c);
            return true;
        }
        const qsizetype start = i_;
        while (i_ < n && IsLetter(s_[i_].unicode()))
            ++i_;
        const QStringView word = s_.sliced(start, i_ - start);
        bool hasParameter = false;
        bool negative = false;
        int64_t value = 0;
        if (i_ < n && s_[i_] == u'-') {
            if (i_ + 1 >= n && !last_) {
                i_ = begin; // its number may begin the next piece
                return false;
            }
            if (i_ + 1 < n && IsDigit(s_[i_ + 1].unicode())) {
                negative = true;
                ++i_;
            }
        }
        while (i_ < n && IsDigit(s_[i_].unicode())) {
            hasParameter = true;
            // Capped at every digit, so value never passes 1,000,000,000 before the next
            // multiplication and the result fits an int, however long the number is.
            value = std::min<int64_t>(value * 10 + (s_[i_].unicode() - u'0'), MaxParameter);
            ++i_;
        }
        // A word that touches the end is never final: \par may turn out to be \pard when the next
        // piece begins with d.
        if (i_ >= n && !last_) {
            i_ = begin; // the word, its number or its delimiter may go on in the next piece
            return false;
        }
        if (i_ < n && s_[i_] == u' ')
            ++i_; // the delimiter belongs to the word
        // The word has been consumed in full by now, so a skipped one disappears together with its
        // number and delimiter.
        if (!Skipping())
            Word(word, hasParameter, int(negative ? -value : value));
        return true;
    }

    void ControlSymbol(char16_t c)
    {
        if (c == u'\'') {
            const qsizetype n = s_.size();
            const int hi = i_ < n ? HexValue(s_[i_].unicode()) : -1;
            const int lo = i_ + 1 < n ? HexValue(s_[i_ + 1].unicode()) : -1;
            // Without two hex digits only the backslash and the quote are dropped; what follows
            // them is read as ordinary text.
            if (hi < 0 || lo < 0)
                return;
            i_ += 2;
            if (!Skipping())
                Byte(uint8_t(hi << 4 | lo));
            return;
        }
        switch (c) {
        case u'\\':
        case u'{':
        case u'}':
            Emit(QStringView(&c, 1));
            break;
        case u'~':
            Emit(u"\u00A0");
            break;
        case u'_':
            Emit(u"\u2011");
            break;
        case u'\r':
        case u'\n':
            if (Skipping())
                break;
            // The backslash before a line end makes it a paragraph end. Of a CR LF only the CR
            // arrives here; Feed() passes over the LF, so the pair counts once.
            EndBytes();
            if (state().destination == Destination::Body)
                sink_.Paragraph();
            break;
        case u'*':
            EndBytes();
            state().destination = Destination::Skip;
            break;
        default:
            Skipping();
            break;
        }
    }

    void Word(QStringView word, bool hasParameter, int value)
    {
        // A control word between two \'hh bytes separates them, so the first cannot pair with the
        // second.
        EndBytes();
        GroupState& st = state();
        Format& f = st.format;
        if (word == u"par") {
            if (st.destination == Destination::Body)
                sink_.Paragraph();
        } else if (word == u"cf") {
            const std::vector<uint32_t>& colours = st_.colours;
            // Index 0 is usually the empty first entry, which CommitColour() stored as AutoColour.
            // A missing, negative or too large index gives AutoColour as well.
            f.colour = hasParameter && value >= 0 && size_t(value) < colours.size() ? colours[size_t(value)] : AutoColour;
        } else if (word == u"b") {
            f.bold = !hasParameter || value != 0;
        } else if (word == u"f") {
            if (st.destination == Destination::FontTable) {
                // Closes the previous entry before the number changes, or a name without a
                // semicolon would be filed under the next font's number.
                CommitFont();
                st_.fontNumber = value;
            } else {
                f.font = hasParameter ? value : DefaultFont;
            }
        } else if (word == u"fs") {
            f.halfPoints = value > 0 ? std::min(value, MaxHalfPoints) : DefaultSize;
        } else if (word == u"plain") {
            f = Format{};
        } else if (word == u"deff") {
            sink_.DefaultFont(value);
        } else if (word == u"red" || word == u"green" || word == u"blue") {
            const int shift = word == u"red" ? 16 : word == u"green" ? 8 : 0;
            uint32_t& colour = st_.colour;
            // The first component turns the automatic colour into black, then replaces its own
            // eight bits: \red255\green128\blue0 goes from 0xFF0000 to 0xFF8000 and stays there.
            // An entry with no component remains AutoColour.
            colour = (colour == AutoColour ? 0 : colour) & ~(0xFFu << shift);
            colour |= uint32_t(std::clamp(value, 0, 255)) << shift;
        } else if (word == u"line") {
            Emit(u"\u2028");
        } else if (word == u"tab") {
            Emit(u"\t");
        } else if (word == u"u") {
            OutputUnit(char16_t(value < 0 ? value + 0x10000 : value));
            // Set only after the character is out: the next unicodeSkip units are its fallback for
            // readers without Unicode and must not appear too.
            st_.skipCount = st.unicodeSkip;
        } else if (word == u"uc") {
            st.unicodeSkip = std::clamp(value, 0, MaxUnicodeSkip);
        } else if (word == u"fonttbl") {
            st.destination = Destination::FontTable;
        } else if (word == u"colortbl") {
            st.destination = Destination::ColourTable;
            st_.colour = AutoColour;
        } else if (IsSkippedDestination(word)) {
            st.destination = Destination::Skip;
        }
    }

    void CommitFont()
    {
        // An empty name is dropped, so committing twice does no harm; the semicolon, the next \f,
        // the closing brace and the end of the text may all commit the same entry.
        const QString name = st_.fontName.trimmed();
        st_.fontName.clear();
        if (!name.isEmpty())
            sink_.Font(st_.fontNumber, name);
    }

    void CommitColour()
    {
        st_.colours.push_back(st_.colour);
        st_.colour = AutoColour;
    }

    ParseState& st_;
    Sink& sink_;
    QStringView s_;
    qsizetype i_ = 0;
    bool last_ = true;
};

// The sink that builds the document. It relies on doc.paragraphs never being empty and appends to
// the last one, which is how a later piece continues the paragraph an earlier one left open.
struct Builder {
    Document& doc;

    void Text(QStringView text, const Format& f)
    {
        if (text.isEmpty())
            return;
        std::vector<Rtf::Run>& runs = doc.paragraphs.back().runs;
        if (!runs.empty()) {
            Rtf::Run& last = runs.back();
            // The parser hands text over in fragments, split at escapes and piece ends. Joining
            // equal formats keeps the runs independent of where those splits fell.
            if (last.font == f.font && last.halfPoints == f.halfPoints && last.colour == f.colour && last.bold == f.bold) {
                last.text.append(text);
                return;
            }
        }
        runs.push_back(Rtf::Run{text.toString(), f.font, f.halfPoints, f.colour, f.bold});
    }
    void Paragraph() { doc.paragraphs.emplace_back(); }
    void Font(int number, const QString& name) { doc.fonts.insert_or_assign(number, name); }
    void DefaultFont(int number) { doc.defaultFont = number; }
};

// The sink that only measures. Its sum must match Document::PlainLength(): a paragraph end counts
// 2 for CR LF, and the first paragraph costs nothing because no separator precedes it.
struct Counter {
    qsizetype length = 0;

    void Text(QStringView text, const Format&) { length += text.size(); }
    void Paragraph() { length += 2; }
    void Font(int, const QString&) {}
    void DefaultFont(int) {}
};

constexpr qsizetype RtfSignatureLength = 5;
constexpr size_t MemoLookahead = 4;

bool IsRtf(QStringView text) { return text.startsWith(u"{\\rtf"); }

// Plain text: CR LF, CR and LF end paragraphs.
template <class Sink>
void ReadPlain(QStringView text, Sink& sink)
{
    const Format plain;
    const qsizetype n = text.size();
    qsizetype start = 0;
    // Runs one step past the end, where a made-up LF flushes the last stretch without opening a
    // paragraph. For "a\r\nb" it gives "a", one paragraph end, then "b"; a U+0000 splits the
    // stretch and is left out.
    for (qsizetype i = 0; i <= n; ++i) {
        const char16_t c = i < n ? text[i].unicode() : u'\n';
        if (c != u'\r' && c != u'\n' && c != u'\0')
            continue;
        sink.Text(text.sliced(start, i - start), plain);
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        if (c != u'\0' && i < n)
            sink.Paragraph();
        start = i + 1;
    }
}

template <class Sink>
void ReadInto(QStringView text, Sink& sink)
{
    if (IsRtf(text)) {
        ParseState state;
        Parser<Sink>(state, sink).Feed(text, true);
    } else {
        ReadPlain(text, sink);
    }
}

void AppendHexByte(QString& out, uint8_t b)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    out.append(u"\\'");
    out.append(QChar(digits[b >> 4]));
    out.append(QChar(digits[b & 0xF]));
}

void AppendWord(QString& out, QStringView word, int value)
{
    out.append(u'\\');
    out.append(word);
    out.append(QString::number(value));
}

} // namespace

QString Paragraph::Text() const
{
    QString text;
    for (const Run& run : runs)
        text.append(run.text);
    return text;
}

QString Document::PlainText() const
{
    QString text;
    text.reserve(PlainLength());
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            text.append(u"\r\n");
        for (const Run& run : paragraphs[i].runs)
            text.append(run.text);
    }
    return text;
}

qsizetype Document::PlainLength() const
{
    // Relies on there being at least one paragraph. Two paragraphs "ab" and "c" give 2 + 2 + 1 =
    // 5.
    qsizetype length = 2 * (qsizetype(paragraphs.size()) - 1);
    for (const Paragraph& p : paragraphs)
        for (const Run& run : p.runs)
            length += run.text.size();
    return length;
}

// Looks up the run's own number first and falls back to the document's default font. The name is
// empty when the table has neither.
QString Document::FontName(int font) const
{
    auto it = fonts.find(font == DefaultFont ? defaultFont : font);
    if (it == fonts.end() && font != DefaultFont)
        it = fonts.find(defaultFont);
    return it == fonts.end() ? QString() : it->second;
}

Document Read(QStringView text)
{
    Document doc;
    Builder builder{doc};
    ReadInto(text, builder);
    return doc;
}

Document ReadPlainText(QStringView text)
{
    Document doc;
    Builder builder{doc};
    ReadPlain(text, builder);
    return doc;
}

// Wraps ParseState, which is local to this source file, in a type that the header can declare.
struct ReaderState {
    ParseState state;
};

PieceReader::PieceReader() : state_(std::make_unique<ReaderState>()) {}
PieceReader::~PieceReader() = default;
// Copies the state itself, so the copy marks a place in the document from which reading can go on
// independently. There are no implicit moves, so state_ stays non-null.
PieceReader::PieceReader(const PieceReader& other) : state_(std::make_unique<ReaderState>(*other.state_)) {}

PieceReader& PieceReader::operator=(const PieceReader& other)
{
    *state_ = *other.state_;
    return *this;
}

bool PieceReader::operator==(const PieceReader& other) const
{
    return state_->state == other.state_->state;
}

void PieceReader::Read(QStringView piece, Document& into)
{
    Builder builder{into};
    Parser<Builder>(state_->state, builder).Feed(piece, false);
}

void PieceReader::Finish(Document& into)
{
    Builder builder{into};
    // An empty last piece completes a carried control word and turns a waiting lead byte into
    // U+FFFD.
    Parser<Builder>(state_->state, builder).Feed(QStringView(), true);
}

qsizetype PlainLength(QStringView text)
{
    Counter counter;
    ReadInto(text, counter);
    return counter.length;
}

// What the counter learnt of one piece: its length, and the parser's state around it.
struct PieceCounter::Memo {
    // Holding the string also keeps its buffer from being freed and its address from being reused
    // for other text.
    QString piece; // shares the caller's string, so its address stands for its content
    ParseState start;
    ParseState end;
    qsizetype length = 0;
};

PieceCounter::PieceCounter() = default;
PieceCounter::~PieceCounter() = default;

qsizetype PieceCounter::PlainLength(const QStringList& pieces)
{
    QString head;
    for (const QString& piece : pieces) {
        // The signature may be spread over several short pieces, so up to five characters are
        // gathered across them before deciding.
        head += QStringView(piece).first(std::min<qsizetype>(piece.size(), RtfSignatureLength - head.size()));
        if (head.size() >= RtfSignatureLength)
            break;
    }
    if (!IsRtf(head)) {
        memo_.clear();
        // A ParseState describes RTF only, so plain text is joined and measured whole; that also
        // keeps a CR LF split between two pieces one paragraph end.
        return Rtf::PlainLength(pieces.join(QString()));
    }

    std::vector<std::unique_ptr<Memo>> next;
    next.reserve(size_t(pieces.size()));
    const ParseState initial;
    const ParseState* at = &initial; // the state before the next piece
    qsizetype length = 0;
    size_t cursor = 0;
    for (const QString& piece : pieces) {
        if (piece.isEmpty())
            continue;
        // The same pieces come again in the same order, a few dropped or added between.
        std::unique_ptr<Memo>* seen = nullptr;
        // Say the last call had P, A, B, C and this one has P, B, C, D. B is found one place past
        // the cursor, C right after it, and only D is new. A memo outside the window is just not
        // reused; the length stays right.
        for (size_t j = cursor; j < memo_.size() && j < cursor + MemoLookahead; ++j) {
            if (memo_[j] && memo_[j]->piece.constData() == piece.constData() && memo_[j]->piece.size() == piece.size()) {
                seen = &memo_[j];
                cursor = j + 1;
                break;
            }
        }
        // The same text can read differently after another state, for instance inside a skipped
        // group, so the remembered length holds only if the piece starts exactly as it did then.
        if (seen && (*seen)->start == *at) {
            length += (*seen)->length;
            next.push_back(std::move(*seen));
        } else {
            // The parser advances end in place while start keeps the state before the piece, for
            // the comparison in a later call.
            auto memo = std::make_unique<Memo>(Memo{piece, *at, *at, 0});
            Counter counter;
            Parser<Counter>(memo->end, counter).Feed(piece, false);
            memo->length = counter.length;
            length += counter.length;
            next.push_back(std::move(memo));
        }
        // Points into a Memo on the heap, so it stays valid while the vector of pointers grows.
        at = &next.back()->end;
    }
    // Finishes on a copy: the stored end must stay unfinished, because in the next call another
    // piece may follow the last one.
    ParseState end = *at;
    Counter counter;
    Parser<Counter>(end, counter).Feed(QStringView(), true);
    memo_ = std::move(next);
    return length + counter.length;
}

std::optional<qsizetype> OpenPrologueLength(QStringView prologue)
{
    if (!IsRtf(prologue))
        return std::nullopt;
    ParseState state;
    Counter counter;
    // Fed as unfinished, so a prologue that stops right after a control word such as \fs20 leaves
    // it in the carry and is refused: body text beginning with a digit would change the number.
    Parser<Counter>(state, counter).Feed(prologue, false);
    const bool open = state.carry.isEmpty() && !state.done && state.overflow == 0 && state.pendingLead < 0 &&
                      state.skipCount == 0 && state.stack.back().destination == Destination::Body;
    return open ? std::optional<qsizetype>(counter.length) : std::nullopt;
}

namespace {

int Shown(char16_t c)
{
    return c != 0 && c != u'\r' && c != u'\n' ? 1 : 0;
}

// What a character past ASCII that AppendEscaped writes reads back as: a byte pair is what it
// decodes to (a pair with an ASCII trail byte that names nothing reads as two characters).
int ReadBackLength(char16_t c)
{
    // Follows the same decisions as Parser::Byte(). The result is 0, 1 or 2, so the caller can
    // store it plus one in a byte and keep 0 for unknown.
    uint8_t bytes[2];
    if (CodePage932::EncodeUnit(c, bytes) != 2)
        return Shown(c);
    const char16_t decoded = CodePage932::DecodePair(bytes[0], bytes[1]);
    if (decoded != Replacement || bytes[1] >= 0x80)
        return Shown(decoded);
    return 1 + Shown(CodePage932::DecodeSingle(bytes[1]));
}

} // namespace

// As the reader takes what AppendEscaped writes: an escaped character is itself, a byte pair is
// what it decodes to, and U+0000, CR and LF written plainly are passed over.
qsizetype EscapedPlainLength(QStringView text)
{
    // Each character past ASCII is encoded and decoded once, then looked up: a Japanese line is
    // mostly such characters, and every stored line is measured. Only the program's one thread
    // measures; the table's untouched pages cost no memory.
    static std::array<uint8_t, 0x10000> known{}; // 0 while unknown, else the length + 1
    qsizetype length = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            // An escaped backslash or brace reads back as one character, and the backslash before
            // it adds nothing to the length.
            length += c == u'\\' || c == u'{' || c == u'}' ? 1 : Shown(c);
            continue;
        }
        uint8_t& entry = known[c];
        if (entry == 0)
            entry = uint8_t(ReadBackLength(c) + 1);
        length += entry - 1;
    }
    return length;
}

void AppendEscaped(QString& out, QStringView text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Written plainly, these would begin a control word or open or close a group instead of
        // being text.
        if (c == u'\\' || c == u'{' || c == u'}') {
            out.append(u'\\');
            out.append(ch);
            continue;
        }
        uint8_t bytes[2];
        // The bytes are read only when the encoder reports two. No delimiter follows the pair,
        // since \'hh always takes exactly two digits.
        if (c >= 0x80 && CodePage932::EncodeUnit(c, bytes) == 2) {
            AppendHexByte(out, bytes[0]);
            AppendHexByte(out, bytes[1]);
        } else {
            out.append(ch);
        }
    }
}

QString Write(const Document& document, const QString& fontName, int halfPoints)
{
    // The font of runs that name none: the document's default when its table has it.
    std::map<int, QString> fonts = document.fonts;
    int fallback = document.defaultFont;
    // When the default is not in the table, the highest number plus one is free: fonts 0 and 2
    // with default 5 give fallback 3, and an empty table gives 0.
    if (!fonts.count(fallback)) {
        fallback = fonts.empty() ? 0 : fonts.rbegin()->first + 1;
        fonts.emplace(fallback, fontName);
    }
    const auto fontOf = [&](int font) { return fonts.count(font) ? font : fallback; };
    const auto sizeOf = [&](int hp) { return hp == DefaultSize ? halfPoints : hp; };

    // The distinct colours in order of first use. AutoColour stays out, so a search for it fails
    // further down and yields \cf0.
    std::vector<uint32_t> colours;
    for (const Paragraph& p : document.paragraphs)
        for (const Run& run : p.runs)
            if (run.colour != AutoColour && std::find(colours.begin(), colours.end(), run.colour) == colours.end())
                colours.push_back(run.colour);

    QString out;
    out.append(u"{\\rtf1\\ansi\\ansicpg932");
    AppendWord(out, u"deff", fallback);
    out.append(u"{\\fonttbl");
    for (const auto& [number, name] : fonts) {
        out.append(u'{');
        AppendWord(out, u"f", number);
        out.append(u"\\fnil\\fcharset128 ");
        QString escaped;
        AppendEscaped(escaped, name);
        // A plain semicolon would end the font's entry early. As \'3B it reaches the name through
        // Byte(), where it is an ordinary character.
        out.append(escaped.replace(QChar(u';'), QStringLiteral("\\'3B")));
        out.append(u";}");
    }
    out.append(u'}');
    if (!colours.empty()) {
        // The lone semicolon fills entry 0 with the automatic colour, so colours[0] is addressed
        // as \cf1.
        out.append(u"{\\colortbl ;");
        for (uint32_t c : colours) {
            AppendWord(out, u"red", int(c >> 16 & 0xFF));
            AppendWord(out, u"green", int(c >> 8 & 0xFF));
            AppendWord(out, u"blue", int(c & 0xFF));
            out.append(u';');
        }
        out.append(u'}');
    }
    // A line end after the last word, so that the text can be cut right after it.
    Format current{fallback, halfPoints, AutoColour, false};
    out.append(u"\r\n\\pard\\plain");
    AppendWord(out, u"f", current.font);
    AppendWord(out, u"fs", current.halfPoints);
    out.append(u"\r\n");
    for (size_t i = 0; i < document.paragraphs.size(); ++i) {
        // The line end delimits \par, so a run that begins with d does not turn it into \pard, and
        // the reader passes over it.
        if (i > 0)
            out.append(u"\\par\r\n");
        for (const Run& run : document.paragraphs[i].runs) {
            const Format wanted{fontOf(run.font), sizeOf(run.halfPoints), run.colour, run.bold};
            bool changed = false;
            if (wanted.font != current.font) {
                AppendWord(out, u"f", wanted.font);
                changed = true;
            }
            if (wanted.halfPoints != current.halfPoints) {
                AppendWord(out, u"fs", wanted.halfPoints);
                changed = true;
            }
            if (wanted.colour != current.colour) {
                const auto it = std::find(colours.begin(), colours.end(), wanted.colour);
                AppendWord(out, u"cf", it == colours.end() ? 0 : int(it - colours.begin()) + 1);
                changed = true;
            }
            if (wanted.bold != current.bold) {
                out.append(wanted.bold ? u"\\b" : u"\\b0");
                changed = true;
            }
            // One space ends the last word, or a run that begins with 5 would turn \fs20 into
            // \fs205. When nothing changed no word was written, and a space would show up as text.
            if (changed)
                out.append(u' ');
            current = wanted;
            AppendEscaped(out, run.text);
        }
    }
    // After an empty last paragraph, dropping six characters from the end leaves the CR that
    // delimits the preceding word, so that word is complete and the group still open.
    out.append(u"\r\n}\r\n");
    return out;
}

} // namespace Rtf
