// The program's entry point: its own options, then one application, one window, started by its Load.
#include "app/CommandLine.h"
#include "app/ExitStatus.h"
#include "app/fMain.h"
#include "desktop/Fonts.h"
#include "desktop/QtTranslations.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <QThreadPool>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int PooledThreadExpiryMs = 2000;

int signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// A termination request (the session ending, a task manager) unloads the window for real,
// as the tray menu's exit item does, so the tray icon goes with the program.
void routeTerminationTo(fMain& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        window.Unload();
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void PrintLine(FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    if (!text.endsWith('\n'))
        std::fputc('\n', to);
    std::fflush(to);
}

// Qt ends with qFatal when no platform plugin can start (no display, one that does not answer, a
// Wayland session without a compositor), after warnings of its own. While the application is
// made, its messages wait, and such an end becomes one line of ours and its own status.
QtMessageHandler qtHandler = nullptr;
bool openingDisplay = false;
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> heldMessages;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (openingDisplay && type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        PrintLine(stderr, NoDisplayText());
        std::_Exit(ExitStatus::NoDisplay);
    }
    if (openingDisplay && type != QtFatalMsg) {
        heldMessages.append({type, context.category, text});
        return;
    }
    qtHandler(type, context, text);
}

void DisplayOpened()
{
    openingDisplay = false;
    qInstallMessageHandler(qtHandler);
    for (const HeldMessage& m : heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        qtHandler(m.type, context, m.text);
    }
    heldMessages.clear();
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything else: these need no display and open no window and no socket.
    switch (FindOwnOption(argc, argv)) {
    case OwnOption::Help: {
        const QCoreApplication core(argc, argv); // for the executable's folder
        PrintLine(stdout, UsageText(LocateSettings(QCoreApplication::applicationDirPath(), ConfigHome())));
        return ExitStatus::Ended;
    }
    case OwnOption::Version:
        PrintLine(stdout, VersionText());
        return ExitStatus::Ended;
    case OwnOption::None:
        break;
    }
    // Before the display is opened, so a wrong argument gets its status whatever the display.
    if (const auto problem = FindArgumentProblem(argc, argv)) {
        PrintLine(stderr, ArgumentProblemText(*problem));
        return ExitStatus::Usage;
    }

    // Font rules go in before the application, which reads fontconfig once.
    Fonts::PrepareFonts();
    qtHandler = qInstallMessageHandler(onQtMessage);
    openingDisplay = true;
    QApplication app(argc, argv);
    // Qt's options that this platform has no use for (-display offscreen) stay in argv, unused.
    DisplayOpened();

    LoadQtTranslations(app);
    // Qt's painter fills large areas (the log's scroll bar, at every repaint of a flood) on the
    // global thread pool, whose threads would otherwise idle on for 30 s after the last one.
    QThreadPool::globalInstance()->setExpiryTimeout(PooledThreadExpiryMs);
    // The window often lives hidden in the tray; only its unload ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    fMain window;
    routeTerminationTo(window);
    window.Load();
    // An unload inside the start-up's waits asked to quit before there was a loop to leave.
    if (window.Exiting == 1)
        return ExitStatus::Ended;
    return app.exec(); // the unload's quit: ExitStatus::Ended
}
