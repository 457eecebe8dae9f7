// IRC formatting codes, web addresses and the user's nickname in a chat line, and the marks the view draws them with.
#include "view/LineMarkup.h"

#include "platform/RtfReader.h"

#include <array>
#include <optional>

namespace Markup {

namespace {

// The colour number in a line is the index here, so number 4 is 0xFF0000.
constexpr std::array<uint32_t, StandardColours> Palette = {
    0xFFFFFF, 0x000000, 0x00007F, 0x009300, 0xFF0000, 0x7F0000, 0x9C009C, 0xFC7F00,
    0xFFFF00, 0x00FC00, 0x009393, 0x00FFFF, 0x0000FC, 0xFF00FF, 0x7F7F7F, 0xD2D2D2,
};

bool IsCode(char16_t c)
{
    return c == Bold || c == Colour || c == Reset || c == Reverse || c == Italic || c == Underline;
}

// A position past the end counts as no digit, which lets callers look ahead without a check of
// their own.
bool IsDigit(QStringView text, qsizetype i)
{
    return i < text.size() && text[i] >= u'0' && text[i] <= u'9';
}

// Up to two digits at i; i moves past them.
int ReadNumber(QStringView text, qsizetype& i)
{
    // The caller has checked that a digit stands at i. "04" gives 4, "123" gives 12 and leaves the
    // 3 as text, and "16" gives NoColour although both its digits are consumed.
    int n = text[i++].unicode() - u'0';
    if (IsDigit(text, i))
        n = n * 10 + (text[i++].unicode() - u'0');
    return n < StandardColours ? n : NoColour;
}

bool IsAsciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Characters of an IRC nickname: a word boundary is anything else, Japanese included, so
// "taroさん" names taro.
bool IsNickChar(char16_t c)
{
    return IsAsciiAlnum(c) || QStringView(u"-_[]\\`^{}|").contains(QChar(c));
}

bool IsUrlChar(char16_t c)
{
    // Printable ASCII without the blank, so Japanese text directly after an address ends it.
    return c > 0x20 && c < 0x7F && c != u'<' && c != u'>' && c != u'"';
}

bool StartsWithScheme(QStringView text, qsizetype i, qsizetype& schemeLength)
{
    for (QStringView scheme : {QStringView(u"https://"), QStringView(u"http://")}) {
        if (text.sliced(i).startsWith(scheme, Qt::CaseInsensitive)) {
            schemeLength = scheme.size();
            return true;
        }
    }
    return false;
}

// A closing bracket ends the address unless the address opened it.
bool Unbalanced(QStringView url, char16_t closing)
{
    // After the scheme, "a/b_(c)" has one bracket of each sort and keeps its last one, while
    // "a/b)" has a closing one too many.
    const char16_t opening = closing == u')' ? u'(' : closing == u']' ? u'[' : u'{';
    return url.count(QChar(closing)) > url.count(QChar(opening));
}

} // namespace

uint32_t ColourRgb(int index)
{
    // The range test comes before the cast, so Markup::NoColour (-1) turns into the marks' own "no
    // colour" value.
    return index >= 0 && index < StandardColours ? Palette[size_t(index)] : LineMark::NoColour;
}

namespace {

// Calls onText(start, length, style) for each stretch of text between formatting codes.
template <typename OnText>
void WalkFormatting(QStringView text, OnText onText)
{
    Style style;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        if (!IsCode(c)) {
            ++i;
            continue;
        }
        if (i > run)
            onText(run, i - run, style);
        ++i;
        switch (c) {
        case Bold:
            style.bold = !style.bold;
            break;
        case Italic:
            style.italic = !style.italic;
            break;
        case Underline:
            style.underline = !style.underline;
            break;
        case Reverse:
            style.reverse = !style.reverse;
            break;
        case Reset:
            style = Style{};
            break;
        case Colour:
            // A lone colour code ends both colours; a comma without a digit after it is text.
            if (!IsDigit(text, i)) {
                style.foreground = style.background = NoColour;
                break;
            }
            style.foreground = ReadNumber(text, i);
            if (i < text.size() && text[i] == u',' && IsDigit(text, i + 1)) {
                ++i;
                style.background = ReadNumber(text, i);
            }
            break;
        }
        run = i;
    }
    if (text.size() > run)
        onText(run, text.size() - run, style);
}

bool HasCodes(QStringView text)
{
    for (const QChar c : text)
        if (IsCode(c.unicode()))
            return true;
    return false;
}

} // namespace

Formatted ParseFormatting(QStringView text)
{
    Formatted out;
    out.text.reserve(text.size());
    out.origin.reserve(size_t(text.size()));
    WalkFormatting(text, [&](qsizetype start, qsizetype length, const Style& style) {
        if (out.spans.empty() || out.spans.back().style != style)
            out.spans.push_back({out.text.size(), 0, style});
        out.text.append(text.sliced(start, length));
        for (qsizetype k = start; k < start + length; ++k)
            out.origin.push_back(k);
        out.spans.back().length += length;
    });
    return out;
}

