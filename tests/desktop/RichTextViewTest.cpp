// The real view under the log: the header it gives, what it shows (read back from its QTextDocument), the caret.
#include "desktop/RichTextView.h"
#include "view/ChatLog.h"

#include "support/FakeClock.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>
#include <functional>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <tuple>
#include <vector>

namespace {

// The lone semicolon at the start leaves entry 0 as the default colour, so the six that follow are
// entries 1 to 6: black, blue, the green of the time stamp, the dark blue of the sender, red and
// grey. The tests below look for the same values in the drawn document.
const QString ColourTable = QStringLiteral(
    "{\\colortbl ;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red12\\green142\\blue30;"
    "\\red21\\green58\\blue93;\\red255\\green0\\blue0;\\red128\\green128\\blue128;}");

// A run of text in one block that shares a single character format.
struct Fragment {
    QString text;
    QColor colour;
    QString family;
    double points;
};

// Qt's block iterator starts a new fragment where the character format changes, so the size of the
// result tells how many differently dressed runs a line has. An empty block gives an empty vector.
std::vector<Fragment> Fragments(const QTextBlock& block)
{
    std::vector<Fragment> out;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat format = f.charFormat();
        // value(0) yields an empty string when the format names no family, so a missing font ends
        // in a failed comparison and not in an access past the end of the list.
        out.push_back({f.text(), format.foreground().color(), format.fontFamilies().toStringList().value(0),
                       format.fontPointSize()});
    }
    return out;
}

class RichTextViewTest : public ::testing::Test {
protected:
    FakeClock clock; // 09:05:03
    RichTextView view;
    // Declared after the view and the clock it is built from: members are constructed in this
    // order and destroyed in reverse, so both outlive the log.
    ChatLog log{view, clock};
};

} // namespace

TEST_F(RichTextViewTest, TheEmptiedViewGivesAPrologueWithTheCurrentFont)
{
    ASSERT_TRUE(log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9")));
    // The font name is written as code page 932 bytes: 82 6C and 82 72 are the two full-width
    // letters, and the four pairs from 83 53 on are the kana. \fs counts half points, so 9 becomes
    // \fs18.
    EXPECT_EQ(log.RtfHeader(), QStringLiteral("{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 "
                                              "\\'82\\'6C\\'82\\'72 \\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4E;}}\r\n"
                                              "\\pard\\plain\\f0\\fs18\r") +
                                   ColourTable);
    ASSERT_TRUE(log.ApplyFont(QStringLiteral("IPAGothic"), QStringLiteral("10.5")));
    // An ASCII name needs no escapes. A size with a half stays a whole number in the header: 10.5
    // doubled is \fs21.
    EXPECT_TRUE(log.RtfHeader().contains(QStringLiteral("\\fcharset128 IPAGothic;}")));
    EXPECT_TRUE(log.RtfHeader().contains(QStringLiteral("\\fs21\r{\\colortbl")));
    EXPECT_EQ(view.FontName(), QStringLiteral("IPAGothic"));
    EXPECT_EQ(view.FontSize(), 10.5);
}

TEST_F(RichTextViewTest, ShowsEveryLineInItsColourAndTheChosenFont)
{
    log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
    log.AddLog(QStringLiteral("SYSTEMMSG"), QStringLiteral("接続しました"), LogKindSystem);
    // Braces and the backslash are RTF syntax, so this text comes through intact only if it is
    // escaped on its way into the document. The NUL at its end must not be shown.
    log.AddLog(QStringLiteral("taro"), QStringLiteral("こんにちは {C:\\}") + QChar(0), LogKindMessage);
    log.AddLog(QStringLiteral("hanako"), QStringLiteral("お知らせ") + QChar(0), LogKindNotice);
    log.AddLog(QStringLiteral("SYSTEMMSG"), QStringLiteral("切断\r\n再接続"), LogKindError);
    view.Render();

    const QColor time(12, 142, 30), nick(21, 58, 93);
    // The sender is padded to nine characters before its bar: taro gets five spaces, SYSTEMMSG
    // fits exactly.
    const struct {
        QString time, nick, text;
        QColor colour;
    } lines[] = {
        {QStringLiteral("09:05:03|"), QStringLiteral("SYSTEMMSG|"), QStringLiteral("接続しました"), QColor(0, 0, 255)},
        {QStringLiteral("09:05:03|"), QStringLiteral("taro     |"), QStringLiteral("こんにちは {C:\\}"), QColor(0, 0, 0)},
        {QStringLiteral("09:05:03|"), QStringLiteral("hanako   |"), QStringLiteral("お知らせ"), QColor(128, 128, 128)},
        {QStringLiteral("09:05:03|"), QStringLiteral("SYSTEMMSG|"), QStringLiteral("切断"), QColor(255, 0, 0)},
    };
    QTextBlock block = view.document()->begin();
    for (const auto& line : lines) {
        SCOPED_TRACE(line.text.toStdString());
        ASSERT_TRUE(block.isValid());
        const std::vector<Fragment> f = Fragments(block);
        // Time, sender and text differ in colour, which keeps them from merging into fewer
        // fragments. This has to be an ASSERT, since the indexes below would otherwise run past
        // the end of the vector.
        ASSERT_EQ(f.size(), 3u);
        EXPECT_EQ(f[0].text, line.time);
        EXPECT_EQ(f[0].colour, time);
        EXPECT_EQ(f[1].text, line.nick);
        EXPECT_EQ(f[1].colour, nick);
        EXPECT_EQ(f[2].text, line.text);
        EXPECT_EQ(f[2].colour, line.colour);
        for (const Fragment& each : f) {
            EXPECT_EQ(each.family, QStringLiteral("ＭＳ ゴシック"));
            EXPECT_EQ(each.points, 9.0);
        }
        block = block.next();
    }
    // The error line's CR LF made a paragraph of its own, still red.
    const std::vector<Fragment> rest = Fragments(block);
    // A second paragraph repeats neither time nor sender, so a single fragment is left.
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].text, QStringLiteral("再接続"));
    EXPECT_EQ(rest[0].colour, QColor(255, 0, 0));
    // Each line is ended and not merely separated from the next, so exactly one empty block
    // follows the last text.
    EXPECT_TRUE(block.next().isValid() && block.next().text().isEmpty() && !block.next().next().isValid());
    EXPECT_FALSE(view.document()->toPlainText().contains(QChar(0)));
}

