// Prints the longest gap between ticks of a 1 ms timer while the whole program, window shown, takes a
// flood of channel lines from the scripted server in another process; run it in a network namespace of its own.
#include "app/fMain.h"
#include "standin-host/StandinHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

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

// The scripted IRC server of the tests (tests/support/scripted_server.py) in a process of its own:
// it logs the program in and then sends the flood when told, timing it until the PONG behind it.
class ScriptedServer {
public:
    ScriptedServer()
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                lines_.append(process_.readLine().trimmed());
        });
        process_.start(QStringLiteral("python3"), {QStringLiteral(PARLAVO_SCRIPTED_SERVER), QStringLiteral("console")});
    }

    // Pumps events until the server said word on a line of its own.
    bool WaitFor(const QByteArray& word, int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (!lines_.contains(word) && process_.state() != QProcess::NotRunning && waited.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return lines_.contains(word);
    }

    void Flood(const QString& path) { process_.write("ping flood 300 " + QFile::encodeName(path) + "\n"); }
    // Milliseconds from the flood's start until the PONG behind it; -1 while none came, -2 for a failure.
    qint64 FloodMs() const
    {
        for (const QByteArray& line : lines_)
            if (line.startsWith("result ping:flood "))
                return line.endsWith(" none") ? -2 : line.mid(18).toLongLong();
        return process_.state() == QProcess::NotRunning ? -2 : -1;
    }

private:
    QProcess process_;
    QList<QByteArray> lines_;
};

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : DefaultLines;
    const bool japanese = argc > 2 && std::strcmp(argv[2], "japanese") == 0;

    QTemporaryDir folder;
    QFile ini(folder.filePath(QStringLiteral("Parlavo.ini")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[Parlavo]\r\nNick=bench\r\nFontName=IPAGothic\r\nFontSize=9\r\n") < 0)
        return 2;
    ini.close();

    StandinHost host;
    ScriptedServer server;
    QFile flood(folder.filePath(QStringLiteral("flood")));
    if (!host.Listen() || !server.WaitFor("listening", 10000) || !flood.open(QIODevice::WriteOnly) ||
        flood.write(FloodLines(lines, japanese).c_str()) < 0)
        return 2;
    flood.close();

    AcceptingTray tray;
    fMain window(fMainServices{.tray = &tray, .settingsFolder = folder.path(), .endNow = [](const char* why) {
        std::fprintf(stderr, "ended: %s\n", why);
        std::exit(2);
    }});
    window.Load();
    window.show();
    if (!server.WaitFor("ready", 10000)) {
        std::fprintf(stderr, "the program did not log in\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 last = -1, longest = 0, over = 0, ticks = 0;
    bool flooding = false;
    qint64 floodMs = -1;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        floodMs = server.FloodMs();
        if (flooding && floodMs == -1 && last >= 0) {
            const qint64 gap = now - last;
            longest = std::max(longest, gap);
            over += gap > StallMs ? 1 : 0;
            ++ticks;
        }
        last = now;
        if (floodMs != -1)
            app.quit();
    });
    ticker.start(1);
    // The window is up and painted before the flood begins.
    QTimer::singleShot(500, [&] {
        flooding = true;
        server.Flood(flood.fileName());
    });
    app.exec();
    if (floodMs < 0) {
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
                lines, japanese ? "mixed Japanese" : "ASCII", qlonglong(floodMs), floodMs * 1000.0 / lines, qlonglong(longest), qlonglong(over), StallMs, qlonglong(ticks));
    std::fflush(stdout);
    std::_Exit(0); // nothing of the window's shutdown is measured
}
