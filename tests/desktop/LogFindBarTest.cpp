// Finding in the log: the field over the view, its keys, the matches highlighted, the log moving under them.
#include "desktop/LogFindBar.h"
#include "desktop/RichTextView.h"
#include "view/ChatLog.h"

#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace {

class LogFindBarTest : public ::testing::Test {
protected:
    FakeClock clock;
    QWidget window;
    QLineEdit box{&window}; // where the focus is while the user chats
    RichTextView view{&window};
    ChatLog log{view, clock};

    void SetUp() override
    {
        window.resize(500, 300);
        view.setGeometry(0, 0, 500, 260);
        box.setGeometry(0, 270, 500, 30);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        box.setFocus();
        log.ApplyFont(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9"));
        for (int i = 0; i < 100; ++i)
            log.AddLog(QStringLiteral("bob"),
                       i % 30 == 5 ? QStringLiteral("今日は晴れ %1").arg(i) : QStringLiteral("line %1").arg(i),
                       LogKindMessage);
        render();
    }
    void render()
    {
        view.Render();
        QApplication::processEvents();
    }
    LogFindBar& bar() { return *view.FindBar(); }
    // The line of the current match.
    QString currentLine() { return bar().Current().block().text(); }
    bool inSight(const QTextCursor& c) { return view.viewport()->rect().contains(view.cursorRect(c).center()); }
    // The highlights the view draws, as (text, background) pairs.
    std::vector<std::pair<QString, QRgb>> highlights()
    {
        std::vector<std::pair<QString, QRgb>> out;
        for (const QTextEdit::ExtraSelection& s : view.extraSelections())
            out.emplace_back(s.cursor.selectedText(), s.format.background().color().rgb() & 0xFFFFFF);
        return out;
    }
};

} // namespace

TEST_F(LogFindBarTest, CtrlFOpensTheFieldAndTypingFindsFromWhereTheReaderIs)
{
    ASSERT_FALSE(bar().isVisible());
    QTest::keyClick(&box, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar().isVisible());
    EXPECT_TRUE(bar().Field()->hasFocus());
    EXPECT_TRUE(view.geometry().contains(bar().geometry().translated(view.pos())));

    // Japanese text goes in through the input method, as a commit string.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("晴れ"));
    QApplication::sendEvent(bar().Field(), &commit);
    ASSERT_EQ(bar().Field()->text(), QStringLiteral("晴れ"));
    EXPECT_EQ(bar().MatchCount(), 4);
    // The view was at the newest line: the first match from the top of the view on is the last one.
    EXPECT_TRUE(currentLine().endsWith(QStringLiteral("今日は晴れ 95")));
    EXPECT_EQ(bar().Result()->text(), QStringLiteral("4/4"));
    EXPECT_TRUE(inSight(bar().Current()));
}

TEST_F(LogFindBarTest, EnterAndShiftEnterGoRoundTheMatches)
{
    bar().Open();
    bar().Field()->setText(QStringLiteral("晴れ"));
    const struct {
        Qt::KeyboardModifiers modifiers;
        int line;
        const char* result;
    } steps[] = {{Qt::NoModifier, 5, "1/4"},    {Qt::NoModifier, 35, "2/4"}, {Qt::ShiftModifier, 5, "1/4"},
                 {Qt::ShiftModifier, 95, "4/4"}, {Qt::NoModifier, 5, "1/4"}};
    for (const auto& s : steps) {
        QTest::keyClick(bar().Field(), Qt::Key_Return, s.modifiers);
        EXPECT_TRUE(currentLine().endsWith(QStringLiteral("晴れ %1").arg(s.line))) << currentLine().toStdString();
        EXPECT_EQ(bar().Result()->text(), QString::fromLatin1(s.result));
        EXPECT_TRUE(inSight(bar().Current())) << s.line;
        // The current match stands out from the others.
        const auto marks = highlights();
        ASSERT_EQ(marks.size(), 4u);
        EXPECT_EQ(marks.back(), std::make_pair(QStringLiteral("晴れ"), LogFindBar::CurrentBackground));
        EXPECT_EQ(marks.front().second, LogFindBar::MatchBackground);
    }
    // A match far up is the reader's place now: new lines leave it where it is.
    EXPECT_FALSE(view.Following());
    const QTextCursor found = bar().Current();
    log.AddLog(QStringLiteral("carol"), QStringLiteral("また晴れ"), LogKindMessage);
    render();
    EXPECT_TRUE(inSight(bar().Current()));
    EXPECT_EQ(bar().MatchCount(), 5) << "the new line is found too";
    EXPECT_EQ(bar().Result()->text(), QStringLiteral("1/5"));
}

