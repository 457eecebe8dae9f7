// The chat log against a recording view: what it stores, the document it hands over, the caret.
#include "view/ChatLog.h"

#include "platform/RtfReader.h"
#include "support/FakeClock.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// The colour table, written out here so that a slip in the program's copy shows.
const QString ColourTable = QStringLiteral(
    "{\\colortbl ;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red12\\green142\\blue30;"
    "\\red21\\green58\\blue93;\\red255\\green0\\blue0;\\red128\\green128\\blue128;}");

// A view that records what the log asks of it and measures its text as the real one does.
class RecordingView final : public LogView {
public:
    // What TextRTF gives for an emptied view; its last 6 characters hold the closing brace.
    QString emptied = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Test;}}\\pard\\fs18\r\n\r\n}\r\n");
    // The document the view holds now. SetText and SetRtf both replace it, and Text and TextLength
    // are worked out from it, so their answers follow the last write.
    QString rtf;
    // Names of the view calls in the order they came. Text() adds nothing here, so a test can read
    // the view without disturbing the sequence it checks.
    QStringList calls;
    std::vector<qsizetype> selStarts;
    QString fontName;
    QString fontSize;

    // The text goes in unescaped. An empty string gives "{\rtf1 }", a document that reads back as
    // nothing.
    void SetText(const QString& text) override
    {
        calls << QStringLiteral("SetText:") + text;
        rtf = QStringLiteral("{\\rtf1 ") + text + u'}';
    }
    // Answers with emptied whatever rtf holds, so a test picks the prologue the log will find by
    // assigning emptied.
    QString TextRTF() override
    {
        calls << QStringLiteral("TextRTF");
        return emptied;
    }
    QString Text() override { return Rtf::Read(rtf).PlainText(); }
    // Measures the document held at the moment of the call, so asking after SetRtf would give the
    // new length and not the previous one.
    qsizetype TextLength() override
    {
        calls << QStringLiteral("TextLength");
        return Rtf::PlainLength(rtf);
    }
    // Pulls every piece at once, which makes rtf a snapshot that later changes to the log cannot
    // touch.
    void SetRtf(RtfSource& source) override
    {
        calls << QStringLiteral("SetRtf");
        rtf = JoinedPieces(source);
    }
    void SetSelStart(qsizetype position) override
    {
        calls << QStringLiteral("SetSelStart");
        selStarts.push_back(position);
    }
    void SetFontName(const QString& name) override
    {
        calls << QStringLiteral("SetFontName");
        fontName = name;
    }
    // Text that is no number is refused and leaves fontSize as it was: "9" is taken, "nine"
    // returns false.
    bool SetFontSize(const QString& sizeText) override
    {
        calls << QStringLiteral("SetFontSize");
        bool ok = false;
        sizeText.toDouble(&ok);
        if (ok)
            fontSize = sizeText;
        return ok;
    }
};

// Each test gets its own clock, view and log, so every one starts at tick 0 with an empty log.
class ChatLogTest : public ::testing::Test {
protected:
    // The header the log should derive from emptied. The closing seven characters are CR LF CR LF
    // } CR LF; cutting six leaves the first CR, and the colour table follows it.
    QString Header() const { return view.emptied.chopped(6) + ColourTable; }
    // The body of the document the view holds.
    QString Body() const
    {
        const QString header = log.RtfHeader();
        EXPECT_TRUE(view.rtf.startsWith(header));
        EXPECT_TRUE(view.rtf.endsWith(u'}'));
        // Takes off the header in front and the one brace that closes the document, leaving the
        // rendered lines.
        return view.rtf.mid(header.size()).chopped(1);
    }

    FakeClock clock; // 2024-01-07 09:05:03.250 at tick 0
    RecordingView view;
    // Holds on to the view and the clock, so it is declared after both: members are built in this
    // order and destroyed in reverse.
    ChatLog log{view, clock};
};

} // namespace

