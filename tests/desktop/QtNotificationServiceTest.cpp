// The D-Bus notification service against a notification daemon of the test's own on a private bus.
#include "desktop/QtNotificationService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

// Runs the notification service against a recording daemon over a bus process started for each
// test. The fixture holds two connections to that bus, one for the daemon and one for the service,
// so calls and signals really travel between them. Both ends live in the test's thread and
// progress only while events are handled, so the tests wait with PumpUntil, which handles events
// until a condition holds or time runs out. A test calls StartDaemon before it makes the service,
// unless the absence of a daemon is its subject.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    // Asked once more, so that a condition met in the last round before the timeout still counts.
    return done();
}

} // namespace

// What a desktop's daemon would be asked, recorded.
class Daemon : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // The arguments of one Notify call, except the third, which is not recorded.
    struct Call {
        QString appName;
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")};
    std::vector<Call> calls;
    // Raised before it is returned: the first notification gets 42, the second 43.
    uint nextId = 41;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    // QtDBus derives the D-Bus signature from these parameter types, so changing one makes the
    // service's call no longer match.
    uint Notify(const QString& appName, uint replacesId, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        calls.push_back({appName, replacesId, summary, body, actions, hints, timeout});
        return ++nextId;
    }
};

namespace {

struct NotificationBus : ::testing::Test {
    QTemporaryDir dir;
    QProcess busProcess;
    QString address;
    Daemon daemon;
    // Optional because a QDBusConnection cannot be made without a name, and the bus it connects to
    // exists only once SetUp has started it.
    std::optional<QDBusConnection> daemonBus;

