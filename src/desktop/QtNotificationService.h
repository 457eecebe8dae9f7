// org.freedesktop.Notifications over QtDBus: one notification per call, never waiting for the desktop.
#pragma once

#include "platform/NotificationService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class QtNotificationService final : public QObject, public NotificationService {
    Q_OBJECT

public:
    // appName is what the desktop shows as the sender program.
    explicit QtNotificationService(QString appName, QDBusConnection bus = QDBusConnection::sessionBus(),
                                   QObject* parent = nullptr);

    void Notify(const QString& summary, const QString& body, bool mention) override;
    // For a notice the program ends after: one notification without a click action, and up to
    // timeoutMs (events pumped) for the desktop to take it. False when it did not (no bus, no
    // daemon, no answer in time).
    bool NotifyAndWait(const QString& summary, const QString& body, int timeoutMs);

    // The desktop's ids of our notifications that are still open, oldest first.
    const QList<uint>& openIdsForTests() const { return open_; }
    // Whether the desktop has answered what it can show.
    bool capabilitiesKnownForTests() const { return capabilitiesKnown_; }

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusMessage NotifyCall(const QString& summary, const QString& body, const QStringList& actions,
                            const QVariantMap& hints) const;

    const QString appName_;
    QDBusConnection bus_;
    // Until the desktop has said otherwise, a body is taken as markup and escaped.
    bool bodyMarkup_ = true;
    bool capabilitiesKnown_ = false;
    QList<uint> open_;
};
