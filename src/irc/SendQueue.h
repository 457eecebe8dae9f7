// Lines to the server, let out no faster than the server reads them.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>

// Servers close a client that sends more than their receive queue holds before they have read
// it (InspIRCd "RecvQ exceeded" at 8 KiB, hybrid and irc2 "Excess Flood" well below that), and
// a flood-limited server reads a line a second or slower. So lines leave only while what the
// server has not yet acknowledged stays small: each batch ends with a PING of our own, and the
// server's PONG says that everything in front of it has been read.
class SendQueue {
public:
    // Unacknowledged bytes at most, probes included; one line goes alone even when longer.
    static constexpr qsizetype WindowBytes = 1024;
    // Unacknowledged lines at most: a burst, then the server's pace.
    static constexpr int BurstLines = 5;
    // A probe the server never answers (a server that ignores PING) stops the queue no longer than this.
    static constexpr uint32_t ProbePatienceMs = 30000;
    // What one queue may hold; a line beyond it is refused.
    static constexpr qsizetype MaxQueuedBytes = 1024 * 1024;
    // Our probes carry this word and a number, so that their PONGs are told from others.
    static inline const QString ProbeWord = QStringLiteral("parlavo-");

    // write puts one line (CR LF included) on the wire.
    explicit SendQueue(std::function<void(const QByteArray&)> write) : write_(std::move(write)) {}

    // Lines wait until Open(): before the welcome the server answers no PING.
    void Open(uint32_t now);
    bool IsOpen() const { return open_; }
    // Queues line (CR LF included); onSent runs right after it was written. False when the queue is full.
    bool Push(QByteArray line, std::function<void()> onSent, uint32_t now);
    // Writes what the window lets out; call when time passed or an answer came.
    void Pump(uint32_t now);
    // A PONG's text; true when it answered a probe of ours.
    bool Acknowledge(QStringView token, uint32_t now);
    // Sends a probe now unless one is on its way; a liveness check that shares the probes.
    void Probe(uint32_t now);
    // Forgets everything (a closed link); returns how many lines had not been sent.
    int Clear();

    int Waiting() const { return int(lines_.size()); }
    bool ProbeOutstanding() const { return probeOutstanding_; }
    qsizetype Unacknowledged() const { return sentBytes_ - ackedBytes_; }

    // Called whenever the number of waiting lines changes.
    std::function<void(int waiting)> onWaitingChanged;

private:
    struct Entry {
        QByteArray line;
        std::function<void()> onSent;
    };
    bool MayWrite(qsizetype bytes) const;
    void WriteWhatMayGo(uint32_t now);
    void WriteProbe(uint32_t now);
    void Changed();

    std::function<void(const QByteArray&)> write_;
    std::deque<Entry> lines_;
    qsizetype queuedBytes_ = 0;
    bool open_ = false;
    // Counters since Open(): what went out, and what the server has shown it read.
    qsizetype sentBytes_ = 0;
    qsizetype ackedBytes_ = 0;
    int sentLines_ = 0;
    int ackedLines_ = 0;
    // The probe on its way: its number, and the counters as they stood once it was written.
    bool probeOutstanding_ = false;
    uint32_t probeNumber_ = 0;
    uint32_t probeSentAt_ = 0;
    qsizetype probeBytes_ = 0;
    int probeLines_ = 0;
};