TEST_F(RichTextViewTest, WhatIsReadBackIsCurrentBeforeAnyLayout)
{
    log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
    log.AddLog(QStringLiteral("a"), QStringLiteral("one") + QChar(0), LogKindMessage);
    log.AddLog(QStringLiteral("b"), QStringLiteral("二"), LogKindNotice);
    ASSERT_FALSE(view.isVisible());
    // The view is hidden and has not been rendered, so both lines are still waiting. The reads
    // below have to be right without that step.
    EXPECT_TRUE(view.RenderPending());

    const QString text = QStringLiteral("09:05:03|a        |one\r\n09:05:03|b        |二\r\n");
    EXPECT_EQ(view.Text(), text);
    EXPECT_EQ(view.TextLength(), text.size());
    // Reading the RTF back has to give the same text, line ends included.
    EXPECT_EQ(Rtf::Read(view.TextRTF()).PlainText(), text);

    view.Render();
    EXPECT_FALSE(view.RenderPending());
    // QTextDocument joins its blocks with a single line feed, so the CR LF pairs have to be folded
    // before the two can match.
    EXPECT_EQ(view.document()->toPlainText(), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

TEST_F(RichTextViewTest, TheLengthCountedFromPiecesFollowsTheLogThroughDropsAndRefreshes)
{
    log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
    for (int i = 0; i < 260; ++i) {
        // Texts 0, 17, 34 and so on are empty. The others hold braces, backslashes, a line break
        // of their own and a NUL, so their length in RTF differs from their length as text, and a
        // count that mixed up the two would be off at once.
        const QString text = i % 17 == 0 ? QString() : QStringLiteral("行%1 {x}\\\\\r\n").arg(i) + QChar(0);
        log.AddLog(QStringLiteral("n%1").arg(i), text, LogKind(i % 5));
        // This happens at 0, 97 and 194 with the sizes 9, 10 and 11, so each refresh really
        // changes the font.
        if (i % 97 == 0)
            log.ApplyFont(QStringLiteral("IPAGothic"), QString::number(9 + i % 3));
        clock.now += 1500;
        const qsizetype counted = view.TextLength(); // from the pieces, before the content is read
        // Stops at the first round where the two disagree and prints its number; an error in a
        // running count would only spread to the later rounds.
        ASSERT_EQ(counted, view.Text().size()) << i;
    }
}

TEST_F(RichTextViewTest, AFontChangeBringsTheCaretToTwo)
{
    log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
    for (int i = 0; i < 50; ++i)
        log.AddLog(QStringLiteral("a"), QStringLiteral("line %1").arg(i), LogKindMessage);
    view.Render();
    // Two past the text before the newest line: inside the newest line.
    EXPECT_EQ(view.textCursor().blockNumber(), 49);
    // Lines are blocks 0 to 49, and block 50 is the empty one after the last line end.
    EXPECT_EQ(view.textCursor().positionInBlock(), 2);

    log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("12"));
    // SelStart gives the new place before the document has been rebuilt. The document's own cursor
    // is compared only after the Render below.
    EXPECT_EQ(view.SelStart(), 2);
    view.Render();
    EXPECT_EQ(view.textCursor().position(), 2);
}

TEST_F(RichTextViewTest, TheCaretCountsCrLfAndStopsAtTheEnd)
{
    // CR LF counts as two for SelStart but is one separator in the document. So 3, between CR and
    // LF, falls back to the end of "ab" at 2, and 4, the start of "cd", becomes 3. A value past
    // the end, such as 99, stops at 6 in the first count and at 5 in the second.
    view.SetText(QStringLiteral("ab\r\ncd"));
    const struct {
        qsizetype selStart;
        int position; // in the document, one separator between paragraphs
    } cases[] = {{0, 0}, {2, 2}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {99, 5}};
    for (const auto& c : cases) {
        view.SetSelStart(c.selStart);
        view.Render();
        EXPECT_EQ(view.textCursor().position(), c.position) << c.selStart;
        // The type is spelled out because the literal 6 is an int, and std::min takes two
        // arguments of one type.
        EXPECT_EQ(view.SelStart(), std::min<qsizetype>(c.selStart, 6));
    }
}

TEST_F(RichTextViewTest, TheSizeMustBeAPositiveNumber)
{
    // Blanks around the number are accepted, but nothing else may follow it and the decimal sign
    // is a point. Qt parses nan, inf and 1e9 as doubles, so a successful conversion alone is not
    // enough to accept a size.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"9", true},   {"10.5", true}, {" 12 ", true}, {"", false},    {"nine", false}, {"9pt", false},
                 {"0", false}, {"-3", false},  {"nan", false}, {"inf", false}, {"1e9", false},  {"10,5", false}};
    for (const auto& c : cases) {
        // Set back to 9 in each round, so that a refused text can be seen to leave the size alone
        // even right after a case that changed it.
        ASSERT_TRUE(view.SetFontSize(QStringLiteral("9")));
        EXPECT_EQ(view.SetFontSize(QString::fromLatin1(c.text)), c.accepted) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(view.FontSize(), 9.0) << c.text;
        }
    }
    // The last case is a refused one, so the widget's own font must still have the 9 set at the
    // start of that round.
    EXPECT_EQ(view.font().pointSizeF(), 9.0);
}

