// A TCP client socket with the states and events that both of the program's links rely on.
#pragma once

#include "platform/Event.h"

#include <QByteArray>
#include <QFlags>
#include <QString>

// What the check of a secure connection found wrong.
enum class TlsProblem {
    Expired = 0x01,
    NotYetValid = 0x02,
    WrongHost = 0x04,     // the certificate is for another name
    UnknownIssuer = 0x08, // no trusted certificate vouches for it
    OtherCertificate = 0x10,
    Handshake = 0x20, // no secure connection came about, with no certificate to blame
};
Q_DECLARE_FLAGS(TlsProblems, TlsProblem)
Q_DECLARE_OPERATORS_FOR_FLAGS(TlsProblems)

// Why a connection failed, as far as the system tells.
enum class SocketFailure { None, Refused, TimedOut, NoRoute, HostNotFound, Tls, Other };

class Socket {
public:
    static constexpr int StateClosed = 0;
    static constexpr int StateOpen = 1;
    static constexpr int StateConnecting = 6;
    static constexpr int StateConnected = 7;
    static constexpr int StateClosing = 8;
    static constexpr int StateError = 9;

    virtual ~Socket() = default;

    // The current state, at once; 1 and 7 both mean the link is up.
    virtual int State() const = 0;
    bool IsUp() const
    {
        const int state = State();
        return state == StateConnected || state == StateOpen;
    }
    // Starts connecting and returns at once; the outcome shows in State() and the events.
    virtual void Connect(const QString& host, quint16 port) = 0;
    // Back to state 0 at once; a close made by the program raises no onClose.
    virtual void Close() = 0;
    // Queues bytes for sending; successive calls reach the wire in call order.
    virtual void SendData(const QByteArray& data) = 0;
    // What was received and not yet taken, at most maxBytes of it; the rest is announced
    // again by a later onDataArrival.
    virtual QByteArray GetData(qsizetype maxBytes = AllBytes) = 0;

    static constexpr qsizetype AllBytes = -1;
    // Why the secure connection failed, while State() reads 9 for it; empty for every other
    // failure and for a socket without TLS.
    virtual TlsProblems LastTlsProblems() const { return {}; }
    // Why the socket failed, while State() reads 9; None in every other state.
    virtual SocketFailure LastFailure() const { return State() == StateError ? SocketFailure::Other : SocketFailure::None; }

    // Raised on the user-interface thread, between handlers or inside a pump of events.
    Event<void()> onConnect;      // the connection is established
    Event<void()> onClose;        // the peer closed the connection (after its last data)
    Event<void()> onError;        // the socket failed; State() reads 9 until Close()
    Event<void()> onDataArrival;  // data is waiting for GetData()
};
