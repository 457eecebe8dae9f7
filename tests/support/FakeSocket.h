// A socket driven by hand: tests set its state and raise its events.
#pragma once

#include "platform/Socket.h"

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
    }
    void SendData(const QByteArray& data) override
    {
        sent += data;
        sends.push_back(data);
        if (onSent)
            onSent(data);
    }
    QByteArray GetData() override { return std::exchange(incoming, QByteArray()); }

    // What the peer or the network does.
    void Accept()
    {
        state = StateConnected;
        if (onConnect)
            onConnect();
    }
    void Fail()
    {
        state = StateError;
        if (onError)
            onError();
    }
    void Receive(const QByteArray& data)
    {
        incoming += data;
        if (onDataArrival)
            onDataArrival();
    }
    void PeerClose()
    {
        state = StateClosing;
        if (onClose)
            onClose();
    }

    int state = StateClosed;
    int connectCalls = 0;
    int closeCalls = 0;
    QString lastHost;
    quint16 lastPort = 0;
    QByteArray sent;               // every byte handed to SendData, in order
    std::vector<QByteArray> sends; // one element per SendData call
    QByteArray incoming;
    std::function<void()> onConnectCalled; // lets a test react to Connect()
    std::function<void(const QByteArray&)> onSent; // lets a test answer as a server would
};