TEST_F(RichTextViewTest, AShownViewCatchesUpByItself)
{
    view.resize(400, 200);
    view.show();
    log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
    for (int i = 0; i < 30; ++i)
        log.AddLog(QStringLiteral("a"), QStringLiteral("line %1").arg(i), LogKindMessage);
    // The event loop has not run since the lines were added, so the render that the view owes is
    // still outstanding.
    EXPECT_TRUE(view.RenderPending());
    // qWaitFor keeps events running for up to 2000 ms, which gives the view the chance to render
    // by itself; the test makes no call to Render.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.RenderPending(); }, 2000));
    // The last block is the empty one after the final line end, so the newest line is the one
    // before it.
    EXPECT_EQ(view.document()->lastBlock().previous().text(), QStringLiteral("09:05:03|a        |line 29"));
    // The caret, in the newest line, is in sight.
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(view.viewport()->rect().contains(view.cursorRect()));
}

TEST_F(RichTextViewTest, PlainTextThatLooksLikeRtfStaysText)
{
    // SetText takes its argument literally, even when it starts like an RTF document. The braces
    // and the backslash must also survive being written out as RTF and read again.
    view.SetText(QStringLiteral("{\\rtf1 x}"));
    EXPECT_EQ(view.Text(), QStringLiteral("{\\rtf1 x}"));
    EXPECT_EQ(Rtf::Read(view.TextRTF()).PlainText(), QStringLiteral("{\\rtf1 x}"));
    // The opposite case: input that is not RTF, given to the RTF setter, is taken as plain text
    // with its line break kept.
    view.SetRtf(QStringLiteral("not rtf\r\nat all"));
    EXPECT_EQ(view.Text(), QStringLiteral("not rtf\r\nat all"));
}

namespace {

// Every block with its fragments' text and look, and where the caret is.
QString Dump(const RichTextView& view)
{
    QString out;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        out += u'[';
        for (const Fragment& f : Fragments(block))
            out += QStringLiteral("%1|%2|%3|%4;").arg(f.text, f.colour.name(), f.family).arg(f.points);
        out += QStringLiteral("]\n");
    }
    // The caret is part of the dump, so two views with equal text but different cursors do not
    // compare equal.
    return out + QStringLiteral("caret %1").arg(view.textCursor().position());
}

} // namespace