QString StripFormatting(QStringView text)
{
    QString out;
    out.reserve(text.size());
    WalkFormatting(text, [&](qsizetype start, qsizetype length, const Style&) { out.append(text.sliced(start, length)); });
    return out;
}

std::vector<Range> FindLinks(QStringView text)
{
    std::vector<Range> links;
    for (qsizetype i = 0; i + 7 < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'h' && c != u'H')
            continue;
        qsizetype schemeLength = 0;
        // A letter or digit directly before the scheme makes it part of a longer word, which is no
        // link.
        if ((i > 0 && IsAsciiAlnum(text[i - 1].unicode())) || !StartsWithScheme(text, i, schemeLength))
            continue;
        qsizetype end = i + schemeLength;
        while (end < text.size() && IsUrlChar(text[end].unicode()))
            ++end;
        // Strips from the end one character at a time, and the brackets are counted again on the
        // shortened address: "a/b)." after the scheme loses the full stop, then the bracket. The
        // scheme itself is not touched.
        while (end > i + schemeLength) {
            const char16_t last = text[end - 1].unicode();
            const bool ends = QStringView(u".,;:!?'").contains(QChar(last)) ||
                              ((last == u')' || last == u']' || last == u'}') &&
                               Unbalanced(text.sliced(i, end - i), last));
            if (!ends)
                break;
            --end;
        }
        if (end == i + schemeLength) {
            // Nothing was left after the scheme. The loop's own increment then resumes the search
            // at end, as it does after a link.
            i = end - 1;
            continue;
        }
        links.push_back({i, end - i});
        i = end - 1;
    }
    return links;
}

namespace {

// The few characters above ASCII that fold to an ASCII letter (the Kelvin sign to k, the long s to s),
// each with its folded form, so that a search for an ASCII nickname folds ASCII text alone.
const std::vector<std::pair<char16_t, char16_t>>& FoldingToAscii()
{
    static const std::vector<std::pair<char16_t, char16_t>> table = [] {
        std::vector<std::pair<char16_t, char16_t>> found;
        for (char32_t c = 0x80; c <= 0xFFFF; ++c)
            if (const char32_t folded = QChar::toCaseFolded(c); folded < 0x80)
                found.emplace_back(char16_t(c), char16_t(folded));
        return found;
    }();
    return table;
}

char16_t FoldedAscii(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    for (const auto& [from, to] : FoldingToAscii())
        if (c == from)
            return to;
    return c;
}

bool IsAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Where nick stands, letter case ignored as QStringView::indexOf ignores it, from at on; -1 when nowhere.
// An ASCII nickname (nearly all are) is compared without folding every character of the line.
qsizetype IndexOfNick(QStringView text, QStringView nick, qsizetype at, bool asciiNick)
{
    if (!asciiNick)
        return text.indexOf(nick, at, Qt::CaseInsensitive);
    const char16_t first = FoldedAscii(nick[0].unicode());
    for (qsizetype last = text.size() - nick.size(); at <= last; ++at) {
        if (FoldedAscii(text[at].unicode()) != first)
            continue;
        qsizetype k = 1;
        while (k < nick.size() && FoldedAscii(text[at + k].unicode()) == FoldedAscii(nick[k].unicode()))
            ++k;
        if (k == nick.size())
            return at;
    }
    return -1;
}

// Calls found(range) for each place where nick stands as a word, until it returns false.
template <typename Found>
void ForEachNick(QStringView text, QStringView nick, Found found)
{
    if (nick.isEmpty())
        return;
    const bool asciiNick = IsAscii(nick);
    for (qsizetype at = IndexOfNick(text, nick, 0, asciiNick); at >= 0; at = IndexOfNick(text, nick, at + 1, asciiNick)) {
        const qsizetype end = at + nick.size();
        if ((at > 0 && IsNickChar(text[at - 1].unicode())) || (end < text.size() && IsNickChar(text[end].unicode())))
            continue;
        if (!found(Range{at, nick.size()}))
            return;
    }
}

} // namespace

std::vector<Range> FindNick(QStringView text, QStringView nick)
{
    std::vector<Range> found;
    ForEachNick(text, nick, [&](const Range& r) {
        found.push_back(r);
        return true;
    });
    return found;
}

bool MentionsNick(QStringView text, QStringView nick)
{
    bool found = false;
    const auto stop = [&](const Range&) {
        found = true;
        return false;
    };
    // Codes can stand inside the nickname ("ta\x02ro"), so a line that holds any is searched as drawn.
    if (HasCodes(text))
        ForEachNick(StripFormatting(text), nick, stop);
    else
        ForEachNick(text, nick, stop);
    return found;
}

