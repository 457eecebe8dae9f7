// Formatting codes, addresses and nicknames in chat lines, and the marks that the view draws from them.
#include "view/LineMarkup.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

using namespace Markup;

// Checks how chat lines are taken apart and dressed for the view: addresses and nicknames are
// found, formatting codes removed with their styles kept, and everything combined into marks
// placed by paragraph and offset. The simpler functions are tested first, and MarkLine, whose
// marks show the results of all of them together, comes last. Most tests walk a table of cases and
// name the failing one by its text or title. PrintTo gives a failed comparison readable marks,
// with flags that are off left out and colours in hex.
void PrintTo(const LineMark& m, std::ostream* os)
{
    *os << "{" << m.paragraph << "," << m.start << "+" << m.length << (m.hidden ? " hidden" : "")
        << (m.bold ? " bold" : "") << (m.italic ? " italic" : "") << (m.underline ? " underline" : "")
        << (m.reverse ? " reverse" : "") << (m.mention ? " mention" : "") << " fg=" << std::hex << m.foreground
        << " bg=" << m.background << std::dec << " link=" << m.link.toStdString() << "}";
}

namespace {

// Turns the ranges back into the text they cover, so a wrong start or length shows up as a wrong
// address in the failure message. The order of the ranges is kept and thus tested too.
QStringList Links(const QString& text)
{
    QStringList out;
    for (const Range& r : FindLinks(text))
        out << text.sliced(r.start, r.length);
    return out;
}

// Gives the tables a short way to write a style. Flags come in the order bold, italic, underline,
// reverse, and a colour left out means NoColour, so Styled(false, false, false, false, 4) is
// coloured text on the default background.
Style Styled(bool bold, bool italic, bool underline, bool reverse, int foreground = NoColour,
             int background = NoColour)
{
    return Style{bold, italic, underline, reverse, foreground, background};
}

// The style of text that no code applies to, and also the state expected again after a reset code.
const Style Plain{};

// What the log shows in front of a line's text: the time and the sender field.
const QString Lead = QStringLiteral("09:05:03|alice    |");
// The length of Lead: 8 for the time, 1 for the bar, 9 for the padded name and 1 for the second
// bar. Changing Lead means changing this number, since the marks expected below are counted from
// it.
constexpr qsizetype TextStart = 19;

} // namespace

