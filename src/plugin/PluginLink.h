// The host link: register with the host on 127.0.0.1:6918, obey its show request, end with it.
#pragma once

#include "platform/Clock.h"
#include "platform/Socket.h"

#include <QString>
#include <functional>

class PluginLink {
public:
    // endNow ends the process at once (the real one never returns); why is one line for stderr.
    PluginLink(Socket& wsPlugin, Clock& clock, std::function<void()> showWindow,
               std::function<void(const char* why)> endNow);

    void PluginConnect();
    void PluginSend(const QString& text);
};
