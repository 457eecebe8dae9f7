// QSystemTrayIcon as the tray service: context press, double click and Activate to the handlers.
#include "platform/ui/QtTrayService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QIcon>
#include <QMenu>

namespace {

bool StatusNotifierWatcherOnBus()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

} // namespace

QtTrayService::QtTrayService(QObject* parent) : QObject(parent), statusNotifier_(StatusNotifierWatcherOnBus())
{
    // Queued: the menu must not run inside the icon's own mouse handler, since choosing exit
    // hides the icon, which deletes the window whose handler would then resume.
    connect(&icon_, &QSystemTrayIcon::activated, this, &QtTrayService::activated, Qt::QueuedConnection);
}

void QtTrayService::activated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        if (onContextPress)
            onContextPress();
        break;
    case QSystemTrayIcon::DoubleClick:
        if (onShowRequest)
            onShowRequest();
        break;
    case QSystemTrayIcon::Trigger:
        // On XEmbed a single click does nothing; on a StatusNotifierItem host this is Activate.
        if (statusNotifier_ && onShowRequest)
            onShowRequest();
        break;
    default:
        break;
    }
}

bool QtTrayService::Add(int iconIndex, const QString& tip)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    set(iconIndex, tip);
    icon_.show();
    return icon_.isVisible();
}

bool QtTrayService::Modify(int iconIndex, const QString& tip)
{
    if (!icon_.isVisible() || !QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    set(iconIndex, tip);
    return true;
}

void QtTrayService::Delete()
{
    icon_.hide();
}

void QtTrayService::SetMenu(QMenu* menu)
{
    // An XEmbed icon with a menu would open it itself on the press, and the owner's as well.
    if (statusNotifier_)
        icon_.setContextMenu(menu);
}

void QtTrayService::set(int iconIndex, const QString& tip)
{
    if (iconIndex != shownIndex_) {
        auto picture = pictures_.constFind(iconIndex);
        if (picture == pictures_.cend())
            // A missing picture gives a null icon: the icon goes on without one, as when none can be extracted.
            picture = pictures_.insert(iconIndex, QIcon(PicturePath(iconIndex)));
        icon_.setIcon(*picture);
        shownIndex_ = iconIndex;
    }
    if (tip != shownTip_) {
        // The tip keeps its CR LF; a tooltip breaks lines at LF alone.
        QString shown = tip;
        icon_.setToolTip(shown.replace(QLatin1String("\r\n"), QLatin1String("\n")));
        shownTip_ = tip;
    }
}
