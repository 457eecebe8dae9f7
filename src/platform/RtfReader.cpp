// A small RTF reader for the words the chat log writes (and the common ones around them), and its writer.
#include "platform/RtfReader.h"

#include "platform/CodePage932.h"

#include <QByteArray>
#include <algorithm>
#include <array>

namespace Rtf {
namespace {

constexpr int MaxDepth = 512;             // deeper groups share their parent's state
constexpr int MaxParameter = 1'000'000'000;
constexpr int MaxHalfPoints = 3276;       // 1638 points
constexpr int MaxUnicodeSkip = 16;

struct Format {
    int font = DefaultFont;
    int halfPoints = DefaultSize;
    uint32_t colour = AutoColour;
    bool bold = false;
};

enum class Destination { Body, FontTable, ColourTable, Skip };

struct GroupState {
    Format format;
    Destination destination = Destination::Body;
    int unicodeSkip = 1;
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

// One pass over an RTF text; the sink receives the body text, the paragraph ends and the tables.
template <class Sink>
class Parser {
public:
    Parser(QStringView text, Sink& sink) : s_(text), sink_(sink) {}

    void Run()
    {
        const qsizetype n = s_.size();
        while (i_ < n && !done_) {
            const char16_t c = s_[i_].unicode();
            switch (c) {
            case u'{':
                ++i_;
                Flush();
                skipCount_ = 0;
                Push();
                break;
            case u'}':
                ++i_;
                Flush();
                skipCount_ = 0;
                Pop();
                break;
            case u'\\':
                ControlWord();
                break;
            case u'\r':
            case u'\n':
            case u'\0':
                ++i_;
                break;
            default:
                PlainText();
                break;
            }
        }
        Flush();
        if (state().destination == Destination::FontTable)
            CommitFont();
    }

private:
    GroupState& state() { return stack_.back(); }

    void Push()
    {
        if (int(stack_.size()) >= MaxDepth) {
            ++overflow_;
            return;
        }
        stack_.push_back(stack_.back());
    }

    void Pop()
    {
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (state().destination == Destination::FontTable)
            CommitFont();
        if (stack_.size() > 1)
            stack_.pop_back();
        done_ = stack_.size() == 1; // the document's own group has closed
    }

    bool Skipping()
    {
        if (skipCount_ == 0)
            return false;
        --skipCount_;
        return true;
    }

    void PlainText()
    {
        const qsizetype n = s_.size();
        const Destination dest = state().destination;
        if (dest != Destination::Body || skipCount_ > 0) {
            const char16_t c = s_[i_++].unicode();
            if (Skipping())
                return;
            Flush();
            if (dest == Destination::FontTable) {
                if (c == u';')
                    CommitFont();
                else
                    fontName_.append(QChar(c));
            } else if (dest == Destination::ColourTable && c == u';') {
                CommitColour();
            }
            return;
        }
        qsizetype j = i_;
        while (j < n) {
            const char16_t c = s_[j].unicode();
            if (c == u'\\' || c == u'{' || c == u'}' || c == u'\r' || c == u'\n' || c == u'\0')
                break;
            ++j;
        }
        Flush();
        sink_.Text(s_.sliced(i_, j - i_), state().format);
        i_ = j;
    }

    // Text that control words and symbols produce.
    void Emit(QStringView text)
    {
        if (Skipping())
            return;
        Flush();
        switch (state().destination) {
        case Destination::Body:
            sink_.Text(text, state().format);
            break;
        case Destination::FontTable:
            fontName_.append(text);
            break;
        default:
            break;
        }
    }

    // A run of \'hh bytes is decoded as code page 932 text when it ends.
    void Flush()
    {
        if (bytes_.isEmpty())
            return;
        const QString text = CodePage932::ToUnicode(bytes_);
        bytes_.clear();
        if (state().destination == Destination::Body)
            sink_.Text(text, state().format);
        else if (state().destination == Destination::FontTable)
            fontName_.append(text);
    }

    void ControlWord()
    {
        const qsizetype n = s_.size();
        ++i_; // the backslash
        if (i_ >= n)
            return;
        const char16_t c = s_[i_].unicode();
        if (!IsLetter(c)) {
            ++i_;
            ControlSymbol(c);
            return;
        }
        const qsizetype start = i_;
        while (i_ < n && IsLetter(s_[i_].unicode()))
            ++i_;
        const QStringView word = s_.sliced(start, i_ - start);
        bool hasParameter = false;
        bool negative = false;
        int64_t value = 0;
        if (i_ < n && s_[i_] == u'-' && i_ + 1 < n && IsDigit(s_[i_ + 1].unicode())) {
            negative = true;
            ++i_;
        }
        while (i_ < n && IsDigit(s_[i_].unicode())) {
            hasParameter = true;
            value = std::min<int64_t>(value * 10 + (s_[i_].unicode() - u'0'), MaxParameter);
            ++i_;
        }
        if (i_ < n && s_[i_] == u' ')
            ++i_; // the delimiter belongs to the word
        if (Skipping())
            return;
        Word(word, hasParameter, int(negative ? -value : value));
    }

    void ControlSymbol(char16_t c)
    {
        if (c == u'\'') {
            const qsizetype n = s_.size();
            const int hi = i_ < n ? HexValue(s_[i_].unicode()) : -1;
            const int lo = i_ + 1 < n ? HexValue(s_[i_ + 1].unicode()) : -1;
            if (hi < 0 || lo < 0)
                return;
            i_ += 2;
            if (Skipping())
                return;
            bytes_.append(char(hi << 4 | lo));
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
            Paragraph();
            break;
        case u'*':
            Flush();
            state().destination = Destination::Skip;
            break;
        default:
            Skipping();
            break;
        }
    }

