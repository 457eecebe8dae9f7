// The receiving half: framing of CR LF lines, decoding, dispatch on the command word, the member count.
#pragma once

#include "irc/IrcChannel.h"
#include "irc/IrcConnection.h"
#include "irc/IrcLine.h"
#include "irc/IrcRouter.h"
#include "irc/IrcEvents.h"
#include "platform/LineFramer.h"
#include "platform/Socket.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

// A longer line is dropped whole, up to its CR LF, so the buffer stays bounded.
constexpr qsizetype MaxReceivedLineBytes = 64 * 1024;
// What one DataArrival takes from the socket; the socket announces the rest again.
constexpr qsizetype MaxReceivePassBytes = 16 * 1024;
class IrcReceiver {
public:
    // myNick is the session's nickname, which the server's word replaces.
    IrcReceiver(Socket& wsIRC, IrcConnection& connection, IrcRouter& router, IrcEvents& events, QString& myNick);
    ~IrcReceiver();
    IrcReceiver(const IrcReceiver&) = delete;
    IrcReceiver& operator=(const IrcReceiver&) = delete;

    void ReceiveBytes(QByteArrayView data);
    void ProcessLine(const QString& line);
    void JoinChannels();

    // Received bytes that do not form a complete line yet.
    QByteArrayView PendingBytesForTests() const { return IrcBuffer.Pending(); }
    // What is left of a line from a closed connection means nothing on a new one.
    void DropPendingBytes();

    // Who is in the channel, and what the server has said of names.
    const IrcChannel& channel() const { return channel_; }

private:
    using Handler = void (IrcReceiver::*)(const QString& line, const IrcLine& parsed);
    // A line whose head has fewer words after the command word than minParams, or no trailing
    // text where one is needed, is kept in lDebug only.
    struct Command {
        QStringView word; // lower case, or as spelt for the two matched in word 0
        int at;           // the head word that holds it
        int minParams;
        bool needsTrailing;
        Handler handler;
    };
    static const std::array<Command, 19> Commands;

    void OnPing(const QString& line, const IrcLine& parsed);
    void OnServerError(const QString& line, const IrcLine& parsed);
    void OnWelcome(const QString& line, const IrcLine& parsed);
    void OnEndOfMotd(const QString& line, const IrcLine& parsed);
    void OnNickInUse(const QString& line, const IrcLine& parsed);
    void OnNickRefused(const QString& line, const IrcLine& parsed);
    void OnNickUnavailable(const QString& line, const IrcLine& parsed);
    void OnMissingParameter(const QString& line, const IrcLine& parsed);
    void OnJoinRefused(const QString& line, const IrcLine& parsed);
    void OnPong(const QString& line, const IrcLine& parsed);
    void OnCannotSend(const QString& line, const IrcLine& parsed);
    void OnPrivmsgLine(const QString& line, const IrcLine& parsed);
    void OnNoticeLine(const QString& line, const IrcLine& parsed);
    void RefuseNick(IrcEvent::LoginRefused::Why why, const IrcLine& parsed);
    void FailLogin(const IrcEvent::LoginRefused& refusal);
    // True when a second nickname went out in place of the refused one.
    bool TryOtherNick(IrcEvent::LoginRefused::Why why, const IrcLine& parsed);
    void RefuseJoin(IrcEvent::JoinRefused::Why why, const IrcLine& parsed);

    Socket& wsIRC_;
    IrcConnection& connection_;
    IrcRouter& router_;
    IrcEvents& events_;
    LineFramer IrcBuffer{MaxReceivedLineBytes};
    IrcChannel channel_;
};
