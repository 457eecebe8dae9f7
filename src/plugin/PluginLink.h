// The host link: register with the host on 127.0.0.1:6918, obey its show request, end with it.
#pragma once

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/LineFramer.h"
#include "platform/Socket.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

// Why the link ended the program.
enum class PluginEnd { NoHost, HostClosed };

class PluginLink {
public:
    static constexpr char PluginHost[] = "127.0.0.1";
    static constexpr quint16 PluginPort = 6918;
    static constexpr uint32_t PluginConnectWaitMs = 2000; // more than this and the program ends
    static constexpr int PluginPollMs = 20;
    // A host line longer than this is dropped up to its CR LF, so the buffer stays bounded.
    static constexpr qsizetype PluginLineLimit = 64 * 1024;

    // endNow ends the process at once (the real one never returns); why is one line for stderr,
    // without the program's name. Installs the socket's onDataArrival and onClose handlers.
    PluginLink(Socket& wsPlugin, Clock& clock, std::function<void()> showWindow,
               std::function<void(PluginEnd end, const char* why)> endNow);
    ~PluginLink();
    PluginLink(const PluginLink&) = delete;
    PluginLink& operator=(const PluginLink&) = delete;

    // Returns once the link is up and the registration is sent, or after calling endNow.
    void PluginConnect();
    // Bytes as the socket delivers them; each complete line is decoded from code page 932 on
    // its own, so a double-byte character split between two chunks stays whole.
    void PluginReceive(const QByteArray& data);
    void PluginHandleLine(const QString& line);
    void PluginSend(const QString& text);
    void PluginClosed();

    // Every line the host sends, decoded, before it is acted on.
    Event<void(const QString& line)> onHostLine;

    // Received bytes not yet ended by CR LF.
    QByteArray PluginBufferForTests() const { return PluginBuffer_.Pending().toByteArray(); }

private:
    void end(PluginEnd end, const char* why);

    Socket& wsPlugin_;
    Clock& clock_;
    std::function<void()> showWindow_;
    std::function<void(PluginEnd, const char*)> endNow_;
    LineFramer PluginBuffer_{PluginLineLimit};
    bool ended_ = false;
};