TEST_F(RichTextViewTest, FollowsTheLogByDroppingAndAppendingBlocks)
{
    log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
    // A full log, so that every new line drops the oldest.
    for (int i = 0; i < ChatLog::LogEntriesCount; ++i)
        log.AddLog(QStringLiteral("n%1").arg(i % 3), QStringLiteral("line %1").arg(i), LogKind(i % 4));
    // Fills the document once in full, which gives the later renders blocks to drop and to append
    // to.
    view.Render();
    // The last member says which path the render must take. With more new lines than the log
    // holds, none of the blocks shown before is still valid, so that case has to rebuild; the case
    // after it must return to the short path.
    const struct {
        const char* what;
        int lines;
        QString text;
        bool incremental;
    } cases[] = {
        {"one line", 1, QStringLiteral("one {\\}") + QChar(0), true},
        {"a few lines", 7, QStringLiteral("日本語 ｱ é"), true},
        {"lines of two paragraphs", 3, QStringLiteral("first\r\nsecond"), true},
        {"empty texts, which take a slot and show nothing", 4, QString(), true},
        {"one line again", 1, QStringLiteral("after the empty ones"), true},
        {"more lines than the log holds", 230, QStringLiteral("many"), false},
        {"one line after that", 1, QStringLiteral("x"), true},
    };
    // Everything added over all cases so far, because the comparison view is fed the whole history
    // each time. By the last case that is 1 + 7 + 3 + 4 + 1 + 230 + 1 = 247 lines on top of the
    // first filling.
    std::vector<std::tuple<QString, QString, LogKind>> added;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < c.lines; ++i, ++n) {
            // The running number makes the texts distinct, so a block kept or dropped by mistake
            // shows in the dump. An empty text gets none, or it would no longer be empty.
            added.emplace_back(QStringLiteral("p%1").arg(n % 5), c.text.isEmpty() ? c.text : c.text + QString::number(n),
                               LogKind(n % 5));
            log.AddLog(std::get<0>(added.back()), std::get<1>(added.back()), std::get<2>(added.back()));
        }
        view.Render();
        EXPECT_EQ(view.LastRenderWasIncremental(), c.incremental);

        // The same lines, read whole by a view that renders them once.
        RichTextView whole;
        // It shares the clock, which stands still in this test, so both logs stamp their lines
        // alike.
        ChatLog wholeLog{whole, clock};
        wholeLog.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
        for (int i = 0; i < ChatLog::LogEntriesCount; ++i)
            wholeLog.AddLog(QStringLiteral("n%1").arg(i % 3), QStringLiteral("line %1").arg(i), LogKind(i % 4));
        for (const auto& [nick, text, kind] : added)
            wholeLog.AddLog(nick, text, kind);
        whole.Render();
        // If this view had taken the short path too, the comparison below would only set that path
        // against itself.
        ASSERT_FALSE(whole.LastRenderWasIncremental());
        EXPECT_EQ(Dump(view), Dump(whole));
    }
    // A refresh brings a new header: the document is built anew.
    log.ApplyFont(QStringLiteral("IPAGothic"), QStringLiteral("10"));
    view.Render();
    EXPECT_FALSE(view.LastRenderWasIncremental());
    log.AddLog(QStringLiteral("a"), QStringLiteral("b"), LogKindMessage);
    view.Render();
    EXPECT_TRUE(view.LastRenderWasIncremental());
    // The last fragment is the text after time and sender. A line appended after the rebuild has
    // to use the font of the new header.
    EXPECT_EQ(Fragments(view.document()->lastBlock().previous()).back().family, QStringLiteral("IPAGothic"));
}

TEST_F(RichTextViewTest, LaysOutOnlyTheLinesInSight)
{
    view.resize(400, 200);
    view.show();
    log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
    for (int i = 0; i < ChatLog::LogEntriesCount; ++i)
        log.AddLog(QStringLiteral("a"), QStringLiteral("line %1").arg(i), LogKindMessage);
    view.Render();
    QApplication::processEvents();
    // The caret, and with it the view, is at the newest line; the oldest lines were never laid out.
    EXPECT_GT(view.document()->lastBlock().previous().layout()->lineCount(), 0);
    int laidOut = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        laidOut += block.layout()->lineCount() > 0 ? 1 : 0;
    // The bound is loose, as 200 pixels hold far fewer lines of 9 points, but laying out the whole
    // log would break it.
    EXPECT_LT(laidOut, 50);
    EXPECT_EQ(view.document()->firstBlock().layout()->lineCount(), 0);
}

namespace {

// What a fragment of a block is drawn with, beyond colour and font.
struct Dressed {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor foreground;
    QColor background; // invalid: none
    QString link;

    // Compares member by member, which lets EXPECT_EQ check whole vectors of these.
    bool operator==(const Dressed&) const = default;
};

// googletest finds this function through the namespace of its argument, so it has to stay in the
// same namespace as Dressed. Without it a failed comparison would print the object as raw bytes.
void PrintTo(const Dressed& d, std::ostream* os)
{
    *os << "{" << d.text.toStdString() << (d.bold ? " bold" : "") << (d.italic ? " italic" : "")
        << (d.underline ? " underline" : "") << " fg=" << d.foreground.name().toStdString()
        << " bg=" << (d.background.isValid() ? d.background.name().toStdString() : "none")
        << " link=" << d.link.toStdString() << "}";
}

// The text of a block after its time and sender field.
std::vector<Dressed> TextOf(const QTextBlock& block)
{
    std::vector<Dressed> out;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat format = f.charFormat();
        // The prefix is 19 characters long: eight of time and a bar, then nine of sender and a
        // bar. Fragments are skipped by where they start, which relies on the text beginning a
        // fragment of its own.
        if (f.position() - block.position() < 19)
            continue;
        // A brush without a pattern still reports black as its colour, so the style is checked
        // first. Otherwise each run without a background would seem to have a black one.
        const QBrush background = format.background();
        out.push_back({f.text(), format.fontWeight() == QFont::Bold, format.fontItalic(), format.fontUnderline(),
                       format.foreground().color(),
                       background.style() == Qt::NoBrush ? QColor() : background.color(),
                       format.isAnchor() ? format.anchorHref() : QString()});
    }
    return out;
}

