// The send queue: a window of unacknowledged bytes, closed by our own PINGs' PONGs.
#include "irc/SendQueue.h"

#include "platform/Clock.h"

// Lets lines out only while the unacknowledged bytes and lines stay within limits. Push queues,
// WriteWhatMayGo writes what fits, and a numbered PING follows when lines remain; its PONG, handed
// to Acknowledge, frees the room and pumps again. Lines pushed before Open wait for it, and Clear
// drops the queue and closes it.
void SendQueue::Open(uint32_t now)
{
    open_ = true;
    sentBytes_ = ackedBytes_ = 0;
    sentLines_ = ackedLines_ = 0;
    probeOutstanding_ = false;
    Pump(now);
}

bool SendQueue::Push(QByteArray line, std::function<void()> onSent, uint32_t now)
{
    if (queuedBytes_ + line.size() > MaxQueuedBytes)
        return false;
    // A line that is queued and written at once leaves the count as it was, so no change is
    // reported.
    const int before = Waiting();
    queuedBytes_ += line.size();
    lines_.push_back({std::move(line), std::move(onSent)});
    WriteWhatMayGo(now);
    if (Waiting() != before)
        Changed();
    return true;
}

bool SendQueue::MayWrite(qsizetype bytes) const
{
    // Lets a line larger than the whole window go out alone; otherwise it would block the queue
    // for good.
    if (Unacknowledged() == 0)
        return true;
    return Unacknowledged() + bytes <= WindowBytes && sentLines_ - ackedLines_ < BurstLines;
}

void SendQueue::Pump(uint32_t now)
{
    const int before = Waiting();
    WriteWhatMayGo(now);
    if (Waiting() != before)
        Changed();
}

void SendQueue::WriteWhatMayGo(uint32_t now)
{
    if (!open_)
        return;
    // A server that does not answer our PING at all would otherwise hold the queue for ever.
    if (probeOutstanding_ && ElapsedMs(probeSentAt_, now) >= ProbePatienceMs) {
        // The same step a PONG causes. It happens only when Push or Pump is called, so a waiting
        // queue needs regular pumping.
        ackedBytes_ = probeBytes_;
        ackedLines_ = probeLines_;
        probeOutstanding_ = false;
    }
    // open_ is read again each round because a callback may have called Clear.
    while (open_ && !lines_.empty() && MayWrite(lines_.front().line.size())) {
        // Out of the queue before it is written: what the callbacks do may pump the queue again.
        Entry entry = std::move(lines_.front());
        lines_.pop_front();
        queuedBytes_ -= entry.line.size();
        sentBytes_ += entry.line.size();
        ++sentLines_;
        write_(entry.line);
        if (entry.onSent)
            entry.onSent();
    }
    if (open_ && !lines_.empty() && !probeOutstanding_)
        WriteProbe(now);
}

bool SendQueue::Acknowledge(QStringView token, uint32_t now)
{
    if (token.endsWith(QChar(0)))
        token.chop(1);
    // A late PONG to an earlier probe frees nothing, yet returns true because the token is still
    // one of ours.
    if (!probeOutstanding_ || token != QString(ProbeWord + QString::number(probeNumber_)))
        return token.startsWith(ProbeWord);
    ackedBytes_ = probeBytes_;
    ackedLines_ = probeLines_;
    probeOutstanding_ = false;
    Pump(now);
    return true;
}

void SendQueue::Probe(uint32_t now)
{
    if (!probeOutstanding_)
        WriteProbe(now);
}

void SendQueue::WriteProbe(uint32_t now)
{
    ++probeNumber_;
    const QByteArray probe = "PING :" + ProbeWord.toLatin1() + QByteArray::number(probeNumber_) + "\r\n";
    sentBytes_ += probe.size();
    // Taken after the PING's own bytes are added, so its PONG covers those too: 400 bytes sent and
    // a 20-byte PING give 420. The PING does not count as a line.
    probeBytes_ = sentBytes_;
    probeLines_ = sentLines_;
    probeSentAt_ = now;
    probeOutstanding_ = true;
    write_(probe);
}

int SendQueue::Clear()
{
    const int dropped = Waiting();
    lines_.clear();
    queuedBytes_ = 0;
    open_ = false;
    probeOutstanding_ = false;
    sentBytes_ = ackedBytes_ = 0;
    sentLines_ = ackedLines_ = 0;
    if (dropped > 0)
        Changed();
    return dropped;
}

void SendQueue::Changed()
{
    if (onWaitingChanged)
        onWaitingChanged(Waiting());
}
