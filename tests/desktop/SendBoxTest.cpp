// The message box under real key presses: Up and Down, Tab, Enter on a pasted block.
#include "desktop/SendBox.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Types and pastes into a shown SendBox with simulated key events, then checks its text, its focus
// and the lines it hands out through linesEntered. The fixture plays the box's owner: its handler
// records the lines and calls Accept() inside the signal, which empties the box and puts the lines
// into the history. A handler that returns without Accept() leaves the text where it was, and the
// paste test swaps in one that can do so.
class SendBoxTest : public ::testing::Test {
protected:
    SendBoxTest()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(next);
        // Mixed case and unsorted on purpose: for "ta" the first match is Tanaka, then taro,
        // because n sorts before r whatever the case.
        box->completionNames = [] { return QStringList{QStringLiteral("taro"), QStringLiteral("Tanaka"), QStringLiteral("hanako")}; };
        QObject::connect(box, &SendBox::linesEntered, [this](const QStringList& lines) {
            entered.append(lines);
            box->Accept();
        });
        window.show();
        box->setFocus();
        QApplication::processEvents();
    }

    void type(const QString& text) { QTest::keyClicks(box, text); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(box, k, m); }

    QWidget window;
    SendBox* box = new SendBox(&window);
    QLineEdit* next = new QLineEdit(&window);
    QList<QStringList> entered;
};

TEST_F(SendBoxTest, UpAndDownRecallSentLinesAndTheHalfTypedOne)
{
    for (const char* line : {"first", "second"}) {
        type(QString::fromLatin1(line));
        key(Qt::Key_Return);
    }
    ASSERT_EQ(entered, (QList<QStringList>{{"first"}, {"second"}}));
    type(QStringLiteral("half"));
    key(Qt::Key_Up);
    EXPECT_EQ(box->text(), QStringLiteral("second"));
    // 6 is the length of "second", so a recalled line has the cursor at its end.
    EXPECT_EQ(box->cursorPosition(), 6);
    key(Qt::Key_Up);
    EXPECT_EQ(box->text(), QStringLiteral("first"));
    key(Qt::Key_Up);
    EXPECT_EQ(box->text(), QStringLiteral("first"));
    // Two Downs undo three Ups, since the third Up had nowhere to go: first, then second, then the
    // unsent "half".
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(box->text(), QStringLiteral("half"));
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    EXPECT_EQ(entered.last(), QStringList{"second"});
    EXPECT_TRUE(box->text().isEmpty());
}

TEST_F(SendBoxTest, TabCompletesAndCyclesWhileAnEmptyBoxLetsTheFocusMove)
{
    type(QStringLiteral("ta"));
    key(Qt::Key_Tab);
    EXPECT_EQ(box->text(), QStringLiteral("Tanaka: "));
    key(Qt::Key_Tab);
    EXPECT_EQ(box->text(), QStringLiteral("taro: "));
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(box->text(), QStringLiteral("Tanaka: "));
    // The word in front of the cursor is now "h", which matches hanako alone. It does not start
    // the line, so a space follows the name instead of ": ".
    type(QStringLiteral("hi h"));
    key(Qt::Key_Tab);
    EXPECT_EQ(box->text(), QStringLiteral("Tanaka: hi hanako "));
    EXPECT_TRUE(box->hasFocus());
    type(QStringLiteral("zz"));
    key(Qt::Key_Tab); // nothing to complete: the letters and the focus stay
    EXPECT_EQ(box->text(), QStringLiteral("Tanaka: hi hanako zz"));
    EXPECT_TRUE(box->hasFocus());

    box->clear();
    key(Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus());
}

TEST_F(SendBoxTest, APastedBlockIsSentLineByLineAndALongOneAsksFirst)
{
    QList<qsizetype> asked;
    bool answer = false;
    // Reads answer by reference, so setting it to true later changes the reply without installing
    // a new callback.
    box->confirmLines = [&](qsizetype lines) {
        asked.append(lines);
        return answer;
    };
    // The fixture's handler would accept the block before the refusal could be seen, so it has to
    // go first.
    QObject::disconnect(box, &SendBox::linesEntered, nullptr, nullptr);
    QObject::connect(box, &SendBox::linesEntered, [&](const QStringList& lines) {
        if (!box->ConfirmLines(lines.size()))
            return;
        entered.append(lines);
        box->Accept();
    });

    QApplication::clipboard()->setText(QStringLiteral("one\ntwo\r\nthree"));
    // Typed before the paste, so it becomes part of the block's first line, ">> one".
    type(QStringLiteral(">> "));
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_Return);
    EXPECT_EQ(entered, (QList<QStringList>{{">> one", "two", "three"}}));
    EXPECT_TRUE(asked.isEmpty());

    QApplication::clipboard()->setText(QStringLiteral("1\n2\n3\n4\n5\n6"));
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_Return);
    EXPECT_EQ(asked, QList<qsizetype>{6});
    // Still only the first block: the refused one was never recorded.
    EXPECT_EQ(entered.size(), 1);
    EXPECT_EQ(box->text(), QStringLiteral("1\n2\n3\n4\n5\n6")); // refused: the block stays in the box
    answer = true;
    key(Qt::Key_Return);
    EXPECT_EQ(asked, (QList<qsizetype>{6, 6}));
    EXPECT_EQ(entered.last(), (QStringList{"1", "2", "3", "4", "5", "6"}));
    key(Qt::Key_Up);
    EXPECT_EQ(box->text(), QStringLiteral("1\n2\n3\n4\n5\n6")); // recalled whole
}

TEST_F(SendBoxTest, WhatDidNotGoOutStaysInTheBox)
{
    box->setText(QStringLiteral("one\ntwo\r\nthree"));
    // One of three lines went out, so the other two remain, joined by a plain LF even where CR LF
    // stood.
    box->Accept(1);
    EXPECT_EQ(box->text(), QStringLiteral("two\nthree"));
    box->Accept(0);
    EXPECT_EQ(box->text(), QStringLiteral("two\nthree"));
    box->setText(QStringLiteral("typed"));
    box->Accept(0);
    EXPECT_EQ(box->text(), QStringLiteral("typed"));
    box->clear();
    key(Qt::Key_Up);
    EXPECT_EQ(box->text(), QStringLiteral("one")); // only what went out is history
    key(Qt::Key_Up);
    EXPECT_EQ(box->text(), QStringLiteral("one"));
}

} // namespace
