// CR LF lines out of a byte stream, with a bound on a line and on what is kept of it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Bytes go in as they arrive; Next() hands out complete lines, without their CR LF, in order.
// Lines are taken by offset, so a burst of many lines is not copied once per line. Every call
// reads the members afresh: a handler of a line may append and take further lines (a nested
// event pump) and the outer loop goes on after them, each line handed out once.
class LineFramer {
public:
    // What becomes of a line longer than the limit.
    enum class Overlong {
        Drop,  // skipped whole, up to its CR LF, with one Dropped in its place
        Split, // handed out in pieces of the limit
    };
    struct Item {
        enum Kind { None, Line, Dropped } kind = None;
        // A Line's bytes; valid until the next call on the framer.
        QByteArrayView line;
    };

    explicit LineFramer(qsizetype maxLineBytes, Overlong overlong = Overlong::Drop)
        : maxLineBytes_(maxLineBytes), overlong_(overlong)
    {
    }

    void Append(QByteArrayView data) { buffer_.append(data); }
    // The next line, or a Dropped for an overlong one, or None once no complete line is left.
    // Under Drop, what is kept of an unfinished line never passes the limit (plus a final CR
    // whose LF may come next).
    Item Next();
    // Appends data and hands out each complete line in order: onLine(line), or onDropped() for an
    // overlong one. Each line leaves the buffer before its handler runs, so a handler that pumps
    // events and comes back here takes the following lines, in order, once. A handler that
    // returns false stops the hand-out; what follows waits for the next call.
    template <typename OnLine, typename OnDropped>
    void Feed(QByteArrayView data, OnLine&& onLine, OnDropped&& onDropped)
    {
        Append(data);
        for (Item item; (item = Next()).kind != Item::None;)
            if (!(item.kind == Item::Line ? onLine(item.line) : onDropped()))
                return;
    }
    // Received bytes that do not form a complete line yet.
    QByteArrayView Pending() const { return QByteArrayView(buffer_).sliced(consumed_); }
    // Forgets every byte, a line being dropped included.
    void Clear();

private:
    void compact();

    const qsizetype maxLineBytes_;
    const Overlong overlong_;
    QByteArray buffer_;
    qsizetype consumed_ = 0;   // bytes of buffer_ already handed out
    qsizetype searchFrom_ = 0; // no CR LF starts before this
    bool dropping_ = false;    // inside an overlong line, until its CR LF
};