namespace {

// What one character of the line is drawn as.
struct Look {
    Style style;
    bool hidden = false;
    bool mention = false;
    bool nick = false;
    // Index into MarkLine's list of addresses, -1 for none. Two addresses have different numbers,
    // so their characters do not merge into one mark.
    int link = -1;

    bool operator==(const Look&) const = default;
};

// Walks a line as the RTF reader reads it back: a CR opens a paragraph, an LF and U+0000 are
// not read, and a few code page 932 pairs read as two characters.
class ReadPosition {
public:
    // How many characters c reads back as; false for a paragraph break.
    std::optional<qsizetype> Step(QChar c)
    {
        if (c == u'\r') {
            ++paragraph;
            offset = 0;
            return std::nullopt;
        }
        // The offset is left to the caller, because MarkLine needs the position before the
        // character as a mark's start.
        const qsizetype n = c.unicode() < 0x80 ? (c.unicode() == 0 || c == u'\n' ? 0 : 1)
                                               : Rtf::EscapedPlainLength(QStringView(&c, 1));
        return n;
    }

    int paragraph = 0;
    qsizetype offset = 0;
};

bool MayHoldMarkup(QStringView text, const Switches& switches)
{
    // Spares MarkLine its allocations for a text that cannot yield a mark. With links or mentions
    // on, one character from U+0020 up is enough to go on.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((switches.formatting && IsCode(u)) || ((switches.links || switches.mentions) && u >= 0x20))
            return true;
    }
    return false;
}

} // namespace

LineMarks MarkLine(QStringView lead, QStringView text, QStringView ownNick, const Switches& switches)
{
    LineMarks marks;
    if (!switches.Any() || !MayHoldMarkup(text, switches))
        return marks;

    Formatted drawn;
    if (switches.formatting) {
        drawn = ParseFormatting(text);
    } else {
        drawn.text = text.toString();
        drawn.origin.resize(size_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i)
            drawn.origin[size_t(i)] = i;
        drawn.spans.push_back({0, text.size(), Style{}});
    }

    std::vector<Look> looks(size_t(text.size()));
    bool any = false;
    if (switches.formatting) {
        for (Look& look : looks)
            look.hidden = true;
        for (const qsizetype origin : drawn.origin)
            looks[size_t(origin)].hidden = false;
        for (const Span& span : drawn.spans)
            for (qsizetype k = span.start; k < span.start + span.length; ++k)
                looks[size_t(drawn.origin[size_t(k)])].style = span.style;
        any = drawn.text.size() != text.size() || drawn.spans.size() > 1 ||
              (!drawn.spans.empty() && drawn.spans[0].style != Style{});
    }
    std::vector<QString> links;
    if (switches.links) {
        for (const Range& r : FindLinks(drawn.text)) {
            for (qsizetype k = r.start; k < r.start + r.length; ++k)
                looks[size_t(drawn.origin[size_t(k)])].link = int(links.size());
            links.push_back(drawn.text.sliced(r.start, r.length));
        }
        any = any || !links.empty();
    }
    if (switches.mentions && !ownNick.isEmpty()) {
        const std::vector<Range> names = FindNick(drawn.text, ownNick);
        if (!names.empty()) {
            any = true;
            for (const qsizetype origin : drawn.origin)
                looks[size_t(origin)].mention = true;
            for (const Range& r : names)
                for (qsizetype k = r.start; k < r.start + r.length; ++k)
                    looks[size_t(drawn.origin[size_t(k)])].nick = true;
        }
    }
    if (!any)
        return marks;

    ReadPosition at;
    for (const QChar c : lead)
        if (const auto n = at.Step(c))
            at.offset += *n;
    const Look* open = nullptr; // the look of the mark last opened, while it may grow
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto n = at.Step(text[i]);
        if (!n) {
            open = nullptr;
            continue;
        }
        if (*n == 0)
            continue;
        const Look& look = looks[size_t(i)];
        if (look == Look{}) {
            open = nullptr;
        } else if (open && *open == look && marks.back().paragraph == at.paragraph &&
                   marks.back().start + marks.back().length == at.offset) {
            marks.back().length += *n;
        } else {
            LineMark mark;
            mark.paragraph = at.paragraph;
            mark.start = at.offset;
            mark.length = *n;
            mark.hidden = look.hidden;
            mark.bold = look.style.bold || look.nick;
            mark.italic = look.style.italic;
            mark.underline = look.style.underline;
            mark.reverse = look.style.reverse;
            mark.mention = look.mention;
            mark.foreground = ColourRgb(look.style.foreground);
            mark.background = ColourRgb(look.style.background);
            if (look.link >= 0)
                mark.link = links[size_t(look.link)];
            marks.push_back(std::move(mark));
            open = &look;
        }
        at.offset += *n;
    }
    return marks;
}

} // namespace Markup
