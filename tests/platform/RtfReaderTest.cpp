// The RTF reader and writer: the log's own documents, the words around them, and broken input.
#include "platform/RtfReader.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

// The empty entry before the first semicolon takes index 0, so \cf1 is black, \cf2 is 0x0000FF,
// \cf3 is 12, 142, 30 or 0x0C8E1E, and \cf4 is 21, 58, 93 or 0x153A5D. The colours expected below
// follow from this order.
const QString ColourTable = QStringLiteral(
    "{\\colortbl ;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red12\\green142\\blue30;"
    "\\red21\\green58\\blue93;\\red255\\green0\\blue0;\\red128\\green128\\blue128;}");

// A header as the log builds it from an emptied view.
QString LogHeader(const QString& fontName = QStringLiteral("ＭＳ ゴシック"), int halfPoints = 18)
{
    // Write ends an empty document with \r\n\r\n}\r\n. Dropping 6 characters removes the closing
    // brace and leaves one CR, which ends the font size word without counting as text. The
    // document's group stays open, so the colour table and body text can follow, and a caller that
    // wants a finished document adds the brace itself.
    return Rtf::Write(Rtf::Document{}, fontName, halfPoints).chopped(6) + ColourTable;
}

} // namespace

TEST(RtfReader, ReadsTheLogsDocumentWithColoursFontAndJapanese)
{
    // The CR LF pairs are raw line ends and add nothing; the \par after each of them ends the
    // line. The four hex bytes are two code page 932 pairs, 90 DA and 91 B1, which read as 接続. The
    // U+0000 after the second line's text has to vanish.
    const QString doc = LogHeader() +
                        QStringLiteral("\\b0 \\cf3 09:05:03|\\cf4 SYSTEMMSG|\\cf2 \\'90\\'DA\\'91\\'B1\r\n\\par ") +
                        QStringLiteral("\\b0 \\cf3 09:05:04|\\cf4 taro     |\\cf1 \\{x\\}\\\\") + QChar(0) +
                        QStringLiteral("\r\n\\par }");
    const Rtf::Document d = Rtf::Read(doc);
    // Two \par words make three paragraphs, the last one empty. PlainText puts CR LF between
    // paragraphs, so this empty one is what gives the text its final line end.
    ASSERT_EQ(d.paragraphs.size(), 3u);
    EXPECT_EQ(d.PlainText(), QStringLiteral("09:05:03|SYSTEMMSG|接続\r\n09:05:04|taro     |{x}\\\r\n"));
    EXPECT_EQ(d.FontName(Rtf::DefaultFont), QStringLiteral("ＭＳ ゴシック"));

    const std::vector<Rtf::Run>& runs = d.paragraphs[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    const uint32_t colours[] = {0x0C8E1E, 0x153A5D, 0x0000FF};
    // Each \cf starts a new run, while font and size still come from the \f0\fs18 in the prologue.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].colour, colours[i]);
        EXPECT_EQ(d.FontName(runs[i].font), QStringLiteral("ＭＳ ゴシック"));
        EXPECT_EQ(runs[i].halfPoints, 18);
        EXPECT_FALSE(runs[i].bold);
    }
    EXPECT_EQ(d.paragraphs[1].runs.back().colour, 0x000000u);
    EXPECT_TRUE(d.paragraphs[2].runs.empty());
}

