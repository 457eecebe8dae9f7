// The real TCP client socket over QTcpSocket, bent to the states and events that Socket promises.
#pragma once

#include "platform/Socket.h"

#include <QTcpSocket>

class QtSocket final : public Socket {
public:
    QtSocket();
    ~QtSocket() override;

    int State() const override;
    void Connect(const QString& host, quint16 port) override;
    void Close() override;
    void SendData(const QByteArray& data) override;
    QByteArray GetData() override;

private:
    void onQtConnected();
    void onQtReadyRead();
    void onQtError(QAbstractSocket::SocketError error);
    void onQtDisconnected();
    void deliverData();
    void resetSocket();

    QTcpSocket socket_;
    bool failed_ = false;     // state 9 until Close()
    bool peerClosed_ = false; // state 8 until Close()
    bool ownClose_ = false;   // swallows what QTcpSocket signals while we close it ourselves
    bool delivering_ = false; // a DataArrival handler is running
    bool inConnect_ = false;  // an error raised inside connectToHost() is reported afterwards
    int takes_ = 0;           // GetData() calls, to see whether a handler read anything
    unsigned generation_ = 0; // counts Close() and Connect(): which connection a late signal is about
};