TEST(FindLinks, FindsAddressesWithoutTheChatAroundThem)
{
    struct Case {
        QString text;
        QStringList links;
    };
    // Punctuation and brackets around an address stay out, but a bracket opened inside it keeps
    // its partner, as in Foo_(bar). Japanese letters and punctuation end an address, and one may
    // start directly after them, whereas a Latin letter in front prevents a match. A closing NUL
    // is not part of the address. A scheme with nothing usable behind it gives no link.
    const std::vector<Case> cases = {
        {"see https://example.com/a.", {"https://example.com/a"}},
        {"http://a.example/x, and https://b.example/y!", {"http://a.example/x", "https://b.example/y"}},
        {"https://a.example/1 https://a.example/2", {"https://a.example/1", "https://a.example/2"}},
        {"(see https://example.com/x)", {"https://example.com/x"}},
        {"https://en.example.org/wiki/Foo_(bar)", {"https://en.example.org/wiki/Foo_(bar)"}},
        {"[https://example.com/y]", {"https://example.com/y"}},
        {"<https://example.com/z>", {"https://example.com/z"}},
        {"\"https://example.com/q\"", {"https://example.com/q"}},
        {"https://example.com/?q=1&r=2;", {"https://example.com/?q=1&r=2"}},
        {QString::fromUtf8("ここ https://example.jp/a。"), {"https://example.jp/a"}},
        {QString::fromUtf8("（https://example.jp/b）を見て"), {"https://example.jp/b"}},
        {QString::fromUtf8("「https://example.jp/c」、"), {"https://example.jp/c"}},
        {QString::fromUtf8("https://example.jp/dを見て"), {"https://example.jp/d"}},
        {QString::fromUtf8("見てhttps://example.jp/e"), {"https://example.jp/e"}},
        {"HTTPS://EXAMPLE.COM/F", {"HTTPS://EXAMPLE.COM/F"}},
        {"http://x", {"http://x"}},
        {QString("https://example.com/g") + QChar(0), {"https://example.com/g"}},
        {"xhttp://example.com", {}},
        {"https:// and http://.", {}},
        {"ftp://example.com www.example.com", {}},
        {"http:/example.com", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Links(c.text), c.links) << c.text.toStdString();
}

TEST(ParseFormatting, TakesOutTheCodesAndKeepsTheirStyles)
{
    struct Case {
        const char* name;
        QString text;
        QString drawn;
        std::vector<Span> spans;
    };
    // The literals are split after a code because a hex escape takes in as many hex digits as
    // follow: "\x02bold" in one piece would read the b as part of the number. A colour number has
    // at most two digits, so code 3 followed by 123 selects colour 12 and leaves the 3 as text.
    // Neighbouring stretches of equal style are expected as one span, as with 99,16 and then 42,
    // which both give the default.
    const std::vector<Case> cases = {
        {"bold on and off", "\x02" "bold\x02 plain", "bold plain",
         {{0, 4, Styled(true, false, false, false)}, {4, 6, Plain}}},
        {"italic, underline, reverse", "\x1d" "a\x1f" "b\x16" "c", "abc",
         {{0, 1, Styled(false, true, false, false)}, {1, 1, Styled(false, true, true, false)},
          {2, 1, Styled(false, true, true, true)}}},
        {"reset ends everything", "\x02\x1d\x1f\x16\x03" "4,2x\x0fy", "xy",
         {{0, 1, Styled(true, true, true, true, 4, 2)}, {1, 1, Plain}}},
        {"foreground", "\x03" "04red", "red", {{0, 3, Styled(false, false, false, false, 4)}}},
        {"one digit", "\x03" "4red", "red", {{0, 3, Styled(false, false, false, false, 4)}}},
        {"foreground and background", "\x03" "04,12x", "x", {{0, 1, Styled(false, false, false, false, 4, 12)}}},
        {"a third digit is text", "\x03" "123", "3", {{0, 1, Styled(false, false, false, false, 12)}}},
        {"a comma without a digit is text", "\x03" "04,y", ",y", {{0, 2, Styled(false, false, false, false, 4)}}},
        {"a new foreground keeps the background", "\x03" "04,02a\x03" "05b", "ab",
         {{0, 1, Styled(false, false, false, false, 4, 2)}, {1, 1, Styled(false, false, false, false, 5, 2)}}},
        {"a lone colour code ends both colours", "\x03" "04,02a\x03" "b", "ab",
         {{0, 1, Styled(false, false, false, false, 4, 2)}, {1, 1, Plain}}},
        {"99 and numbers past the 16 colours are the default", "\x03" "99,16x\x03" "42y", "xy", {{0, 2, Plain}}},
        {"a code at the end", "end\x02", "end", {{0, 3, Plain}}},
        {"a lone colour code at the end", "end\x03", "end", {{0, 3, Plain}}},
        {"nothing but codes", "\x03\x02\x0f", "", {}},
        {"no codes", QString::fromUtf8("日本語"), QString::fromUtf8("日本語"), {{0, 3, Plain}}},
    };
    for (const Case& c : cases) {
        const Formatted f = ParseFormatting(c.text);
        EXPECT_EQ(f.text, c.drawn) << c.name;
        EXPECT_EQ(f.spans, c.spans) << c.name;
        // Has to stop the test on a mismatch, because the loop below uses the drawn text's length
        // to index origin.
        ASSERT_EQ(f.origin.size(), size_t(f.text.size())) << c.name;
        // Each drawn character must lead back to the same character in the source. In the first
        // case the drawn b at 0 comes from 1, behind the code, and the blank at 4 comes from 6,
        // behind both codes.
        for (qsizetype i = 0; i < f.text.size(); ++i)
            EXPECT_EQ(c.text[f.origin[size_t(i)]], f.text[i]) << c.name;
    }
}

TEST(ColourRgb, GivesTheSixteenStandardColours)
{
    EXPECT_EQ(ColourRgb(0), 0xFFFFFFu);
    EXPECT_EQ(ColourRgb(1), 0x000000u);
    EXPECT_EQ(ColourRgb(4), 0xFF0000u);
    EXPECT_EQ(ColourRgb(12), 0x0000FCu);
    EXPECT_EQ(ColourRgb(15), 0xD2D2D2u);
    // The first number past the palette and the absent colour both give the mark's own "no colour"
    // value, which keeps them distinct from black, whose value is 0.
    EXPECT_EQ(ColourRgb(16), LineMark::NoColour);
    EXPECT_EQ(ColourRgb(NoColour), LineMark::NoColour);
}

TEST(MentionsNick, FindsTheNicknameAsAWordInAnyCase)
{
    struct Case {
        QString text;
        bool mention;
    };
    // Latin letters, digits, underscore, hyphen and square brackets next to the name make it part
    // of a longer word. Japanese letters do not, so a name with a Japanese suffix attached still
    // counts. Formatting codes with their digits and a closing NUL do not hide the name either.
    const std::vector<Case> cases = {
        {"taro: hello", true},
        {"hello taro", true},
        {"TARO, look", true},
        {"@Taro.", true},
        {QString::fromUtf8("taroさん、こんにちは"), true},
        {QString::fromUtf8("こんにちは、taro。"), true},
        {"hi \x02taro\x02!", true},
        {"\x03" "04taro", true},
        {QString("taro") + QChar(0), true},
        {"taro123 is someone else", false},
        {"mytaro", false},
        {"taro_ and taro-san", false},
        {"[taro]", false},
        {"tar o", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MentionsNick(c.text, u"taro"), c.mention) << c.text.toStdString();
    // An empty nickname would otherwise match at any position, and so mark each line as a mention
    // when no name is set.
    EXPECT_FALSE(MentionsNick(u"taro", u""));

    // Codes inside the name, letters that fold to ASCII (the Kelvin sign, the long s), a name that is not ASCII.
    struct NickCase {
        QString text;
        QString nick;
        bool mention;
    };
    // These cases vary the nickname as well as the text. A Japanese name may be followed by more
    // Japanese but not by a Latin letter, case is ignored beyond ASCII too, and a text shorter
    // than the name is simply no match.
    const std::vector<NickCase> nicks = {
        {"hi ta\x02ro", "taro", true},
        {"hi ta\x03" "04ro", "taro", true},
        {QString::fromUtf8("\u212Aen: hi"), "ken", true},
        {QString::fromUtf8("\u017Fora"), "Sora", true},
        {"ken", "KEN", true},
        {"k", "k", true},
        {"kenken", "ken", false},
        {QString::fromUtf8("太郎さん、こんにちは"), QString::fromUtf8("太郎"), true},
        {QString::fromUtf8("hi 太郎"), QString::fromUtf8("太郎"), true},
        {QString::fromUtf8("hi ÉMILE"), QString::fromUtf8("émile"), true},
        {QString::fromUtf8("太郎x"), QString::fromUtf8("太郎"), false},
        {"ta", "taro", false},
    };
    for (const NickCase& c : nicks)
        EXPECT_EQ(MentionsNick(c.text, c.nick), c.mention) << c.text.toStdString() << " / " << c.nick.toStdString();
}

TEST(FindNick, GivesEveryPlaceWhereTheNameStandsAsAWord)
{
    // The taro inside mytaro, at 14, is passed over because a letter stands before it. The other
    // three are given in text order, each with a length of 4.
    EXPECT_EQ(FindNick(u"Taro, taro! mytaro TARO", u"taro"), (std::vector<Range>{{0, 4}, {6, 4}, {19, 4}}));
    // Neither half of tarotaro stands alone, as each touches a letter of the other. The search
    // must go on after these failures to reach the free name at 9.
    EXPECT_EQ(FindNick(u"tarotaro taro", u"taro"), (std::vector<Range>{{9, 4}}));
    EXPECT_TRUE(FindNick(u"taro", u"").empty());
}

TEST(StripFormatting, LeavesTheTextAsDrawn)
{
    // The comma after 04,12 belongs to the colour code and goes with it, while the one in 04,x has
    // no digit behind it and stays as text.
    EXPECT_EQ(StripFormatting(u"\x02" "bold\x02 \x03" "04,12red\x03 \x03" "04,x\x0f" "end\x1f"), "bold red ,xend");
    EXPECT_EQ(StripFormatting(u"日本語"), QString::fromUtf8("日本語"));
    EXPECT_EQ(StripFormatting(u"\x03\x02"), "");
}

TEST(MarkLine, PlacesMarksWhereTheReaderReadsTheText)
{
    struct Case {
        const char* name;
        QString lead;
        QString text;
        QString ownNick;
        LineMarks marks;
    };
    // The expected length is that of the address itself, so these cases also require the link
    // target to be exactly the text that is marked.
    const auto link = [](int paragraph, qsizetype start, const QString& url) {
        LineMark m;
        m.paragraph = paragraph;
        m.start = start;
        m.length = url.size();
        m.link = url;
        return m;
    };
    // Builds a mark in the first paragraph, leaving everything but its position at the defaults.
    // The callable passed as set then switches on what the case expects, so an extra flag in the
    // result fails the comparison.
    const auto mark = [](qsizetype start, qsizetype length, auto set) {
        LineMark m;
        m.start = start;
        m.length = length;
        set(m);
        return m;
    };
    const auto hidden = [&](qsizetype start) { return mark(start, 1, [](LineMark& m) { m.hidden = true; }); };
    // Offsets count UTF-16 units from the start of a paragraph, so あ and a blank move a link by 2,
    // to 21. CR LF is one paragraph break, and a CR in the sender field is a break as well: the
    // text then starts at 8, after "b", six blanks and the bar. In the second case the lead and
    // the text would form an address if they were searched as one string. The default switches
    // must have all three dressings on for these marks to appear.
    const std::vector<Case> cases = {
        {"a link after the sender field", Lead, QString("https://a.example/ ok") + QChar(0), {},
         {link(0, TextStart, "https://a.example/")}},
        {"a sender field that looks like an address is never one", "09:05:03|http://ab|", "c.example/", {}, {}},
        {"two-byte characters read as one", Lead, QString::fromUtf8("あ https://a.example/。"), {},
         {link(0, TextStart + 2, "https://a.example/")}},
        {"a sender with a CR moves the text to a paragraph of its own", "09:05:03|a\rb      |", "http://x", {},
         {link(1, 8, "http://x")}},
        {"a link on the text's second paragraph", Lead, "see\r\nhttp://b.example/x", {},
         {link(1, 0, "http://b.example/x")}},
        {"codes are hidden, the text between them bold", Lead, "\x02hi\x02 you", {},
         {hidden(TextStart), mark(TextStart + 1, 2, [](LineMark& m) { m.bold = true; }), hidden(TextStart + 3)}},
        {"colours by the palette, a link keeps its formatting", Lead, "\x03" "04,01http://r.example", {},
         {mark(TextStart, 6, [](LineMark& m) { m.hidden = true; }),
          mark(TextStart + 6, 16, [](LineMark& m) {
              // Palette numbers 4 and 1 arrive here as RGB values. The link and the colours share
              // one mark of 16 characters, placed after the 6 hidden ones of the colour code.
              m.foreground = 0xFF0000;
              m.background = 0;
              m.link = "http://r.example";
          })}},
        {"a mention marks the text and puts the nickname in bold", Lead, "hi TARO", "taro",
         {mark(TextStart, 3, [](LineMark& m) { m.mention = true; }),
          mark(TextStart + 3, 4, [](LineMark& m) { m.mention = m.bold = true; })}},
        {"part of a word is no mention", Lead, "hi taros", "taro", {}},
        {"plain text has no marks", Lead, QString::fromUtf8("こんにちは") + QChar(0), "taro", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkLine(c.lead, c.text, c.ownNick, Switches{}), c.marks) << c.name;
}

TEST(MarkLine, EachDressingHasItsOwnSwitch)
{
    // Holds one occasion for each dressing: codes to hide, a nickname to mention and an address to
    // link.
    const QString text = QStringLiteral("\x02taro\x02 http://a.example");
    // Reduces the marks to whether each kind occurs at all, in the same order as the switches, so
    // an expected result can be read against the switches that produced it. Positions are left to
    // the test above.
    const auto kinds = [&](const Switches& s) {
        bool hidden = false, link = false, mention = false;
        for (const LineMark& m : MarkLine(Lead, text, u"taro", s)) {
            hidden = hidden || m.hidden;
            link = link || !m.link.isEmpty();
            mention = mention || m.mention;
        }
        return std::vector<bool>{hidden, link, mention};
    };
    EXPECT_EQ(kinds({true, true, true}), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(kinds({false, true, true}), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(kinds({true, false, true}), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(kinds({true, true, false}), (std::vector<bool>{true, true, false}));
    // With all three off there must be no marks at all, not even ones that carry no dressing.
    EXPECT_TRUE(MarkLine(Lead, text, u"taro", {false, false, false}).empty());
    // Without formatting the codes are characters of the text: the nickname between them is still found.
    EXPECT_EQ(kinds({false, false, true}), (std::vector<bool>{false, false, true}));
}