TEST_F(LogFindBarTest, NothingFoundSaysSo)
{
    bar().Open();
    bar().Field()->setText(QStringLiteral("雪"));
    EXPECT_EQ(bar().MatchCount(), 0);
    EXPECT_EQ(bar().Result()->text(), QStringLiteral("見つかりません"));
    EXPECT_FALSE(bar().FindNext());
    EXPECT_TRUE(highlights().empty());
    // Letter case does not matter.
    bar().Field()->setText(QStringLiteral("LINE 4"));
    EXPECT_EQ(bar().MatchCount(), 11); // 4, 40 to 49
}

TEST_F(LogFindBarTest, EscClosesAndGivesTheFocusBack)
{
    QTest::keyClick(&box, Qt::Key_F, Qt::ControlModifier);
    bar().Field()->setText(QStringLiteral("晴れ"));
    ASSERT_FALSE(highlights().empty());
    QTest::keyClick(bar().Field(), Qt::Key_Escape);
    EXPECT_FALSE(bar().isVisible());
    EXPECT_TRUE(highlights().empty());
    EXPECT_TRUE(box.hasFocus());
    // Opened again, the field holds the last text, selected for typing over.
    QTest::keyClick(&box, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(bar().Field()->selectedText(), QStringLiteral("晴れ"));
}

TEST_F(LogFindBarTest, TheMatchesFollowTheLogAsOldLinesLeaveIt)
{
    for (int i = 0; i < ChatLog::LogEntriesCount; ++i)
        log.AddLog(QStringLiteral("bob"), i == 100 ? QStringLiteral("雨 early") : QStringLiteral("x %1").arg(i),
                   LogKindMessage);
    render();
    bar().Open();
    bar().Field()->setText(QStringLiteral("雨"));
    ASSERT_EQ(bar().MatchCount(), 1);
    const QString line = currentLine();
    // Lines drop off the top: the match moves with its line.
    for (int i = 0; i < 50; ++i)
        log.AddLog(QStringLiteral("bob"), QStringLiteral("y %1").arg(i), LogKindMessage);
    render();
    EXPECT_EQ(currentLine(), line);
    ASSERT_EQ(highlights().size(), 1u);
    EXPECT_EQ(highlights()[0].first, QStringLiteral("雨"));
    // And its line drops off too: nothing is left to show.
    for (int i = 0; i < 200; ++i)
        log.AddLog(QStringLiteral("bob"), QStringLiteral("z %1").arg(i), LogKindMessage);
    render();
    EXPECT_EQ(bar().MatchCount(), 0);
    EXPECT_TRUE(bar().Current().isNull());
    EXPECT_TRUE(highlights().empty());
    EXPECT_EQ(bar().Result()->text(), QStringLiteral("見つかりません"));
}

TEST_F(LogFindBarTest, TheContextMenuOffersIt)
{
    QMenu* menu = view.createStandardContextMenu();
    delete menu;
    EXPECT_EQ(view.FindAction()->shortcut(), QKeySequence(QKeySequence::Find));
    // The menu the view opens: the standard entries, then the find entry.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), view.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(view.viewport(), &event);
    QMenu* shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 2000));
    ASSERT_FALSE(shown->actions().isEmpty());
    EXPECT_EQ(shown->actions().back(), view.FindAction());
    shown->actions().back()->trigger();
    shown->close();
    EXPECT_TRUE(bar().isVisible());
}

TEST_F(LogFindBarTest, ASearchStopsAfterSoManyMatches)
{
    log.AddLog(QStringLiteral("bob"), QString(3000, u'あ'), LogKindMessage);
    render();
    bar().Open();
    bar().Field()->setText(QStringLiteral("あ"));
    EXPECT_EQ(bar().MatchCount(), LogFindBar::MaxMatches);
    EXPECT_TRUE(bar().MoreMatches());
    EXPECT_EQ(bar().Result()->text(), QStringLiteral("1/%1+").arg(LogFindBar::MaxMatches));
    EXPECT_EQ(int(view.extraSelections().size()), LogFindBar::MaxMatches);
}