TEST(RtfReader, ReadsTheWordsAroundTheLogsAndSkipsTheRest)
{
    const struct {
        const char* what;
        QString rtf;
        QString text;
    } cases[] = {
        {"escapes", QStringLiteral("{\\rtf1 a\\\\b\\{c\\}}"), QStringLiteral("a\\b{c}")},
        {"paragraphs", QStringLiteral("{\\rtf1 a\\par b\\par}"), QStringLiteral("a\r\nb\r\n")},
        {"raw line ends are not text", QStringLiteral("{\\rtf1 a\r\nb\nc\rd}"), QStringLiteral("abcd")},
        {"backslash line end is a paragraph", QStringLiteral("{\\rtf1 a\\\r\nb}"), QStringLiteral("a\r\nb")},
        {"delimiter space only", QStringLiteral("{\\rtf1\\b  two}"), QStringLiteral(" two")},
        {"unknown words", QStringLiteral("{\\rtf1\\foo12\\bar-3 x\\qc y}"), QStringLiteral("xy")},
        {"starred groups", QStringLiteral("{\\rtf1{\\*\\unknown {nested} z}x}"), QStringLiteral("x")},
        {"info and stylesheet", QStringLiteral("{\\rtf1{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}x}"), QStringLiteral("x")},
        {"code page 932 pairs", QStringLiteral("{\\rtf1 \\'82\\'a0\\'8A\\'BF}"), QStringLiteral("あ漢")},
        {"pair across a line end", QStringLiteral("{\\rtf1 \\'82\r\n\\'a0}"), QStringLiteral("あ")},
        {"single bytes", QStringLiteral("{\\rtf1 \\'41\\'b1}"), QStringLiteral("Aｱ")},
        {"lone lead byte", QStringLiteral("{\\rtf1 \\'82x}"), QStringLiteral("\uFFFDx")},
        {"bad hex", QStringLiteral("{\\rtf1 \\'zzq}"), QStringLiteral("zzq")},
        {"unicode word skips its stand-in", QStringLiteral("{\\rtf1 \\u12354?b\\uc2\\u-30000??c}"), QStringLiteral("あb\u8AD0c")},
        {"U+0000 is dropped", QStringLiteral("{\\rtf1 a") + QChar(0) + QStringLiteral("b}"), QStringLiteral("ab")},
        {"text after the end", QStringLiteral("{\\rtf1 a}b{c}"), QStringLiteral("a")},
        {"unclosed groups", QStringLiteral("{\\rtf1 a{\\b b{"), QStringLiteral("ab")},
        {"backslash at the end", QStringLiteral("{\\rtf1 a\\"), QStringLiteral("a")},
        {"tab, line and symbols", QStringLiteral("{\\rtf1 a\\tab b\\line c\\~d\\-e}"), QStringLiteral("a\tb\u2028c\u00A0de")},
        {"plain text", QStringLiteral("a\r\nb\nc\rd\\par"), QStringLiteral("a\r\nb\r\nc\r\nd\\par")},
        {"plain text drops U+0000", QStringLiteral("x") + QChar(0) + QStringLiteral("\r\n"), QStringLiteral("x\r\n")},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Rtf::Document d = Rtf::Read(c.rtf);
        EXPECT_EQ(d.PlainText(), c.text);
        // The length counts UTF-16 units with CR LF as two, so the row with two paragraphs gives
        // 6.
        EXPECT_EQ(Rtf::PlainLength(c.rtf), c.text.size());
    }
}

TEST(RtfReader, FormattingFollowsGroupsAndTables)
{
    // \deff1 makes font 1 the default. In its name \'3B is a semicolon given as a byte, so it
    // belongs to the name; only the bare semicolon after b ends the entry.
    const Rtf::Document d = Rtf::Read(QStringLiteral(
        "{\\rtf1\\deff1{\\fonttbl{\\f0\\fnil Alpha;}{\\f1\\fnil\\fcharset128 \\'82\\'a0\\'3B b;}}"
        "{\\colortbl;\\red1\\green2\\blue3;}\\fs24 a{\\b\\cf1\\f0\\fs30 b}c\\plain d}"));
    EXPECT_EQ(d.fonts, (std::map<int, QString>{{0, QStringLiteral("Alpha")}, {1, QStringLiteral("あ; b")}}));
    ASSERT_EQ(d.paragraphs.size(), 1u);
    const std::vector<Rtf::Run>& r = d.paragraphs[0].runs;
    ASSERT_EQ(r.size(), 4u);
    // A run without a \f of its own carries the DefaultFont marker and not the number 1. FontName
    // turns the marker into the default font's name, as the last check shows.
    EXPECT_EQ(r[0], (Rtf::Run{QStringLiteral("a"), Rtf::DefaultFont, 24, Rtf::AutoColour, false}));
    EXPECT_EQ(r[1], (Rtf::Run{QStringLiteral("b"), 0, 30, 0x010203, true}));
    // Closing the group brings back what held before it: size 24, the automatic colour and no
    // bold.
    EXPECT_EQ(r[2], (Rtf::Run{QStringLiteral("c"), Rtf::DefaultFont, 24, Rtf::AutoColour, false}));
    // \plain also clears the \fs24 that still held for c.
    EXPECT_EQ(r[3], (Rtf::Run{QStringLiteral("d"), Rtf::DefaultFont, Rtf::DefaultSize, Rtf::AutoColour, false}));
    EXPECT_EQ(d.FontName(r[0].font), QStringLiteral("あ; b"));
}

