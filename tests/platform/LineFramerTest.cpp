// The line framer: chunks, a CR at a chunk's end, overlong lines under both rules, nested arrival.
#include "platform/LineFramer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <functional>

namespace {

// The CR LF is not counted: eight bytes and their CR LF still make a line, nine are overlong.
constexpr qsizetype Limit = 8;
// At nine bytes it is longer than Limit, so no line or piece under that limit can be mistaken for
// it.
const QByteArray Dropped = "<dropped>";

// Everything Next() hands out after each chunk, in order; a Dropped shows as "<dropped>".
QList<QByteArray> Drain(LineFramer& framer, const std::function<void(const QByteArray&)>& onLine = {})
{
    QList<QByteArray> out;
    for (;;) {
        const LineFramer::Item item = framer.Next();
        if (item.kind == LineFramer::Item::None)
            return out;
        // The bytes are copied before onLine runs, because the handler may append to the framer or
        // drain it further.
        const QByteArray line = item.kind == LineFramer::Item::Dropped ? Dropped : item.line.toByteArray();
        out << line;
        // The handler runs between two calls of Next(), so a Drain nested in it takes the items
        // this loop would have got next.
        if (onLine)
            onLine(line);
    }
}

// The chunks are appended one by one with a drain after each; items holds what all those drains
// gave together, pending what is left after the last.
struct Case {
    const char* what;
    LineFramer::Overlong rule;
    QList<QByteArray> chunks;
    QList<QByteArray> items;
    QByteArray pending;
};

TEST(LineFramer, LinesFromChunks)
{
    using O = LineFramer::Overlong;
    const QByteArray nine(9, 'x');
    const QByteArray eight(8, 'x');
    // Splitting cuts at the limit: nine x and eight y are 17 bytes, which give eight x, then one x
    // with seven y, and leave one y pending.
    const Case cases[] = {
        {"one line", O::Drop, {"PING\r\n"}, {"PING"}, ""},
        {"lines and an empty one in one chunk", O::Drop, {"a\r\n\r\nb\r\nc"}, {"a", "", "b"}, "c"},
        {"a line over many chunks", O::Drop, {"PI", "N", "G\r", "\n"}, {"PING"}, ""},
        {"a CR at a chunk's end waits for its LF", O::Drop, {"ab\r"}, {}, "ab\r"},
        {"a CR at a chunk's end, then its LF", O::Drop, {"ab\r", "\ncd\r", "\n"}, {"ab", "cd"}, ""},
        {"lone CR and LF stay inside a line", O::Drop, {"a\rb\nc\r\n"}, {"a\rb\nc"}, ""},
        {"a CR then not an LF", O::Drop, {"a\r", "b\r\n"}, {"a\rb"}, ""},
        {"at the limit a line counts", O::Drop, {eight + "\r\n"}, {eight}, ""},
        {"one over, whole in a chunk", O::Drop, {nine + "\r\nok\r\n"}, {Dropped, "ok"}, ""},
        {"one over, unfinished: reported once and nothing kept", O::Drop, {nine, "yyyy", "zz"}, {Dropped}, ""},
        {"an overlong line ends at its CR LF", O::Drop, {nine, "yy\r\nok\r\n"}, {Dropped, "ok"}, ""},
        {"an overlong line's CR LF split between chunks", O::Drop, {nine + "\r", "\nok\r\n"}, {Dropped, "ok"}, ""},
        {"a CR past the limit is kept, nothing else", O::Drop, {nine + "y\r"}, {Dropped}, "\r"},
        {"the limit plus a final CR is not over", O::Drop, {eight + "\r"}, {}, eight + "\r"},
        {"split: a complete line in pieces", O::Split, {nine + "y\r\n"}, {eight, "xy"}, ""},
        {"split: an unfinished line in pieces", O::Split, {nine + "yyyyyyyy"}, {eight, "xyyyyyyy"}, "y"},
        {"split: a final CR stays for its LF", O::Split, {eight + "\r", "\n"}, {eight}, ""},
        {"split: at the limit one piece", O::Split, {eight + "\r\nok\r\n"}, {eight, "ok"}, ""},
    };
    for (const Case& c : cases) {
        LineFramer framer(Limit, c.rule);
        QList<QByteArray> items;
        for (const QByteArray& chunk : c.chunks) {
            framer.Append(chunk);
            items << Drain(framer);
            // The one extra byte is a final CR that may be half of a line end: eight bytes and a
            // CR leave nine pending. Checking after every chunk bounds the buffer during the
            // stream too, not just at its end.
            EXPECT_LE(framer.Pending().size(), Limit + 1) << c.what;
        }
        EXPECT_EQ(items, c.items) << c.what;
        EXPECT_EQ(framer.Pending().toByteArray(), c.pending) << c.what;
    }
}

TEST(LineFramer, ALineHandlerThatTakesFurtherLinesKeepsTheOrder)
{
    // A handler pumps events, and with them the next bytes, which it takes there and then.
    LineFramer framer(Limit);
    QList<QByteArray> nested;
    bool once = false;
    framer.Append("first\r\nsecond\r\nthi");
    const QList<QByteArray> outer = Drain(framer, [&](const QByteArray& line) {
        // The name is compared first, so the flag is set by "first" alone and the nested part runs
        // once.
        if (line != "first" || std::exchange(once, true))
            return;
        // This completes "thi" to "third", adds an overlong line and "fourth", and leaves "fif"
        // unfinished.
        framer.Append("rd\r\n" + QByteArray(20, 'x') + "\r\nfourth\r\nfif");
        nested = Drain(framer);
    });
    // "second" was buffered before the handler ran, yet the nested drain took it, so the outer
    // loop finds nothing more.
    EXPECT_EQ(outer, QList<QByteArray>{"first"});
    EXPECT_EQ(nested, (QList<QByteArray>{"second", "third", Dropped, "fourth"}));
    EXPECT_EQ(framer.Pending().toByteArray(), "fif");
    framer.Append("th\r\n");
    EXPECT_EQ(Drain(framer), QList<QByteArray>{"fifth"});
}

TEST(LineFramer, FeedHandsOutLinesUntilAHandlerStopsAndGoesOnAtTheNextFeed)
{
    LineFramer framer(Limit);
    QList<QByteArray> got;
    const auto feed = [&](const QByteArray& data, const QByteArray& stopAfter) {
        framer.Feed(
            data,
            [&](QByteArrayView line) {
                got << line.toByteArray();
                // Returning false ends Feed after this line; what follows stays in the framer.
                return line != stopAfter;
            },
            [&] {
                got << Dropped;
                return true;
            });
    };
    feed("a\r\nb\r\n" + QByteArray(20, 'x') + "\r\nc\r\nd", "b");
    EXPECT_EQ(got, (QList<QByteArray>{"a", "b"}));
    // The new bytes merely end "d"; the dropped line and "c" were left over from the stopped call
    // and must come out before it.
    feed("\r\n", "");
    EXPECT_EQ(got, (QList<QByteArray>{"a", "b", Dropped, "c", "d"}));
}

TEST(LineFramer, ClearForgetsALineBeingDropped)
{
    LineFramer framer(Limit);
    framer.Append(QByteArray(20, 'x'));
    EXPECT_EQ(Drain(framer), QList<QByteArray>{Dropped});
    // Without this the framer would still be skipping to the next CR LF, and "tail" would vanish
    // as the end of the overlong line.
    framer.Clear();
    framer.Append("tail\r\n");
    EXPECT_EQ(Drain(framer), QList<QByteArray>{"tail"}) << "a new stream does not finish the dropped line";
}

TEST(LineFramer, ABurstOfManyLinesLeavesOnlyItsUnfinishedTail)
{
    // Each line has 17 bytes, so under Limit all would be dropped, and the count below would not
    // show it.
    LineFramer framer(512);
    framer.Append(QByteArray("PRIVMSG #x :hello\r\n").repeated(50000) + "PRIV");
    EXPECT_EQ(Drain(framer).size(), 50000);
    EXPECT_EQ(framer.Pending().toByteArray(), "PRIV");
}

} // namespace