TEST_F(ChatLogTest, RendersTheExampleLinesByteForByte)
{
    ASSERT_TRUE(log.ApplyFont(QStringLiteral("Test"), QStringLiteral("9")));
    // The CR after \fs18 is what remains of the emptied view's line ends once its last six
    // characters are gone.
    EXPECT_EQ(log.RtfHeader(), QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Test;}}\\pard\\fs18\r") + ColourTable);

    log.AddLog(QStringLiteral("SYSTEMMSG"), QStringLiteral("接続 ok"), LogKindSystem);
    // 62 seconds after 09:05:03.250 is 09:06:05.250, the time the second line shows.
    clock.now += 62'000;
    log.AddLog(QStringLiteral("taro"), QStringLiteral("hi あ") + QChar(0), LogKindMessage);

    // SYSTEMMSG fills the nine columns exactly, while taro gets five spaces. Double-byte
    // characters become two hex escapes each, and U+0000 passes through as it is.
    EXPECT_EQ(view.rtf, log.RtfHeader() +
                            QStringLiteral("\\b0 \\cf3 09:05:03|\\cf4 SYSTEMMSG|\\cf2 \\'90\\'DA\\'91\\'B1 ok\r\n\\par ") +
                            QStringLiteral("\\b0 \\cf3 09:06:05|\\cf4 taro     |\\cf1 hi \\'82\\'A0") + QChar(0) +
                            QStringLiteral("\r\n\\par }"));
}

TEST(RtfEscape, EscapesAsTheLogNeeds)
{
    // A CR makes the paragraph break and an LF by itself vanishes, so CR LF gives one break and
    // not two.
    const struct {
        QString text;
        QString rtf;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("C:\\temp"), QStringLiteral("C:\\\\temp")},
        {QStringLiteral("{a}"), QStringLiteral("\\{a\\}")},
        {QStringLiteral("\\{"), QStringLiteral("\\\\\\{")}, // the backslashes added for braces are not doubled
        {QStringLiteral("a\r\nb"), QStringLiteral("a\r\n\\par b")},
        {QStringLiteral("a\nb"), QStringLiteral("ab")},
        {QStringLiteral("a\rb"), QStringLiteral("a\r\n\\par b")},
        {QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n\\par \r\n\\par ")},
        {QStringLiteral("漢あ"), QStringLiteral("\\'8A\\'BF\\'82\\'A0")},
        {QStringLiteral("ｱ"), QStringLiteral("ｱ")},                 // one byte in code page 932
        {QStringLiteral("é€"), QStringLiteral("é€")},               // no form: handed on as it is
        {QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xF0\x9F\x98\x80")},
        {QStringLiteral("x") + QChar(0), QStringLiteral("x") + QChar(0)},
        {QStringLiteral("\\'82"), QStringLiteral("\\\\'82")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtfEscape(c.text), c.rtf) << c.text.toStdString();
}

TEST_F(ChatLogTest, KeepsTheNewest200AndShowsThemOldestFirst)
{
    log.ApplyFont(QStringLiteral("Test"), QStringLiteral("9"));
    for (int i = 0; i <= ChatLog::LogEntriesCount; ++i) {
        log.AddLog(QStringLiteral("n"), QStringLiteral("line %1").arg(i), LogKindMessage);
        clock.now += 1000;
    }
    EXPECT_EQ(log.Entry(0).text, QStringLiteral("line 200"));
    EXPECT_EQ(log.Entry(0).time.time(), QTime(9, 8, 23, 250));
    EXPECT_EQ(log.Entry(199).text, QStringLiteral("line 1"));

    // Entry(0) is the newest, but the view shows the oldest on top, so the indexes run the
    // opposite way from here on.
    const QStringList lines = view.Text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), ChatLog::LogEntriesCount + 1); // the last paragraph is the empty one after "\par"
    EXPECT_EQ(lines.first(), QStringLiteral("09:05:04|n        |line 1"));
    EXPECT_EQ(lines[199], QStringLiteral("09:08:23|n        |line 200"));
    EXPECT_EQ(lines.last(), QString());
}

