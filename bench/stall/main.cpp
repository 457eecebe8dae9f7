// Prints the longest gap between ticks of a 1 ms timer while the whole program, window shown, takes a
// flood of channel lines from a server in another thread; run it in a network namespace of its own.
#include "app/fMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Listen binds both on loopback. The window has to connect to them, as ServeIrc waits in accept
// until it does.
constexpr int ServerPort = 6667;
constexpr int HostPort = 6918;
constexpr int DefaultLines = 200000;
// Only a longer gap counts: 50 ms does not, 51 ms does.
constexpr int StallMs = 50;

// Reports success for each call, so the window runs the same with or without a system tray.
class AcceptingTray final : public TrayService {
public:
    bool Add(int, const QString&) override { return true; }
    bool Modify(int, const QString&) override { return true; }
    void Delete() override {}
};

// Returns a listening socket that the caller owns, or ends the program with status 2. SO_REUSEADDR
// lets a new run bind while connections of the last one still linger in TIME_WAIT.
int Listen(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 4) != 0) {
        std::perror("listen");
        std::exit(2);
    }
    return fd;
}

// send may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// Reads until the text holds piece; false when the peer closes first.
bool ReadUntil(int fd, std::string& text, const std::string& piece)
{
    // Received bytes gather in text, so a piece split over two reads is still found.
    char buffer[65536];
    while (text.find(piece) == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        text.append(buffer, size_t(n));
    }
    return true;
}

// With japanese set, odd lines carry the Japanese text and even ones the English. Every line has
// its number, by which main later recognises the last one.
std::string FloodLines(int count, bool japanese)
{
    // "今日はいい天気ですね。" in ISO-2022-JP, so the converter does real work.
    static const std::string jis = "\x1b$B:#F|$O$$$$E75$$G$9$M!#\x1b(B";
    std::string out;
    for (int i = 0; i < count; ++i)
        out += ":bob!u@example PRIVMSG #Ostrova :line " + std::to_string(i) + " " +
               (japanese && i % 2 ? jis : std::string("the quick brown fox jumps over the lazy dog")) + "\r\n";
    return out;
}

// Shared by the server thread and the GUI thread, hence the atomics. main sets go and the server
// thread sets the other flags; sinceFlood is touched by the server thread alone.
struct Server {
    std::atomic<bool> flooding{false};
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> go{false};
    QElapsedTimer sinceFlood;
    std::atomic<qint64> floodMs{0};
};

// Plays one session: waits for the client's registration, welcomes it and joins it to the channel,
// holds until go, then sends the flood. The closing PING is behind every line, so its PONG shows
// that the client has read them all.
void ServeIrc(Server& s, int listener, const std::string& flood)
{
    const int fd = accept(listener, nullptr, nullptr);
    std::string got;
    if (fd < 0 || !ReadUntil(fd, got, "USER ") || !ReadUntil(fd, got, "\r\n")) {
        s.failed = true;
        return;
    }
    SendAll(fd, ":srv 001 bench :welcome\r\n:srv 376 bench :end\r\n:bench!u@example JOIN :#Ostrova\r\n");
    while (!s.go)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    got.clear();
    s.sinceFlood.start();
    s.flooding = true;
    if (!SendAll(fd, flood + "PING :bench\r\n") || !ReadUntil(fd, got, "PONG :bench\r\n"))
        s.failed = true;
    s.floodMs = s.sinceFlood.elapsed();
    s.done = true;
    // Holds the connection open while the ticker sees done and quits the event loop, so the window
    // does not have to handle a disconnection first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close(fd);
}

// Stands in for the host application: accepts the link, discards what arrives and never answers.
// It keeps the link open because the program ends when its host closes it.
void ServeHost(int listener)
{
    const int fd = accept(listener, nullptr, nullptr);
    char buffer[4096];
    while (fd >= 0 && recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so the division by lines further
    // down is always defined.
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : DefaultLines;
    const bool japanese = argc > 2 && std::strcmp(argv[2], "japanese") == 0;

    // The settings come from a temporary folder, so the run neither reads nor changes the user's
    // own.
    QTemporaryDir folder;
    QFile ini(folder.filePath(QStringLiteral("Parlavo.ini")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[Parlavo]\r\nNick=bench\r\nFontName=IPAGothic\r\nFontSize=9\r\n") < 0)
        return 2;
    ini.close();

    Server server;
    // Both sockets listen before the window loads, so its connections queue even if a thread has
    // not reached accept yet. The flood text is also built here, outside the measured time.
    const int ircListener = Listen(ServerPort);
    const int hostListener = Listen(HostPort);
    std::thread irc(ServeIrc, std::ref(server), ircListener, FloodLines(lines, japanese));
    std::thread host(ServeHost, hostListener);
    host.detach();

    AcceptingTray tray;
    fMain window(fMainServices{.tray = &tray, .settingsFolder = folder.path(), .endNow = [](const char* why) {
        std::fprintf(stderr, "ended: %s\n", why);
        std::exit(2);
    }});
    window.Load();
    window.show();

    QElapsedTimer clock;
    clock.start();
    qint64 last = -1, longest = 0, over = 0, ticks = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // A tick that comes late shows how long the event loop was busy: ticks at 100 and 163 ms
        // give a gap of 63, which also counts in over. The first tick has no predecessor, which
        // last = -1 marks.
        if (server.flooding && !server.done && last >= 0) {
            const qint64 gap = now - last;
            longest = std::max(longest, gap);
            over += gap > StallMs ? 1 : 0;
            ++ticks;
        }
        last = now;
        if (server.done || server.failed)
            app.quit();
    });
    ticker.start(1);
    // The window is up and painted before the flood begins.
    QTimer::singleShot(500, [&] { server.go = true; });
    app.exec();
    irc.join();
    if (server.failed) {
        std::fprintf(stderr, "the flood did not complete\n");
        return 1;
    }
    // The flood went through the whole way: its last line is the newest in the log.
    const QString newest = window.chatLog().Entry(0).text;
    if (!newest.startsWith(QStringLiteral("line %1 ").arg(lines - 1))) {
        std::fprintf(stderr, "the newest line in the log is not the flood's last: %s\n", qPrintable(newest.left(60)));
        return 1;
    }
    std::printf("%d %s lines, window shown: %lld ms until PONG (%.2f us a line); longest event-loop gap %lld ms; "
                "%lld gaps over %d ms in %lld ticks\n",
                lines, japanese ? "mixed Japanese" : "ASCII", qlonglong(server.floodMs.load()),
                server.floodMs.load() * 1000.0 / lines, qlonglong(longest), qlonglong(over), StallMs, qlonglong(ticks));
    // _Exit does not flush stdio, so the result has to be written out before it.
    std::fflush(stdout);
    std::_Exit(0); // the host thread still blocks in recv
}
