// The host link: connect with a bounded wait, register, take the host's lines, end with the host.
#include "plugin/PluginLink.h"

#include "platform/CodePage932.h"

#include <utility>

namespace {

constexpr char RegisterCommand[] = "JOIN ";
constexpr char PluginName[] = "BBS 雑談プラグイン"; // the name the host lists the plug-in under
constexpr char ShowRequest[] = "OPTI";
constexpr char LineEnd[] = "\r\n";
constexpr char NoHostMessage[] = "parlavo: no host answered on 127.0.0.1:6918 within 2000 ms; ending";
constexpr char HostClosedMessage[] = "parlavo: the host closed the link on 127.0.0.1:6918; ending";

} // namespace

PluginLink::PluginLink(Socket& wsPlugin, Clock& clock, std::function<void()> showWindow,
                       std::function<void(const char* why)> endNow)
    : wsPlugin_(wsPlugin), clock_(clock), showWindow_(std::move(showWindow)), endNow_(std::move(endNow))
{
    wsPlugin_.onDataArrival = [this] { PluginReceive(wsPlugin_.GetData()); };
    wsPlugin_.onClose = [this] { PluginClosed(); };
}

void PluginLink::PluginConnect()
{
    if (wsPlugin_.State() != Socket::StateClosed)
        wsPlugin_.Close();
    wsPlugin_.Connect(QString::fromLatin1(PluginHost), PluginPort);
    const uint32_t start = clock_.TickCount();
    for (;;) {
        clock_.SleepMs(PluginPollMs);
        clock_.PumpEvents();
        if (ended_)
            return; // the host closed the link inside the pump
        const int state = wsPlugin_.State();
        if (state == Socket::StateConnected || state == Socket::StateOpen)
            break;
        if (ElapsedMs(start, clock_.TickCount()) > PluginConnectWaitMs) {
            end(NoHostMessage);
            return;
        }
    }
    PluginSend(QLatin1String(RegisterCommand) + QString::fromUtf8(PluginName));
}

void PluginLink::PluginReceive(const QByteArray& data)
{
    PluginBuffer_ += data;
    for (;;) {
        const qsizetype crlf = PluginBuffer_.indexOf(LineEnd);
        if (crlf < 0)
            break;
        const QByteArray line = PluginBuffer_.first(crlf);
        PluginBuffer_.remove(0, crlf + 2);
        // Take the line out before handling it: the handler may pump events and come back here.
        if (std::exchange(dropping_, false) || line.size() > PluginLineLimit)
            continue;
        PluginHandleLine(CodePage932::ToUnicode(line));
        if (ended_)
            return;
    }
    if (PluginBuffer_.size() > PluginLineLimit) {
        // Keep a final CR: it may be the first half of the CR LF that ends the dropped line.
        PluginBuffer_ = PluginBuffer_.endsWith('\r') ? QByteArray("\r") : QByteArray();
        dropping_ = true;
    }
}

void PluginLink::PluginHandleLine(const QString& line)
{
    if (onHostLine)
        onHostLine(line);
    if (line.startsWith(QLatin1String(ShowRequest)) && showWindow_)
        showWindow_();
}

void PluginLink::PluginSend(const QString& text)
{
    const int state = wsPlugin_.State();
    if (state != Socket::StateConnected && state != Socket::StateOpen)
        return;
    wsPlugin_.SendData(CodePage932::FromUnicode(text) + LineEnd);
}

void PluginLink::PluginClosed()
{
    end(HostClosedMessage);
}

void PluginLink::end(const char* why)
{
    wsPlugin_.Close();
    ended_ = true;
    endNow_(why);
}