    void Paragraph()
    {
        if (Skipping())
            return;
        Flush();
        if (state().destination == Destination::Body)
            sink_.Paragraph();
    }

    void Word(QStringView word, bool hasParameter, int value)
    {
        Flush();
        GroupState& st = state();
        Format& f = st.format;
        if (word == u"par") {
            if (st.destination == Destination::Body)
                sink_.Paragraph();
        } else if (word == u"cf") {
            f.colour = hasParameter && value >= 0 && size_t(value) < colours_.size() ? colours_[size_t(value)] : AutoColour;
        } else if (word == u"b") {
            f.bold = !hasParameter || value != 0;
        } else if (word == u"f") {
            if (st.destination == Destination::FontTable) {
                CommitFont();
                fontNumber_ = value;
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
            colour_ = (colour_ == AutoColour ? 0 : colour_) & ~(0xFFu << shift);
            colour_ |= uint32_t(std::clamp(value, 0, 255)) << shift;
        } else if (word == u"line") {
            Emit(u"\u2028");
        } else if (word == u"tab") {
            Emit(u"\t");
        } else if (word == u"u") {
            const char16_t unit = char16_t(value < 0 ? value + 0x10000 : value);
            if (unit != 0)
                Emit(QStringView(&unit, 1));
            skipCount_ = st.unicodeSkip;
        } else if (word == u"uc") {
            st.unicodeSkip = std::clamp(value, 0, MaxUnicodeSkip);
        } else if (word == u"fonttbl") {
            st.destination = Destination::FontTable;
        } else if (word == u"colortbl") {
            st.destination = Destination::ColourTable;
            colour_ = AutoColour;
        } else if (IsSkippedDestination(word)) {
            st.destination = Destination::Skip;
        }
    }

    void CommitFont()
    {
        const QString name = fontName_.trimmed();
        fontName_.clear();
        if (!name.isEmpty())
            sink_.Font(fontNumber_, name);
    }

    void CommitColour()
    {
        colours_.push_back(colour_);
        colour_ = AutoColour;
    }

    QStringView s_;
    Sink& sink_;
    qsizetype i_ = 0;
    bool done_ = false;
    std::vector<GroupState> stack_{GroupState{}};
    int overflow_ = 0;
    int skipCount_ = 0;
    QByteArray bytes_;
    std::vector<uint32_t> colours_;
    uint32_t colour_ = AutoColour;
    int fontNumber_ = 0;
    QString fontName_;
};

struct Builder {
    Document doc;

    void Text(QStringView text, const Format& f)
    {
        if (text.isEmpty())
            return;
        std::vector<Rtf::Run>& runs = doc.paragraphs.back().runs;
        if (!runs.empty()) {
            Rtf::Run& last = runs.back();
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

struct Counter {
    qsizetype length = 0;

    void Text(QStringView text, const Format&) { length += text.size(); }
    void Paragraph() { length += 2; }
    void Font(int, const QString&) {}
    void DefaultFont(int) {}
};

bool IsRtf(QStringView text) { return text.startsWith(u"{\\rtf"); }

// Plain text: CR LF, CR and LF end paragraphs.
template <class Sink>
void ReadPlain(QStringView text, Sink& sink)
{
    const Format plain;
    const qsizetype n = text.size();
    qsizetype start = 0;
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
    if (IsRtf(text))
        Parser<Sink>(text, sink).Run();
    else
        ReadPlain(text, sink);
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
    qsizetype length = 2 * (qsizetype(paragraphs.size()) - 1);
    for (const Paragraph& p : paragraphs)
        for (const Run& run : p.runs)
            length += run.text.size();
    return length;
}

QString Document::FontName(int font) const
{
    auto it = fonts.find(font == DefaultFont ? defaultFont : font);
    if (it == fonts.end() && font != DefaultFont)
        it = fonts.find(defaultFont);
    return it == fonts.end() ? QString() : it->second;
}

Document Read(QStringView text)
{
    Builder builder;
    ReadInto(text, builder);
    return std::move(builder.doc);
}

Document ReadPlainText(QStringView text)
{
    Builder builder;
    ReadPlain(text, builder);
    return std::move(builder.doc);
}

qsizetype PlainLength(QStringView text)
{
    Counter counter;
    ReadInto(text, counter);
    return counter.length;
}

void AppendEscaped(QString& out, QStringView text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out.append(u'\\');
            out.append(ch);
            continue;
        }
        uint8_t bytes[2];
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
    if (!fonts.count(fallback)) {
        fallback = fonts.empty() ? 0 : fonts.rbegin()->first + 1;
        fonts.emplace(fallback, fontName);
    }
    const auto fontOf = [&](int font) { return fonts.count(font) ? font : fallback; };
    const auto sizeOf = [&](int hp) { return hp == DefaultSize ? halfPoints : hp; };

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
        out.append(escaped.replace(QChar(u';'), QStringLiteral("\\'3B")));
        out.append(u";}");
    }
    out.append(u'}');
    if (!colours.empty()) {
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
            if (changed)
                out.append(u' ');
            current = wanted;
            AppendEscaped(out, run.text);
        }
    }
    out.append(u"\r\n}\r\n");
    return out;
}

} // namespace Rtf
