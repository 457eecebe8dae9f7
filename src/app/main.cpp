// The program's entry point: one application, one window, started by its Load.
#include "app/fMain.h"
#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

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

} // namespace

int main(int argc, char** argv)
{
    // Font rules go in before the application, which reads fontconfig once.
    Fonts::PrepareFonts();
    QApplication app(argc, argv);
    // The window often lives hidden in the tray; only its unload ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    fMain window;
    routeTerminationTo(window);
    window.Load();
    // An unload inside the start-up's waits asked to quit before there was a loop to leave.
    if (window.Exiting == 1)
        return 0;
    return app.exec();
}