const QColor Black(0, 0, 0);
const QColor Grey(128, 128, 128);

} // namespace

TEST_F(RichTextViewTest, DrawsFormattingLinksAndMentionsButTheDocumentKeepsEveryCharacter)
{
    const QString me = QStringLiteral("alice");
    log.SetOwnNick(&me);
    log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
    const QColor mention = QColor::fromRgb(RichTextView::MentionBackground);
    // Reversed text swaps ink and ground: it is drawn in the view's base colour with black behind
    // it.
    const QColor white = view.palette().base().color();
    const struct {
        QString nick;
        // A code followed by a hex digit is written as a separate literal, because \x takes as
        // many digits as it can find: joined to "bold", \x02 would swallow the b.
        QString text;
        LogKind kind;
        // The runs expected after the prefix, with the codes left out. The first text gives five
        // of them: "bold", a blank, "it", a blank and "un". There a second \x02 or \x1f ends what
        // the first began, while \x0f ends the italics.
        std::vector<Dressed> shown;
    } lines[] = {
        {"bob", QString("\x02" "bold\x02 \x1d" "it\x0f \x1fun\x1f") + QChar(0), LogKindMessage,
         {{"bold", true, false, false, Black, {}, {}}, {" ", false, false, false, Black, {}, {}},
          {"it", false, true, false, Black, {}, {}}, {" ", false, false, false, Black, {}, {}},
          {"un", false, false, true, Black, {}, {}}}},
        {"bob", "\x03" "04,08red on yellow\x03 \x16rev", LogKindMessage,
         {{"red on yellow", false, false, false, QColor(0xFF0000), QColor(0xFFFF00), {}},
          {" ", false, false, false, Black, {}, {}},
          {"rev", false, false, false, white, Black, {}}}},
        {"carol", QString::fromUtf8("見て https://example.jp/a。") + QChar(0), LogKindNotice,
         {{QString::fromUtf8("見て "), false, false, false, Grey, {}, {}},
          {"https://example.jp/a", false, false, true, Grey, {}, "https://example.jp/a"},
          {QString::fromUtf8("。"), false, false, false, Grey, {}, {}}}},
        {"dave", "ALICE: hi", LogKindMessage,
         {{"ALICE", true, false, false, Black, mention, {}}, {": hi", false, false, false, Black, mention, {}}}},
        {"alice", "alice is me", LogKindMessage, {{"alice is me", false, false, false, Black, {}, {}}}},
        {"SYSTEMMSG", "alice", LogKindSystem, {{"alice", false, false, false, QColor(0, 0, 255), {}, {}}}},
    };
    // The own nick is alice. In dave's line ALICE matches regardless of case, turns bold and gives
    // the whole line the mention background. The same word sent by alice herself or by the system
    // changes nothing.
    for (const auto& line : lines)
        log.AddLog(line.nick, line.text, line.kind);
    view.Render();

    QTextBlock block = view.document()->begin();
    // None of these texts contains a line break, so lines and blocks advance in step.
    for (const auto& line : lines) {
        SCOPED_TRACE(line.text.toStdString());
        ASSERT_TRUE(block.isValid());
        const std::vector<Dressed> shown = TextOf(block);
        // Only what the log draws itself is compared in full; the rest must be plain.
        std::vector<Dressed> expected = line.shown;
        for (Dressed& d : expected)
            if (!d.background.isValid() && !d.bold && !d.italic && !d.underline && d.link.isEmpty() &&
                (d.foreground == Black || d.foreground == Grey || d.foreground == QColor(0, 0, 255)))
                d = Dressed{d.text, false, false, false, d.foreground, {}, {}};
        // For carol this also shows where a link ends: the ideographic full stop right after the
        // address is a run of its own without a link.
        EXPECT_EQ(shown, expected);
        block = block.next();
    }
    // A line that comes later is appended to the shown blocks, dressed the same way.
    log.AddLog("bob", "\x02" "late", LogKindMessage);
    view.Render();
    EXPECT_TRUE(view.LastRenderWasIncremental());
    EXPECT_EQ(TextOf(view.document()->lastBlock().previous()),
              (std::vector<Dressed>{{"late", true, false, false, Black, {}, {}}}));
    // What is read back is the document as the log wrote it, codes included.
    EXPECT_TRUE(view.Text().contains(QStringLiteral("|\x02" "bold\x02 \x1d" "it\x0f \x1fun\x1f\r\n")));
    EXPECT_TRUE(Rtf::Read(view.TextRTF()).PlainText().contains(QStringLiteral("\x03" "04,08red")));
}

