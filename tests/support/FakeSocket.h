// A socket driven by hand: tests set its state and raise its events.
#pragma once

#include "platform/Socket.h"

#include <algorithm>
#include <utility>
#include <vector>

class FakeSocket final : public Socket {
public:
    int State() const override { return state; }
    void Connect(const QString& host, quint16 port) override
    {
        ++connectCalls;
        lastHost = host;
        lastPort = port;
        state = StateConnecting;
        if (onConnectCalled)
            onConnectCalled();
    }
    void Close() override
    {
        ++closeCalls;
        state = StateClosed;
        tlsProblems = {};
    }
    void SendData(const QByteArray& data) override
    {
        sent += data;
        sends.push_back(data);
        if (onSent)
            onSent(data);
    }
    QByteArray GetData(qsizetype maxBytes = AllBytes) override
    {
        ++takes;
        const qsizetype n = maxBytes < 0 ? incoming.size() : std::min(maxBytes, incoming.size());
        taken.push_back(n);
        QByteArray data = incoming.first(n);
        incoming.remove(0, n);
        return data;
    }
    TlsProblems LastTlsProblems() const override { return tlsProblems; }
    SocketFailure LastFailure() const override { return state == StateError ? failure : SocketFailure::None; }

    // What the peer or the network does.
    void Accept()
    {
        state = StateConnected;
        if (onConnect)
            onConnect();
    }
    void Fail(TlsProblems why = {}, SocketFailure kind = SocketFailure::Other)
    {
        state = StateError;
        tlsProblems = why;
        failure = why ? SocketFailure::Tls : kind;
        if (onError)
            onError();
    }
    // As the real socket does, announces the data again until a handler has taken it all.
    void Receive(const QByteArray& data)
    {
        incoming += data;
        while (onDataArrival && !incoming.isEmpty()) {
            const int before = takes;
            onDataArrival();
            if (takes == before)
                break;
        }
    }
    void PeerClose()
    {
        state = StateClosing;
        if (onClose)
            onClose();
    }

    int state = StateClosed;
    TlsProblems tlsProblems;
    SocketFailure failure = SocketFailure::None;
    int connectCalls = 0;
    int closeCalls = 0;
    int takes = 0;                 // GetData() calls
    std::vector<qsizetype> taken;  // the bytes each of them returned
    QString lastHost;
    quint16 lastPort = 0;
    QByteArray sent;               // every byte handed to SendData, in order
    std::vector<QByteArray> sends; // one element per SendData call
    QByteArray incoming;
    std::function<void()> onConnectCalled; // lets a test react to Connect()
    std::function<void(const QByteArray&)> onSent; // lets a test answer as a server would
};
