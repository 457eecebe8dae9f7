// The message box's rules without the widget: the sent-line history, nickname completion, a block's lines.
#include "desktop/TypedLine.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

QString S(const char16_t* text) { return QString::fromUtf16(text); }

TEST(SentLines, UpAndDownWalkTheLinesAndKeepTheHalfTypedOne)
{
    SentLines sent;
    EXPECT_EQ(sent.Older(S(u"draft")), std::nullopt); // nothing sent yet: the box keeps its text
    for (const char16_t* line : {u"one", u"two", u"", u"two", u"三"})
        sent.Add(S(line));
    EXPECT_EQ(sent.size(), 3); // the empty line and the repeat are not kept

    EXPECT_EQ(sent.Newer(S(u"half")), std::nullopt);
    EXPECT_EQ(sent.Older(S(u"half")), S(u"三"));
    EXPECT_EQ(sent.Older(S(u"三")), S(u"two"));
    EXPECT_EQ(sent.Older(S(u"two")), S(u"one"));
    EXPECT_EQ(sent.Older(S(u"one")), std::nullopt);
    EXPECT_EQ(sent.Newer(S(u"one")), S(u"two"));
    EXPECT_EQ(sent.Newer(S(u"two")), S(u"三"));
    EXPECT_EQ(sent.Newer(S(u"三")), S(u"half"));
    EXPECT_EQ(sent.Newer(S(u"half")), std::nullopt);
}

TEST(SentLines, AnEditedRecalledLineWaitsUntilTheNextSend)
{
    SentLines sent;
    sent.Add(S(u"one"));
    sent.Add(S(u"two"));
    EXPECT_EQ(sent.Older(QString()), S(u"two"));
    EXPECT_EQ(sent.Older(S(u"two, edited")), S(u"one"));
    EXPECT_EQ(sent.Newer(S(u"one")), S(u"two, edited"));
    EXPECT_EQ(sent.Newer(S(u"two, edited")), QString()); // the box was empty
    sent.Add(S(u"two, edited"));
    EXPECT_EQ(sent.Older(QString()), S(u"two, edited"));
    EXPECT_EQ(sent.Older(S(u"two, edited")), S(u"two")); // the line as sent, not as edited
}

TEST(SentLines, KeepsTheNewestLinesOnly)
{
    SentLines sent;
    for (int i = 0; i < SentLines::MaxLines + 50; ++i)
        sent.Add(QString::number(i));
    EXPECT_EQ(sent.size(), SentLines::MaxLines);
    std::optional<QString> line;
    for (QString shown; (line = sent.Older(shown)); shown = *line) {
    }
    EXPECT_EQ(sent.Newer(QString::number(50)), QString::number(51));
    EXPECT_GE(SentLines::MaxLines, 100);
}

TEST(CompleteNick, FirstTab)
{
    const QStringList names = {S(u"bob"), S(u"Alice"), S(u"alfred"), S(u"[away]"), S(u"carol")};
    const struct {
        const char16_t* text;
        qsizetype cursor;
        const char16_t* completed; // nullptr: no completion
        qsizetype newCursor;
    } cases[] = {
        {u"al", 2, u"alfred: ", 8},               // at the start: ": ", alphabetical, any case
        {u"AL", 2, u"alfred: ", 8},
        {u"hi b", 4, u"hi bob ", 7},              // elsewhere: a space
        {u"hi b there", 4, u"hi bob  there", 7},  // the text after the cursor stays
        {u"[a", 2, u"[away]: ", 8},
        {u"hi car", 6, u"hi carol ", 9},
        {u"hi ", 3, nullptr, 0},                  // no word in front of the cursor
        {u"", 0, nullptr, 0},
        {u"hi zed", 6, nullptr, 0},               // nobody by that name
        {u"hi bob", 99, u"hi bob ", 7},           // a cursor past the end is at the end
    };
    for (const auto& c : cases) {
        const auto done = CompleteNick(S(c.text), c.cursor, names, std::nullopt);
        if (!c.completed) {
            EXPECT_EQ(done, std::nullopt) << S(c.text).toStdString();
            continue;
        }
        ASSERT_TRUE(done) << S(c.text).toStdString();
        EXPECT_EQ(done->text, S(c.completed));
        EXPECT_EQ(done->cursor, c.newCursor) << S(c.text).toStdString();
    }
}

TEST(CompleteNick, TabAgainCyclesThroughTheMatchesBothWays)
{
    const QStringList names = {S(u"anna"), S(u"Al"), S(u"bob"), S(u"alex"), S(u"alex")};
    auto tab = [&](const std::optional<CompletedLine>& from, bool backward = false) {
        return CompleteNick(from->text, from->cursor, names, from->completion, backward);
    };
    std::optional<CompletedLine> line = CompleteNick(S(u"yo a"), 4, names, std::nullopt);
    QStringList seen;
    for (int i = 0; i < 4; ++i, line = tab(line))
        seen << line->text;
    EXPECT_EQ(seen, (QStringList{S(u"yo Al "), S(u"yo alex "), S(u"yo anna "), S(u"yo Al ")}));
    EXPECT_EQ(line->cursor, 8);
    line = tab(line, true);
    EXPECT_EQ(line->text, S(u"yo Al "));
    line = tab(line, true);
    EXPECT_EQ(line->text, S(u"yo anna "));

    // Typed over, the old completion no longer shows: the word in front of the cursor is a new prefix.
    const auto fresh = CompleteNick(S(u"yo anna b"), 9, names, line->completion);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->text, S(u"yo anna bob "));
    // At the start of the line the suffix comes along as the names change.
    const auto start = CompleteNick(S(u"a"), 1, names, std::nullopt);
    EXPECT_EQ(tab(start)->text, S(u"alex: "));
}

TEST(TypedLines, ABlockIsItsLinesAndOneLineIsAsTyped)
{
    const struct {
        const char16_t* text;
        QStringList lines;
    } cases[] = {
        {u"one line", {S(u"one line")}},
        {u"", {QString()}},                 // Enter in an empty box still sends, as it always did
        {u"  ", {S(u"  ")}},
        {u"one\ntwo\nthree", {S(u"one"), S(u"two"), S(u"three")}},
        {u"one\r\ntwo\rthree\n", {S(u"one"), S(u"two"), S(u"three")}},
        {u"\n\none\n\n\n two \n", {S(u"one"), S(u" two ")}},
        {u"\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypedLines(S(c.text)), c.lines) << S(c.text).toStdString();
}

} // namespace