TEST_F(RichTextViewTest, EachDressingCanBeSwitchedOff)
{
    const QString me = QStringLiteral("alice");
    log.SetOwnNick(&me);
    log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
    // The switches act when a line is added and not when it is drawn. Both lines are rendered
    // together after the switches are on again, yet the first keeps its code as an ordinary
    // character and has no link.
    log.SetMarkup({false, false, false});
    log.AddLog("bob", "\x02" "alice http://a.example", LogKindMessage);
    log.SetMarkup({true, true, true});
    log.AddLog("bob", "\x02" "alice\x02 http://a.example", LogKindMessage);
    view.Render();
    const std::vector<Dressed> off = TextOf(view.document()->begin());
    ASSERT_EQ(off.size(), 1u) << "a line stored while they were off is shown as before";
    EXPECT_EQ(off[0], (Dressed{"\x02" "alice http://a.example", false, false, false, Black, {}, {}}));
    const std::vector<Dressed> on = TextOf(view.document()->begin().next());
    // The three runs are the nick, the blank and the address.
    ASSERT_EQ(on.size(), 3u);
    EXPECT_EQ(on[0].text, "alice");
    EXPECT_TRUE(on[0].bold);
    EXPECT_EQ(on[2].link, "http://a.example");
}

TEST_F(RichTextViewTest, TheCaretCountsTheCodesThatAreNotDrawn)
{
    log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
    // Ten characters go in and only x and y are drawn; the colour code with its digits and comma
    // takes six, the two bold codes the rest.
    log.AddLog("bob", "\x03" "04,08x\x02y\x02", LogKindMessage); // 6 codes and digits not drawn
    log.AddLog("bob", "z", LogKindMessage);
    view.Render();
    // The caret goes two past the text before the second line, into its time stamp, in the document too.
    EXPECT_EQ(view.SelStart(), 19 + 10 + 2 + 2);
    EXPECT_EQ(view.textCursor().position(), view.document()->begin().next().position() + 2);
    // 29 is the end of the first line as stored, while the drawn line already ends at 21.
    view.SetSelStart(19 + 10);
    view.Render();
    EXPECT_EQ(view.textCursor().position(), 19 + 2) << "within a line the caret stops at its drawn end";
}

TEST_F(RichTextViewTest, ALinkOpensOnAClickOnly)
{
    std::vector<QUrl> opened;
    // Records the addresses, so the clicks below can be counted and nothing is opened by the test.
    view.OpenLink = [&](const QUrl& url) { opened.push_back(url); };
    view.resize(600, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
    log.AddLog("bob", "go https://example.com/x) now", LogKindMessage);
    view.Render();
    QApplication::processEvents();

    QTextCursor at(view.document());
    // The address begins after the prefix of 19 and the three characters of "go ", so this lands
    // five characters into it, at 27.
    at.setPosition(19 + 3 + 5); // inside the address
    const QPoint onLink = view.cursorRect(at).center();
    at.setPosition(19 + 1);
    const QPoint offLink = view.cursorRect(at).center();
    // The closing bracket right after the address is not part of the link.
    ASSERT_EQ(view.anchorAt(onLink), "https://example.com/x");

    // Puts the caret at a known place away from the line's end, so that the last check can tell
    // whether one of the clicks moved it.
    view.SetSelStart(0);
    view.Render();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, offLink);
    EXPECT_TRUE(opened.empty()) << "a click beside the link";
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, onLink);
    EXPECT_TRUE(opened.empty()) << "another button";
    // Press, move and release are sent one by one, because the release has to fall outside the
    // link where the press was made.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, onLink);
    QTest::mouseMove(view.viewport(), offLink);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, offLink);
    EXPECT_TRUE(opened.empty()) << "a drag from the link selects";
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onLink);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("https://example.com/x"));
    EXPECT_EQ(view.SelStart(), 0) << "the log's caret is the log's";
}

namespace {

// Whether the view ends on the last block that shows text: its end is in sight, and all of it
// when it fits.
bool NewestLineInSight(RichTextView& view)
{
    QTextBlock block = view.document()->lastBlock();
    // Blocks without text have nothing to look for, such as the one after the last line end. If no
    // block has text, the answer is false.
    while (block.isValid() && block.text().isEmpty())
        block = block.previous();
    if (!block.isValid())
        return false;
    QTextCursor at(block);
    const QRect first = view.cursorRect(at);
    at.movePosition(QTextCursor::EndOfBlock);
    const QRect last = view.cursorRect(at);
    const int height = view.viewport()->height();
    // The last row has to be wholly inside. The first row has to be below the top edge too, unless
    // the block is too tall for that: 900 pixels of wrapped text in a viewport of 200 end in sight
    // with the first row 700 above it.
    return last.top() >= 0 && last.bottom() <= height && (first.top() >= 0 || last.bottom() - first.top() > height);
}

// The view as a user sees it: shown, and each line laid out as the render timer would.
class ShownViewTest : public RichTextViewTest {
protected:
    void SetUp() override
    {
        view.resize(400, 200);
        view.show();
        // The tests read pixel positions and scroll ranges, which need a window that is really up.
        // A fatal failure here also skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
    }
    void add(const QString& text, int lines = 1)
    {
        // Lines added together get their index as a suffix, so that topLine can tell them apart.
        // They share the single Render below, as lines arriving in a burst would.
        for (int i = 0; i < lines; ++i)
            log.AddLog(QStringLiteral("bob"), lines == 1 ? text : text + QString::number(i), LogKindMessage);
        view.Render();
        // Lets pending layout and scroll events run before the caller reads the scroll bar.
        QApplication::processEvents();
    }
    // The line is identified by its text, since positions and block numbers shift when a full log
    // drops its oldest lines.
    QString topLine() { return view.cursorForPosition(QPoint(2, 2)).block().text(); }
    QScrollBar* bar() { return view.verticalScrollBar(); }
};

} // namespace