TEST_F(ChatLogTest, ARefreshStoresNothingRebuildsTheHeaderAndPutsTheCaretAtTwo)
{
    log.ApplyFont(QStringLiteral("Old"), QStringLiteral("9"));
    log.AddLog(QStringLiteral("a"), QStringLiteral("one"), LogKindMessage);
    log.AddLog(QStringLiteral("b"), QStringLiteral("two"), LogKindNotice);
    const QString body = Body();
    std::vector<LogEntry> before;
    for (int i = 0; i < ChatLog::LogEntriesCount; ++i)
        before.push_back(log.Entry(i));

    // A different font and size, so the header can only match if the refresh reads the view again
    // instead of reusing what ApplyFont found.
    view.emptied = QStringLiteral("{\\rtf1{\\fonttbl{\\f0 New;}}\\fs20\r\n\r\n}\r\n");
    view.calls.clear();
    log.AddLog(QStringLiteral("ignored"), QStringLiteral("ignored"), LogKindRefresh);

    // The order matters: the view is emptied before its RTF is read for the header, and its length
    // is taken before the new document goes in. That length is 0, hence the caret at 0 + 2.
    EXPECT_EQ(view.calls, (QStringList{QStringLiteral("SetText:"), QStringLiteral("TextRTF"), QStringLiteral("TextLength"),
                                       QStringLiteral("SetRtf"), QStringLiteral("SetSelStart")}));
    EXPECT_EQ(log.RtfHeader(), Header());
    EXPECT_EQ(Body(), body);
    EXPECT_EQ(view.selStarts.back(), 2);
    // Compares every slot, since a stored refresh would shift all entries by one as well as add
    // its own.
    for (int i = 0; i < ChatLog::LogEntriesCount; ++i) {
        EXPECT_EQ(log.Entry(i).text, before[size_t(i)].text);
        EXPECT_EQ(log.Entry(i).nick, before[size_t(i)].nick);
    }
}

TEST_F(ChatLogTest, ARefreshOfAnEmptyLogRendersTheHeaderAlone)
{
    log.AddLog(QString(), QString(), LogKindRefresh);
    EXPECT_EQ(view.rtf, Header() + u'}');
    EXPECT_EQ(view.selStarts, std::vector<qsizetype>{2});
    // The font and colour tables must count as no text, or the caret position would be off by
    // their length.
    EXPECT_EQ(Rtf::Read(view.rtf).PlainText(), QString());
}

TEST_F(ChatLogTest, TheCaretGoesTwoPastThePreviousText)
{
    log.ApplyFont(QStringLiteral("Test"), QStringLiteral("9"));
    log.AddLog(QStringLiteral("a"), QStringLiteral("first"), LogKindMessage);
    const qsizetype previous = view.Text().size();
    // 8 for the time, 1 for the bar, 9 for the nick, 1 for the bar, 5 for the text and 2 for the
    // line end make 26, so the caret belongs at 28.
    ASSERT_EQ(previous, QStringLiteral("09:05:03|a        |first\r\n").size());
    log.AddLog(QStringLiteral("a"), QStringLiteral("second"), LogKindMessage);
    EXPECT_EQ(view.selStarts.back(), previous + 2);
}

TEST_F(ChatLogTest, FitsTheNickToNineCharactersAndColoursByKind)
{
    log.ApplyFont(QStringLiteral("Test"), QStringLiteral("9"));
    // Padding counts the characters before escaping: "{b}" is three long and gets six spaces,
    // though it renders as five characters. The kinds 4 and 255 take colour 1, as a message does.
    const struct {
        QString nick;
        LogKind kind;
        QString rendered;
    } cases[] = {
        {QStringLiteral("SYSTEMMSG"), LogKindError, QStringLiteral("\\cf4 SYSTEMMSG|\\cf5 x")},
        {QStringLiteral("taro"), LogKindNotice, QStringLiteral("\\cf4 taro     |\\cf6 x")},
        {QStringLiteral("abcdefghijkl"), LogKindSystem, QStringLiteral("\\cf4 abcdefghi|\\cf2 x")},
        {QString(), LogKindMessage, QStringLiteral("\\cf4          |\\cf1 x")},
        {QStringLiteral("{b}"), 4, QStringLiteral("\\cf4 \\{b\\}      |\\cf1 x")},
        {QStringLiteral("n"), 255, QStringLiteral("\\cf4 n        |\\cf1 x")},
    };
    for (const auto& c : cases) {
        log.AddLog(c.nick, QStringLiteral("x"), c.kind);
        // The log grows with each case, so only its tail is compared. The 7 is the length of CR,
        // LF and "\par " with its space.
        EXPECT_EQ(Body().right(c.rendered.size() + 7), c.rendered + QStringLiteral("\r\n\\par ")) << c.nick.toStdString();
        EXPECT_EQ(log.Entry(0).nick.size(), ChatLog::NickLength);
        // The kind is stored as given, even when its colour is the fallback.
        EXPECT_EQ(log.Entry(0).kind, c.kind);
    }
}