    void SetUp() override
    {
        const QString socket = dir.filePath("bus");
        address = "unix:path=" + socket;
        // A bus that starts no service by itself: the desktop's own daemon must never be activated here.
        QFile config(dir.filePath("bus.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("<busconfig><type>session</type><listen>" + address.toUtf8() + "</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        config.close();
        // The address is printed once the bus listens; its socket file shows up a little earlier.
        busProcess.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--nopidfile", "--print-address=1"});
        ASSERT_TRUE(busProcess.waitForStarted(5000)) << "dbus-daemon is installed by scripts/install-deps --test";
        // The output reaches busProcess while events are handled, hence the pumping.
        ASSERT_TRUE(PumpUntil([&] { return busProcess.canReadLine(); }, 5000));
        daemonBus = QDBusConnection::connectToBus(address, "daemon");
        ASSERT_TRUE(daemonBus->isConnected());
    }
    void TearDown() override
    {
        // The last reference closes the connection later, in the bus thread, which then walks the
        // objects still registered: the daemon, a member destroyed right after, must not be one.
        if (daemonBus) {
            daemonBus->unregisterObject("/org/freedesktop/Notifications");
            daemonBus.reset();
        }
        // connectToBus returns the existing connection for a name already in use, so without this
        // the next test would get one to a bus that is gone.
        QDBusConnection::disconnectFromBus("daemon");
        QDBusConnection::disconnectFromBus("program");
        busProcess.kill();
        busProcess.waitForFinished();
    }
    void StartDaemon()
    {
        // The object is registered before the name, so whoever sees the name on the bus finds the
        // object behind it.
        ASSERT_TRUE(daemonBus->registerObject("/org/freedesktop/Notifications", &daemon, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(daemonBus->registerService("org.freedesktop.Notifications"));
    }
    // Each call within a test gives the same connection, as the name stays the same.
    QDBusConnection ProgramBus() { return QDBusConnection::connectToBus(address, "program"); }
    void Emit(const char* signal, uint id, const QVariant& second)
    {
        QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications", signal);
        // Streaming a QVariant adds the value inside it, so the C++ type passed in decides the
        // signal's signature: a QString for an action, a uint for a reason.
        m << id << second;
        daemonBus->send(m);
    }
};

TEST_F(NotificationBus, NotifyAsksTheDaemonOnceWithTheTextsTheClickActionAndTheUrgency)
{
    StartDaemon();
    QtNotificationService service("Quivera 雑談プラグイン", ProgramBus());
    // Whether the body is escaped depends on the capabilities, so their answer must be in before
    // the first notification.
    ASSERT_TRUE(PumpUntil([&] { return service.capabilitiesKnownForTests(); }));
    service.Notify("bob", "<b>こんにちは</b> & more", false);
    service.Notify("carol", "hey bob", true);
    // The daemon records a call before its reply is back, so the ids have to be waited for as
    // well.
    ASSERT_TRUE(PumpUntil([&] { return daemon.calls.size() == 2 && service.openIdsForTests().size() == 2; }));
    const Daemon::Call& plain = daemon.calls[0];
    EXPECT_EQ(plain.appName, "Quivera 雑談プラグイン");
    EXPECT_EQ(plain.replacesId, 0u);
    EXPECT_EQ(plain.summary, "bob");
    EXPECT_EQ(plain.body, "&lt;b&gt;こんにちは&lt;/b&gt; &amp; more") << "a daemon that reads markup gets the text escaped";
    EXPECT_EQ(plain.actions, (QStringList{"default", "表示"}));
    EXPECT_EQ(plain.hints.value("urgency").toInt(), 1);
    EXPECT_EQ(plain.hints.value("category").toString(), "im.received");
    EXPECT_EQ(plain.timeout, -1);
    EXPECT_EQ(daemon.calls[1].hints.value("urgency").toInt(), 2) << "a mention is urgent";
    EXPECT_EQ(service.openIdsForTests(), (QList<uint>{42, 43}));
}

TEST_F(NotificationBus, ADaemonWithoutMarkupGetsTheTextAsItIs)
{
    // Set before the service exists, so that the answer it gets already lacks the markup entry.
    daemon.capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
    StartDaemon();
    QtNotificationService service("app", ProgramBus());
    ASSERT_TRUE(PumpUntil([&] { return service.capabilitiesKnownForTests(); }));
    service.Notify("bob", "<b>&", false);
    ASSERT_TRUE(PumpUntil([&] { return daemon.calls.size() == 1; }));
    EXPECT_EQ(daemon.calls[0].body, "<b>&");
}

TEST_F(NotificationBus, OnlyAClickOnOneOfOursThatIsStillOpenShowsTheWindow)
{
    StartDaemon();
    QtNotificationService service("app", ProgramBus());
    int activated = 0;
    service.onActivated = [&] { ++activated; };
    service.Notify("bob", "hi", false);
    // The id is known only from the daemon's reply, and a click that came earlier would not count
    // as ours.
    ASSERT_TRUE(PumpUntil([&] { return service.openIdsForTests() == QList<uint>{42}; }));

    Emit("ActionInvoked", 7, QString("default")); // another program's notification
    Emit("ActionInvoked", 42, QString("other"));
    Emit("ActionInvoked", 42, QString("default"));
    // Signals from one sender arrive in order, so once the third is counted the first two have
    // been handled. The extra 100 ms would show a click counted late or twice.
    ASSERT_TRUE(PumpUntil([&] { return activated > 0; }));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(activated, 1);

    Emit("NotificationClosed", 42, uint(2));
    ASSERT_TRUE(PumpUntil([&] { return service.openIdsForTests().isEmpty(); }));
    Emit("ActionInvoked", 42, QString("default"));
    // Nothing is expected to happen, so there is no condition to wait for and the events simply
    // run for 200 ms.
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(activated, 1) << "a closed one is forgotten";
}

TEST_F(NotificationBus, ANoticeBeforeTheEndWaitsUntilTheDaemonHasItAndSaysWhenNoneTookIt)
{
    QtNotificationService noDaemon("app", ProgramBus());
    QElapsedTimer t;
    t.start();
    // Must return well before its 3000 ms limit, as the next check shows.
    EXPECT_FALSE(noDaemon.NotifyAndWait("summary", "body", 3000));
    EXPECT_LT(t.elapsed(), 2000) << "a bus without the service answers at once";
    EXPECT_FALSE(QtNotificationService("app", QDBusConnection("not connected")).NotifyAndWait("s", "b", 3000));

    StartDaemon();
    QtNotificationService service("Quivera 雑談プラグイン", ProgramBus());
    // The daemon's slot runs in this same thread, so a true result also shows that the wait lets
    // the thread handle incoming calls.
    EXPECT_TRUE(service.NotifyAndWait("ホストアプリケーションが見つかりません", "終了します。", 3000));
    ASSERT_EQ(daemon.calls.size(), 1u) << "the daemon has it when the call returns";
    const Daemon::Call& call = daemon.calls[0];
    EXPECT_EQ(call.appName, "Quivera 雑談プラグイン");
    EXPECT_EQ(call.summary, "ホストアプリケーションが見つかりません");
    EXPECT_EQ(call.body, "終了します。");
    EXPECT_TRUE(call.actions.isEmpty()) << "nothing is left to show on a click";
    EXPECT_EQ(call.hints.value("urgency").toInt(), 1);
}

TEST_F(NotificationBus, WithoutADaemonOrABusNothingHappensAndNothingWaits)
{
    QtNotificationService noDaemon("app", ProgramBus());
    QElapsedTimer t;
    t.start();
    noDaemon.Notify("bob", "hi", false);
    EXPECT_LT(t.elapsed(), 1000) << "the call does not wait for an answer";
    // Time for the bus to answer with an error, which must not leave an id behind.
    PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(noDaemon.openIdsForTests().isEmpty());

    QtNotificationService noBus("app", QDBusConnection("not connected"));
    noBus.Notify("bob", "hi", false);
    EXPECT_TRUE(noBus.openIdsForTests().isEmpty());
}

} // namespace

#include "QtNotificationServiceTest.moc"