TEST_F(ShownViewTest, TheViewEndsOnTheNewestLineAfterALongWrappedLine)
{
    add(QStringLiteral("short "), 20);
    // 3000 characters wrap over many rows at this width, so one block is taller than the viewport.
    // The bottom can then only be found from its real height, not from the number of lines.
    add(QString(3000, u'あ'));
    for (int i = 0; i < 5; ++i) {
        add(QStringLiteral("after the long line %1").arg(i));
        EXPECT_TRUE(NewestLineInSight(view)) << i;
        EXPECT_EQ(bar()->value(), bar()->maximum()) << i;
    }
    // Also when the long line is the newest, and when the window grows and shrinks while at the bottom.
    add(QString(3000, u'い'));
    EXPECT_EQ(bar()->value(), bar()->maximum());
    for (const QSize size : {QSize(300, 120), QSize(500, 300)}) {
        // A new width wraps the long line differently and so moves the end of the scroll range; a
        // view that was at the bottom has to move with it.
        view.resize(size);
        QApplication::processEvents();
        EXPECT_TRUE(NewestLineInSight(view)) << size.width();
    }
}

TEST_F(ShownViewTest, ScrolledBackTheViewKeepsItsPlaceAndMarksNewerLines)
{
    const struct {
        const char* what;
        int before; // lines in the log when the user scrolls back
    } cases[] = {{"a log with room", 60}, {"a full log, which drops a line for each new one", ChatLog::LogEntriesCount}};
    // Both rounds use the same view and log. The second therefore relies on the first having left
    // the view at the bottom, and its own lines push out those of the first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
        add(QStringLiteral("old line "), c.before);
        ASSERT_FALSE(view.NewerLinesMark()->isVisible());
        bar()->setSliderPosition(bar()->maximum() / 2); // as a drag of the scroll bar does
        const QString top = topLine();
        const int value = bar()->value();

        add(QStringLiteral("new line "), 3);
        const qsizetype before = view.TextLength();
        add(QStringLiteral("one more"));
        EXPECT_EQ(topLine(), top);
        EXPECT_EQ(view.SelStart(), std::min(before + ChatLog::CaretOffset, view.TextLength()))
            << "the log's caret goes where it always goes";
        ASSERT_TRUE(view.NewerLinesMark()->isVisible());
        // Three lines came in one batch and one after it, so the mark has to add up over several
        // renders.
        EXPECT_TRUE(view.NewerLinesMark()->text().contains(u'4')) << view.NewerLinesMark()->text().toStdString();
        // With room in the log nothing above the view is removed, so the bar must not move. In a
        // full log the blocks dropped at the top shift the rest, and only the line at the top can
        // be compared.
        if (c.before < ChatLog::LogEntriesCount) {
            EXPECT_EQ(bar()->value(), value);
        }

        // End goes down, and from there the view follows again.
        QTest::keyClick(&view, Qt::Key_End);
        EXPECT_EQ(bar()->value(), bar()->maximum());
        EXPECT_FALSE(view.NewerLinesMark()->isVisible());
        add(QStringLiteral("followed"));
        EXPECT_EQ(bar()->value(), bar()->maximum());
        EXPECT_TRUE(NewestLineInSight(view));

        // So does a click on the mark.
        bar()->triggerAction(QAbstractSlider::SliderToMinimum);
        // At the top the view no longer follows, so this line brings the mark back.
        add(QStringLiteral("unseen"));
        ASSERT_TRUE(view.NewerLinesMark()->isVisible());
        QTest::mouseClick(view.NewerLinesMark(), Qt::LeftButton);
        EXPECT_EQ(bar()->value(), bar()->maximum());
        EXPECT_FALSE(view.NewerLinesMark()->isVisible());
    }
}

TEST_F(ShownViewTest, AScrolledBackViewKeepsTheUsersSelection)
{
    add(QStringLiteral("line "), 80);
    bar()->setSliderPosition(10);
    QTextCursor selection(view.document());
    // Selects the whole line at the top of the view, well away from the newest line, where the log
    // puts its own caret.
    selection.setPosition(view.cursorForPosition(QPoint(2, 2)).block().position());
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    view.setTextCursor(selection);
    const QString selected = view.textCursor().selectedText();
    ASSERT_FALSE(selected.isEmpty());
    // The log moves its caret with this line, but that must not replace the cursor holding the
    // selection.
    add(QStringLiteral("new"));
    EXPECT_EQ(view.textCursor().selectedText(), selected);
}

