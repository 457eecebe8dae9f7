// The host link: connect with a bounded wait, register, take the host's lines, end with the host.
#include "plugin/PluginLink.h"

#include "platform/CodePage932.h"
#include "platform/LinkWait.h"

#include <algorithm>
#include <utility>

namespace {

// The blank belongs to the command: the plug-in's name follows it directly in PluginConnect().
constexpr char RegisterCommand[] = "JOIN ";
constexpr char PluginName[] = "BBS 雑談プラグイン"; // the name the host lists the plug-in under
constexpr char ShowRequest[] = "OPTI";
constexpr char LineEnd[] = "\r\n";
constexpr char NoHostMessage[] = "no host answered on 127.0.0.1:6918 within 2000 ms; ending";
constexpr char HostClosedMessage[] = "the host closed the link on 127.0.0.1:6918; ending";

} // namespace

PluginLink::PluginLink(Socket& wsPlugin, Clock& clock, std::function<void()> showWindow,
                       std::function<void(PluginEnd end, const char* why)> endNow)
    : wsPlugin_(wsPlugin), clock_(clock), showWindow_(std::move(showWindow)), endNow_(std::move(endNow))
{
    wsPlugin_.onDataArrival = [this] { PluginReceive(wsPlugin_.GetData()); };
    wsPlugin_.onClose = [this] { PluginClosed(); };
}

PluginLink::~PluginLink()
{
    // Both handlers capture this, and the socket is only borrowed, so an event raised after
    // destruction would otherwise call into a dead object.
    wsPlugin_.onDataArrival = nullptr;
    wsPlugin_.onClose = nullptr;
}

void PluginLink::PluginConnect()
{
    if (wsPlugin_.State() != Socket::StateClosed)
        wsPlugin_.Close();
    wsPlugin_.Connect(QString::fromLatin1(PluginHost), PluginPort);
    // Events are pumped during the wait, so PluginClosed() can run inside it. It sets ended_,
    // which the last argument reports to stop the wait.
    const LinkWaitEnd waited =
        WaitForLink(wsPlugin_, clock_, clock_.TickCount(),
                    {.pollMs = PluginPollMs, .limitMs = PluginConnectWaitMs, .waitsAtLimit = true},
                    [this] { return ended_; });
    // end() has already run in this case; going on would call endNow_ a second time or send on a
    // closed socket.
    if (waited == LinkWaitEnd::Stopped)
        return; // the host closed the link inside the pump
    if (waited == LinkWaitEnd::TimedOut) {
        end(PluginEnd::NoHost, NoHostMessage);
        return;
    }
    PluginSend(QLatin1String(RegisterCommand) + QString::fromUtf8(PluginName));
}

void PluginLink::PluginReceive(const QByteArray& data)
{
    PluginBuffer_.Feed(
        data,
        [this](QByteArrayView line) {
            PluginHandleLine(CodePage932::ToUnicode(line));
            return !ended_;
        },
        [] { return true; }); // nothing the host says is worth a line in the log
}

void PluginLink::PluginHandleLine(const QString& line)
{
    if (onHostLine)
        onHostLine(line);
    // Only the beginning has to match, with case, so "OPTI" followed by anything shows the window.
    // Other lines go no further than onHostLine.
    if (line.startsWith(QLatin1String(ShowRequest)) && showWindow_)
        showWindow_();
}

void PluginLink::PluginSend(const QString& text)
{
    // Text for a link that is not up is dropped without a report, not kept for later.
    if (!wsPlugin_.IsUp())
        return;
    wsPlugin_.SendData(CodePage932::FromUnicode(text) + LineEnd);
}

void PluginLink::PluginClosed()
{
    end(PluginEnd::HostClosed, HostClosedMessage);
}

void PluginLink::end(PluginEnd end, const char* why)
{
    // Closing comes first and raises no onClose, so PluginClosed() is not entered again. ended_ is
    // set before endNow_ so that, should that call return, the wait and the line handler see the
    // end.
    wsPlugin_.Close();
    ended_ = true;
    endNow_(end, why);
}
