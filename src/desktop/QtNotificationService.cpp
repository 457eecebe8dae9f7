// The freedesktop notification service: Notify, GetCapabilities, and the ActionInvoked and NotificationClosed signals.
#include "desktop/QtNotificationService.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QVariantMap>

namespace {

// Sends desktop notifications over D-Bus and reports clicks on them. The constructor subscribes to
// the desktop's signals and asks for its capabilities without blocking; NotifyCall builds the
// message that both Notify and NotifyAndWait send. Ids from the replies to Notify collect in
// open_, which onActionInvoked checks before calling onActivated and onNotificationClosed
// shortens. Replies and signals arrive through the event loop, so it must run for clicks to be
// noticed.
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notification's body invokes.
const QString DefaultAction = QStringLiteral("default");
const QString ShowLabel = QStringLiteral("表示");
constexpr uchar UrgencyNormal = 1;
constexpr uchar UrgencyCritical = 2;
constexpr int ServerDefaultTimeout = -1;
// Ids kept for clicks: a desktop that never reports closing must not grow the list.
constexpr qsizetype MaxOpenIds = 16;

} // namespace

QtNotificationService::QtNotificationService(QString appName, QDBusConnection bus, QObject* parent)
    : QObject(parent), appName_(std::move(appName)), bus_(std::move(bus))
{
    if (!bus_.isConnected())
        return;
    // These slots are looked up by their text signature at run time, so the strings must stay in
    // step with the declarations and with the argument types of the D-Bus signals.
    bus_.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
    const QDBusMessage ask = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> reply = *w;
        // After an error reply bodyMarkup_ stays true, so bodies go on being escaped.
        if (reply.isValid()) {
            bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
            capabilitiesKnown_ = true;
        }
        w->deleteLater();
    });
}

QDBusMessage QtNotificationService::NotifyCall(const QString& summary, const QString& body,
                                              const QStringList& actions, const QVariantMap& hints) const
{
    // A peer's "<b>" or "&" is text, not the desktop's markup.
    const QString shownBody = bodyMarkup_ ? body.toHtmlEscaped() : body;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // Order and types follow the Notify method's signature. The 0 replaces no earlier
    // notification, and the empty string names no icon.
    call << appName_ << uint(0) << QString() << summary << shownBody << actions << hints << ServerDefaultTimeout;
    return call;
}

void QtNotificationService::Notify(const QString& summary, const QString& body, bool mention)
{
    if (!bus_.isConnected())
        return;
    QVariantMap hints;
    // The urgency hint is a byte in the specification; the uchar constants keep the variant from
    // carrying an int.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(mention ? UrgencyCritical : UrgencyNormal));
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    const QDBusMessage call = NotifyCall(summary, body, {DefaultAction, ShowLabel}, hints);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isValid()) {
            // The id is known only from the reply, so a failed call adds nothing.
            open_.append(reply.value());
            // A 17th id pushes out the oldest, and a click on that notification is then ignored.
            if (open_.size() > MaxOpenIds)
                open_.removeFirst();
        }
        w->deleteLater();
    });
}

bool QtNotificationService::NotifyAndWait(const QString& summary, const QString& body, int timeoutMs)
{
    if (!bus_.isConnected())
        return false;
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(UrgencyNormal));
    // The call's own timeout ends the wait with an error when the desktop does not answer.
    QDBusPendingCallWatcher watcher(bus_.asyncCall(NotifyCall(summary, body, {}, hints), timeoutMs));
    // The local loop keeps handling other events, so unrelated slots can run before this method
    // returns.
    if (!watcher.isFinished()) {
        QEventLoop loop;
        connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !watcher.isError();
}

void QtNotificationService::onActionInvoked(uint id, const QString& action)
{
    // Every program's notifications raise this signal; only a click on ours counts.
    if (action != DefaultAction || !open_.contains(id))
        return;
    // The id stays in the list until the desktop reports the notification closed.
    if (onActivated)
        onActivated();
}

void QtNotificationService::onNotificationClosed(uint id, uint)
{
    // Ids of other programs, or ones already dropped, are not in the list, and removeOne then
    // changes nothing.
    open_.removeOne(id);
}