TEST_F(ShownViewTest, MoreNewLinesThanTheLogHolds)
{
    add(QStringLiteral("old "), 50);
    bar()->setSliderPosition(0);
    // Pushes out the 50 old lines and the first 30 of the new ones, all before a single render.
    add(QStringLiteral("new "), ChatLog::LogEntriesCount + 30);
    // The log keeps no more than it holds, so the mark says no more than that.
    EXPECT_TRUE(view.NewerLinesMark()->text().contains(QStringLiteral("%1行以上").arg(ChatLog::LogEntriesCount)))
        << view.NewerLinesMark()->text().toStdString();
    // The line the user was reading is gone: the view shows the oldest line there is.
    EXPECT_EQ(bar()->value(), 0);
}

namespace {

// qt6ct's "darker" scheme, as far as the log is concerned.
QPalette DarkPalette()
{
    // Light text on a dark base is the reverse of what the log uses, so colours leaking from the
    // theme into the view would fail the checks.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x42, 0x42, 0x42));
    dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    dark.setColor(QPalette::Base, QColor(0x3D, 0x3D, 0x3D));
    dark.setColor(QPalette::Text, QColor(0xE6, 0xE6, 0xE6));
    dark.setColor(QPalette::Button, QColor(0x42, 0x42, 0x42));
    dark.setColor(QPalette::ButtonText, QColor(0xF0, 0xF0, 0xF0));
    return dark;
}

} // namespace

TEST(RichTextViewPalette, TheLogKeepsItsLightGroundOnADarkDesktop)
{
    // The palette belongs to the whole application, so each round has to put it back for the tests
    // that follow. The checks are EXPECTs, which let a failing round still reach that line.
    const QPalette was = QApplication::palette();
    // Dark before the view is made, and a theme that turns dark while it is shown.
    for (const bool before : {true, false}) {
        if (before)
            QApplication::setPalette(DarkPalette());
        // Each round makes its own view, because in the first the dark palette has to be set
        // before the constructor runs.
        FakeClock clock;
        RichTextView view;
        ChatLog log{view, clock};
        view.resize(300, 100);
        view.show();
        if (!before)
            QApplication::setPalette(DarkPalette());
        log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
        log.AddLog(QStringLiteral("bob"), QString(40, u'■'), LogKindMessage);
        view.Render();
        QApplication::processEvents();
        SCOPED_TRACE(before ? "dark before" : "dark after");
        EXPECT_EQ(view.palette().color(QPalette::Base), QColor(Qt::white));
        EXPECT_EQ(view.palette().color(QPalette::Text), QColor(Qt::black));
        // Looks at real pixels, since a right palette alone does not prove what is painted. The
        // spot near the lower right corner is clear of the text.
        const QImage shot = view.viewport()->grab().toImage();
        EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() - 3), QColor(Qt::white)) << "the ground as drawn";
        // The theme still reaches what is not the log's text, such as the scroll bar.
        EXPECT_EQ(view.verticalScrollBar()->palette().color(QPalette::Button), DarkPalette().color(QPalette::Button));
        QApplication::setPalette(was);
    }
}

TEST_F(ShownViewTest, AFontChangeWhileReadingBackKeepsThePlace)
{
    add(QStringLiteral("line "), 120);
    bar()->setSliderPosition(bar()->maximum() / 3);
    const QString top = topLine();
    // The larger size makes each row taller, so the old scroll value would now point at other
    // text. The place has to be kept by line and not by pixels.
    log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("12"));
    view.Render();
    QApplication::processEvents();
    EXPECT_FALSE(view.LastRenderWasIncremental());
    EXPECT_EQ(topLine(), top);
    EXPECT_EQ(view.SelStart(), 2) << "the log's caret goes to 2 as after any font change";
}

TEST_F(ShownViewTest, KeysAndTheWheelLeaveTheNewestLineAsTheBarDoes)
{
    const struct {
        const char* what;
        std::function<void(RichTextView&)> back;
    } ways[] = {
        {"Page Up", [](RichTextView& v) { QTest::keyClick(&v, Qt::Key_PageUp); }},
        {"Up", [](RichTextView& v) { QTest::keyClick(&v, Qt::Key_Up); }},
        {"the wheel",
         [](RichTextView& v) {
             // An angle delta of 120 is one notch of the wheel away from the user, which scrolls
             // back. It is sent to the viewport, where a scroll area receives its wheel events.
             QWheelEvent wheel(QPointF(50, 50), v.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(v.viewport(), &wheel);
         }},
    };
    add(QStringLiteral("line "), 80);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        view.setFocus();
        way.back(view);
        // However small the step, having left the bottom is enough to stop the view from
        // following.
        EXPECT_LT(bar()->value(), bar()->maximum());
        const QString top = topLine();
        add(QStringLiteral("new"));
        EXPECT_FALSE(view.Following());
        EXPECT_EQ(topLine(), top);
        EXPECT_TRUE(view.NewerLinesMark()->isVisible());
        // Returns to the bottom, so that the next way again starts from a view that follows.
        QTest::keyClick(&view, Qt::Key_End);
    }
}