TEST(RtfWriter, AnEmptiedViewLeavesAnOpenPrologueWithTheFont)
{
    const QString rtf = Rtf::Write(Rtf::Document{}, QStringLiteral("ＭＳ ゴシック"), 18);
    // The tail has to match exactly, because LogHeader cuts a fixed 6 characters to get rid of the
    // closing brace. The font name is written as code page 932 bytes in hex, such as \'82\'6C for
    // Ｍ, with its space left as it is.
    EXPECT_EQ(rtf, QStringLiteral("{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 "
                                  "\\'82\\'6C\\'82\\'72 \\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4E;}}\r\n"
                                  "\\pard\\plain\\f0\\fs18\r\n\r\n}\r\n"));
    // What the log appends after dropping the last 6 characters reads as its lines in that font.
    const Rtf::Document d = Rtf::Read(LogHeader() + QStringLiteral("\\cf2 x\r\n\\par }"));
    EXPECT_EQ(d.PlainText(), QStringLiteral("x\r\n"));
    EXPECT_EQ(d.FontName(d.paragraphs[0].runs[0].font), QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(d.paragraphs[0].runs[0].halfPoints, 18);
    EXPECT_EQ(d.paragraphs[0].runs[0].colour, 0x0000FFu);
}

TEST(RtfWriter, WhatItWritesReadsBackTheSame)
{
    Rtf::Document d;
    // A bare semicolon would end the font's table entry after A, so the first name comes back
    // whole only if the writer escapes it.
    d.fonts = {{0, QStringLiteral("A;B")}, {3, QStringLiteral("ＭＳ ゴシック")}};
    d.defaultFont = 3;
    // The runs hold text that is easy to lose: braces and a backslash, a leading space that a
    // control word before it would take as its delimiter, an é that code page 932 lacks, and a
    // leading digit that could run on as a control word's number. The empty paragraph has to
    // survive as well.
    d.paragraphs = {
        Rtf::Paragraph{{Rtf::Run{QStringLiteral("x{\\}"), 3, 18, 0x0C8E1E, false},
                        Rtf::Run{QStringLiteral(" 漢 é"), 0, 21, 0xFF0000, true},
                        Rtf::Run{QStringLiteral("1\t2"), 3, 18, Rtf::AutoColour, false}}},
        Rtf::Paragraph{},
        Rtf::Paragraph{{Rtf::Run{QStringLiteral("z"), 3, 40, 0x0C8E1E, false}}},
    };
    // The document brings its own fonts, so the name passed here must not turn up among the fonts
    // read back.
    const QString rtf = Rtf::Write(d, QStringLiteral("unused"), 18);
    EXPECT_EQ(Rtf::Read(rtf), d) << rtf.toStdString();
    EXPECT_EQ(Rtf::PlainLength(rtf), d.PlainLength());
}

TEST(RtfReader, DeepOrEndlessNestingStaysBounded)
{
    // Only x and y are text. The 100000 inner groups are closed again before y, so y still lies in
    // the document's own group. A reader that lost count of the depth would take an earlier brace
    // for the end and drop y.
    const QString deep = QStringLiteral("{\\rtf1 ") + QString(100000, u'{') + QStringLiteral("\\b x") +
                         QString(100000, u'}') + QStringLiteral("y}");
    const Rtf::Document d = Rtf::Read(deep);
    EXPECT_EQ(d.PlainText(), QStringLiteral("xy"));
    EXPECT_EQ(Rtf::PlainLength(deep), 2);
}

TEST(PieceCounter, CountsAsTheWholeDocumentWhereverThePiecesAreCut)
{
    const QStringList documents = {
        LogHeader() + QStringLiteral("\\b0 \\cf3 09:05:03|\\cf4 SYSTEMMSG|\\cf2 \\'90\\'DA\\'82x\r\n\\par }"),
        QStringLiteral("{\\rtf1{\\fonttbl{\\f0 A;}}{\\*\\x {y}}\\u12354?\\uc2\\u30000??a\\par\\'82\\'a0{\\b b}\\"),
        QStringLiteral("{\\rtf1 a}b"),
        QStringLiteral("{\\rtf1 \\fs-20 x\\u-30000?y\\b- z}"),
        QStringLiteral("plain\r\ntext"),
    };
    // This counter lives through all cuts and documents, so a count kept from an earlier call
    // would show if it were used in the wrong place. The fresh one starts each time with nothing
    // to reuse.
    Rtf::PieceCounter reused;
    for (const QString& doc : documents) {
        const qsizetype whole = Rtf::PlainLength(doc);
        for (qsizetype cut = 0; cut <= doc.size(); ++cut) {
            const QStringList pieces{doc.left(cut), doc.mid(cut, 3), doc.mid(cut + 3)};
            Rtf::PieceCounter fresh;
            EXPECT_EQ(fresh.PlainLength(pieces), whole) << doc.toStdString() << " cut at " << cut;
            EXPECT_EQ(reused.PlainLength(pieces), whole) << doc.toStdString() << " cut at " << cut;
        }
    }
}

TEST(PieceCounter, ANumberAfterAPieceThatEndsOnItsMinusSignStaysTheWords)
{
    const struct {
        const char* what;
        QStringList pieces;
        qsizetype length;
    } cases[] = {
        {"font size", {QStringLiteral("{\\rtf1 \\fs"), QStringLiteral("-"), QStringLiteral("20 x")}, 1},
        {"unicode", {QStringLiteral("{\\rtf1 \\u"), QStringLiteral("-"), QStringLiteral("1x")}, 1},
        {"minus and digits apart", {QStringLiteral("{\\rtf1 \\u-"), QStringLiteral("3"), QStringLiteral("0000?x")}, 2},
        {"minus then no digit", {QStringLiteral("{\\rtf1 \\b"), QStringLiteral("-"), QStringLiteral("x")}, 2},
        {"minus at the very end", {QStringLiteral("{\\rtf1 x\\b"), QStringLiteral("-")}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString whole = c.pieces.join(QString());
        EXPECT_EQ(Rtf::PlainLength(whole), c.length);
        Rtf::PieceCounter counter;
        EXPECT_EQ(counter.PlainLength(c.pieces), c.length);
    }
}

TEST(PieceCounter, ReusesPiecesOnlyWhereTheStateBeforeThemIsTheSame)
{
    // The same piece counts for nothing inside a font table and for its text outside one.
    const QString line = QStringLiteral("abc\\par ");
    const QString open = QStringLiteral("{\\rtf1 ");
    const QString table = QStringLiteral("{\\rtf1{\\fonttbl ");
    Rtf::PieceCounter counter;
    // Each line counts 5: three letters and the CR LF of its \par.
    EXPECT_EQ(counter.PlainLength({open, line, line}), 10);
    // The same two lines now lie inside the font table. A count remembered by the piece's text
    // alone would give 10 here.
    EXPECT_EQ(counter.PlainLength({table, line, line}), 0);
    EXPECT_EQ(counter.PlainLength({open, line}), 5);
    EXPECT_EQ(counter.PlainLength({open, line, line, line}), 15);
}

TEST(RtfReader, APrologueIsOpenOnlyWhenBodyTextCanFollowItAsItIs)
{
    // A length, even 0, means that body text can be appended, and nullopt means that it cannot.
    // For ab\par c the length is 2 + 2 + 1 = 5.
    const struct {
        QString prologue;
        std::optional<qsizetype> length;
    } cases[] = {
        {LogHeader(), 0},
        {QStringLiteral("{\\rtf1 ab\\par c"), 5},
        {QStringLiteral("not rtf"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("{\\rtf1{\\*\\unknown "), std::nullopt}, // in a skipped group
        {QStringLiteral("{\\rtf1{\\fonttbl "), std::nullopt},    // in the font table
        {QStringLiteral("{\\rtf1 \\'82"), std::nullopt},         // a lead byte waits for its trail
        {QStringLiteral("{\\rtf1 \\u12354"), std::nullopt},      // a control word may go on
        {QStringLiteral("{\\rtf1 \\u12354 "), std::nullopt},     // the character after \u is skipped
        {QStringLiteral("{\\rtf1 x}"), std::nullopt},            // closed
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rtf::OpenPrologueLength(c.prologue), c.length) << c.prologue.toStdString();
}

TEST(RtfReader, EscapedTextReadsBackAsItsCountedLength)
{
    // Every unit of the basic plane, escaped and read back in the body of a document.
    QString all;
    // The loop variable is wider than 16 bits because a char16_t would wrap from 0xFFFF to 0 and
    // never end the loop.
    for (uint32_t c = 0; c < 0x10000; ++c)
        all.append(QChar(char16_t(c)));
    // The 65536 units make 16 slices, each read in a document of its own, so the offset printed on
    // a mismatch narrows it down to 4096 units.
    for (qsizetype at = 0; at < all.size(); at += 4096) {
        const QStringView slice = QStringView(all).sliced(at, std::min<qsizetype>(4096, all.size() - at));
        QString doc = LogHeader();
        Rtf::AppendEscaped(doc, slice);
        const qsizetype read = Rtf::PlainLength(doc + u'}');
        EXPECT_EQ(Rtf::EscapedPlainLength(slice), read) << at;
        // The second call must give the same answer, whatever the first one may have left behind.
        EXPECT_EQ(Rtf::EscapedPlainLength(slice), read) << at << ", counted again";
    }
}

TEST(PieceReader, ReadsAsTheWholeDocumentWhereverThePiecesAreCut)
{
    // A font table that comes after body text and a lone lead byte before a line end make the
    // reader carry both fonts and half-read characters from one piece to the next.
    const QString doc = LogHeader() + QStringLiteral("\\b0 \\cf3 09:05:03|\\cf4 SYSTEMMSG|\\cf2 \\'90\\'DA\\'91\\'B1\r\n\\par ") +
                        QStringLiteral("{\\*\\x skipped}\\u12354 ?\\b bold\\b0 {\\fonttbl{\\f3 Late;}}\\f3 x\\'82") +
                        QStringLiteral("\r\n\\par }");
    const Rtf::Document whole = Rtf::Read(doc);
    // Each pair of cuts reads the whole document again, so steps of 3 and 7 keep the work down.
    // Where b equals a, the middle piece is empty.
    for (qsizetype a = 0; a <= doc.size(); a += 3) {
        for (qsizetype b = a; b <= doc.size(); b += 7) {
            Rtf::PieceReader reader;
            Rtf::Document read;
            // The pieces go into one Document in the order of the text, and what a piece leaves
            // unfinished waits in the reader. Finish therefore comes once, after the last piece.
            reader.Read(QStringView(doc).first(a), read);
            reader.Read(QStringView(doc).sliced(a, b - a), read);
            reader.Read(QStringView(doc).sliced(b), read);
            reader.Finish(read);
            ASSERT_EQ(read, whole) << a << " " << b;
        }
    }
}