TEST_F(ChatLogTest, AnEmptyTextTakesASlotButRendersNothing)
{
    log.ApplyFont(QStringLiteral("Test"), QStringLiteral("9"));
    for (int i = 0; i < ChatLog::LogEntriesCount; ++i)
        log.AddLog(QStringLiteral("n"), QStringLiteral("line %1").arg(i), LogKindMessage);
    log.AddLog(QStringLiteral("n"), QString(), LogKindMessage);

    EXPECT_EQ(log.Entry(0).text, QString());
    EXPECT_EQ(log.Entry(199).text, QStringLiteral("line 1"));
    EXPECT_EQ(Body().count(QStringLiteral("\\par ")), ChatLog::LogEntriesCount - 1);
    // The last thing rendered is the line before the empty one, with no stray time or nick after
    // it.
    EXPECT_TRUE(Body().endsWith(QStringLiteral("\\cf1 line 199\r\n\\par ")));
}

TEST_F(ChatLogTest, ARejectedSizeStopsApplyFontAfterTheName)
{
    log.ApplyFont(QStringLiteral("Old"), QStringLiteral("9"));
    log.AddLog(QStringLiteral("a"), QStringLiteral("kept"), LogKindMessage);
    const QString header = log.RtfHeader();
    const QString rtf = view.rtf;
    view.calls.clear();

    EXPECT_FALSE(log.ApplyFont(QStringLiteral("New"), QStringLiteral("nine")));
    // Nothing follows the refused size: the view is not emptied and no document is set, so the old
    // header and lines stay, although the view already has the new font name.
    EXPECT_EQ(view.calls, (QStringList{QStringLiteral("SetFontName"), QStringLiteral("SetFontSize")}));
    EXPECT_EQ(view.fontName, QStringLiteral("New"));
    EXPECT_EQ(view.fontSize, QStringLiteral("9"));
    EXPECT_EQ(log.RtfHeader(), header);
    EXPECT_EQ(view.rtf, rtf);
}

TEST_F(ChatLogTest, EntriesOutsideTheLogAreEmpty)
{
    log.AddLog(QStringLiteral("a"), QStringLiteral("x"), LogKindMessage);
    EXPECT_EQ(log.Entry(-1).text, QString());
    EXPECT_EQ(log.Entry(ChatLog::LogEntriesCount).text, QString());
    // A slot inside the log that was not filled yet differs from one outside it: its nick is
    // already nine spaces.
    EXPECT_EQ(log.Entry(1).nick, QStringLiteral("         "));
}

TEST_F(ChatLogTest, TheCaretIsTwoPastThePreviousRenderingThroughMixedLinesAndHeaders)
{
    // Texts whose rendering reads back shorter or longer than they are: line breaks, U+0000,
    // escapes, byte pairs, characters without a code page form, surrogate pairs.
    const QString texts[] = {
        QStringLiteral("plain"), QStringLiteral("a\r\nb\nc\rd"), QStringLiteral("{\\}\\\\'82") + QChar(0),
        QStringLiteral("日本語のテキスト①Ⅻ"), QStringLiteral("ｱｲｳ half"), QStringLiteral("é€ü"),
        QString::fromUtf8("\xF0\x9F\x98\x80 emoji"), QString(QChar(0)), QString(), QStringLiteral("\t tab"),
        QStringLiteral("\r\n\r\n"), QStringLiteral("\\par \\b {\\*\\x}")};
    const QString nicks[] = {QStringLiteral("taro"), QStringLiteral("名前が長い名前が長い名前"), QStringLiteral("a\rb"),
                             QString(), QStringLiteral("{\\}") + QChar(0)};
    // An open prologue as our view gives it, and one that leaves the reader in a skipped group,
    // after which the lines read back as nothing.
    const QString emptied[] = {view.emptied, QStringLiteral("{\\rtf1{\\*\\unknown \r\n\r\n}\r\n")};
    // Counts on across both prologues, so a failure with 1500 or more came from the second one.
    int n = 0;
    for (const QString& e : emptied) {
        // Has to come before ApplyFont, which rebuilds the header from it.
        view.emptied = e;
        log.ApplyFont(QStringLiteral("Test"), QStringLiteral("9"));
        for (int i = 0; i < 1500; ++i, ++n) {
            // Taken before the new line goes in, by reading the whole document, as a reference for
            // the caret the log works out.
            const qsizetype previous = Rtf::PlainLength(view.rtf);
            // 7 shares no factor with the 12 texts, so the step visits them all. The i / 13 term
            // shifts the sequence by one every 13 lines, so texts meet different nicks and kinds:
            // i = 13 gives text 8 instead of 7.
            log.AddLog(nicks[size_t(i) % std::size(nicks)], texts[size_t(i * 7 + i / 13) % std::size(texts)],
                       LogKind(i % 5));
            clock.now += 997;
            ASSERT_EQ(view.selStarts.back(), previous + 2) << n;
        }
    }
}

