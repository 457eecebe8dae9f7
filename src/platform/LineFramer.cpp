// CR LF framing for every byte stream of the program: the IRC server, the host link, the stand-in host.
#include "platform/LineFramer.h"

#include <algorithm>
#include <utility>

LineFramer::Item LineFramer::Next()
{
    for (;;) {
        const qsizetype end = buffer_.indexOf("\r\n", searchFrom_);
        const qsizetype start = consumed_;
        if (end < 0)
            break;
        if (end - start > maxLineBytes_ && overlong_ == Overlong::Split) {
            consumed_ += maxLineBytes_;
            searchFrom_ = end;
            return {Item::Line, QByteArrayView(buffer_).sliced(start, maxLineBytes_)};
        }
        consumed_ = searchFrom_ = end + 2;
        if (std::exchange(dropping_, false))
            continue; // the tail of an overlong line, already reported
        if (end - start > maxLineBytes_)
            return {Item::Dropped, {}};
        return {Item::Line, QByteArrayView(buffer_).sliced(start, end - start)};
    }
    searchFrom_ = std::max(consumed_, buffer_.size() - 1);
    // A final CR stays: its LF may be the next byte to arrive.
    const qsizetype keep = buffer_.endsWith('\r') ? 1 : 0;
    const bool over = buffer_.size() - consumed_ - keep > maxLineBytes_;
    if (over && overlong_ == Overlong::Split) {
        const qsizetype start = consumed_;
        consumed_ += maxLineBytes_;
        return {Item::Line, QByteArrayView(buffer_).sliced(start, maxLineBytes_)};
    }
    const bool report = over && !dropping_;
    if (over)
        dropping_ = true;
    if (dropping_)
        consumed_ = searchFrom_ = buffer_.size() - keep;
    compact();
    return {report ? Item::Dropped : Item::None, {}};
}

void LineFramer::Clear()
{
    buffer_.clear();
    consumed_ = searchFrom_ = 0;
    dropping_ = false;
}

void LineFramer::compact()
{
    if (consumed_ == 0)
        return;
    if (consumed_ == buffer_.size())
        buffer_.clear(); // gives back what a burst took
    else if (buffer_.capacity() > 4 * maxLineBytes_)
        buffer_ = buffer_.sliced(consumed_);
    else
        buffer_.remove(0, consumed_);
    searchFrom_ -= consumed_;
    consumed_ = 0;
}