TEST_F(ChatLogTest, AViewThatPullsLateGetsTheDocumentAsItWasHandedOver)
{
    // A view that only keeps the source and reads it when asked, as the real one does while hidden.
    class LateView final : public LogView {
    public:
        // Only the address is kept, so the log's source must still be readable long after SetRtf
        // has returned.
        RtfSource* source = nullptr;
        void SetText(const QString&) override {}
        QString TextRTF() override { return QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Test;}}\\pard\\fs18\r\n\r\n}\r\n"); }
        QString Text() override { return {}; }
        qsizetype TextLength() override { return 0; }
        void SetRtf(RtfSource& s) override { source = &s; }
        void SetSelStart(qsizetype) override {}
        void SetFontName(const QString&) override {}
        bool SetFontSize(const QString&) override { return true; }
    } late;
    // Shares the clock with the fixture's log and gets the same lines, so both should hold the
    // same document at every step.
    ChatLog lateLog{late, clock};
    log.ApplyFont(QStringLiteral("Test"), QStringLiteral("9"));
    lateLog.ApplyFont(QStringLiteral("Test"), QStringLiteral("9"));
    for (int i = 0; i < 450; ++i) {
        // Every eleventh text is empty and takes a slot without rendering; the others hold a line
        // break, braces and a double-byte character.
        const QString text = i % 11 == 0 ? QString() : QStringLiteral("line %1 あ\r\n{x}").arg(i);
        log.AddLog(QStringLiteral("n"), text, LogKindNotice);
        lateLog.AddLog(QStringLiteral("n"), text, LogKindNotice);
        clock.now += 1000;
        // Pulls after 150, 300 and 450 lines: once before the 200 slots are full and twice after
        // old lines were pushed out. The clock has moved on by then, so lines must carry their
        // stored times.
        if (i % 150 == 149) {
            ASSERT_TRUE(late.source);
            EXPECT_EQ(JoinedPieces(*late.source), view.rtf) << i;
        }
    }
}

TEST_F(ChatLogTest, EarlierLinesShowAtTheirOwnTimeInTheNoticeColourAndAreNotThisRunsLines)
{
    std::vector<LogEntry> stored;
    // Collects what the log reports as stored, to tell lines of this run from earlier ones.
    log.onStored = [&](const LogEntry& e) { stored.push_back(e); };
    ASSERT_TRUE(log.ApplyFont(QStringLiteral("Test"), QStringLiteral("9")));
    const QDateTime yesterday(QDate(2024, 1, 6), QTime(22, 10, 5));
    log.AddEarlierLog(QStringLiteral("hanako"), QStringLiteral("昨日の{話}"), yesterday);
    // Measured between the two calls, because the caret check concerns the second line only.
    const qsizetype previous = view.Text().size();
    log.AddLog(QStringLiteral("taro"), QStringLiteral("today"), LogKindError);

    // The earlier line keeps its own 22:10:05 although the clock says 09:05:03, and stands first
    // because it was added first. Its braces are escaped between the byte pairs.
    EXPECT_EQ(Body(), QStringLiteral("\\b0 \\cf3 22:10:05|\\cf4 hanako   |\\cf6 \\'8D\\'F0\\'93\\'FA\\'82\\'CC\\{\\'98\\'62\\}\r\n\\par ")
                          + QStringLiteral("\\b0 \\cf3 09:05:03|\\cf4 taro     |\\cf5 today\r\n\\par "));
    EXPECT_EQ(view.selStarts.back(), previous + 2);
    EXPECT_EQ(log.Entry(1).time, yesterday);
    EXPECT_EQ(log.Entry(1).kind, LogKindNotice);
    // Two lines were added but one was reported: AddEarlierLog does not call onStored. The assert
    // also guards the indexing below.
    ASSERT_EQ(stored.size(), 1u);
    // The callback gets the entry as stored, with the nick already padded to nine characters.
    EXPECT_EQ(stored[0].nick, QStringLiteral("taro     "));
    EXPECT_EQ(stored[0].text, QStringLiteral("today"));
    EXPECT_EQ(stored[0].kind, LogKindError);
    // The callback refers to the local vector, which is gone before the fixture's log is.
    log.onStored = nullptr;
}
