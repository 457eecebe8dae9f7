// QSystemTrayIcon as the tray service: context press, double click and Activate to the handlers.
#include "desktop/QtTrayService.h"

#include "desktop/PictureIcon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMetaObject>
#include <utility>

namespace {

bool StatusNotifierWatcherOnBus()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

bool OnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

QtTrayService::QtTrayService(QObject* parent) : QObject(parent)
{
    const bool watcher = StatusNotifierWatcherOnBus();
    // Wayland has no XEmbed: with no watcher yet, Qt would settle on a protocol that can never
    // work there, so the icon waits for a later attempt that finds one.
    if (watcher || !OnWayland())
        makeIcon(watcher);
}

QtTrayService::~QtTrayService() = default;

void QtTrayService::makeIcon(bool statusNotifier)
{
    statusNotifier_ = statusNotifier;
    icon_ = std::make_unique<QSystemTrayIcon>();
    // Queued: the menu must not run inside the icon's own mouse handler, since choosing exit
    // hides the icon, which deletes the window whose handler would then resume.
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &QtTrayService::activated, Qt::QueuedConnection);
    if (statusNotifier_ && menu_)
        icon_->setContextMenu(menu_);
}

void QtTrayService::activated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        // Wayland places a menu only beside a window of ours that is shown, so there a host
        // that asks for the menu anyway has to show the exported one.
        if (onContextPress && !(statusNotifier_ && OnWayland()))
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
    if (!icon_) {
        if (!StatusNotifierWatcherOnBus())
            return false;
        makeIcon(true);
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    set(iconIndex, tip);
    icon_->show();
    return icon_->isVisible();
}

bool QtTrayService::Modify(int iconIndex, const QString& tip)
{
    if (!icon_ || !icon_->isVisible())
        return false;
    // An item stays on the bus, and Qt registers it again with a watcher that comes back. Asking
    // Qt whether a tray is there opens a new bus connection each time, for every message that
    // arrives while the window is hidden.
    if (!statusNotifier_ && !trayAvailable())
        return false;
    set(iconIndex, tip);
    return true;
}

bool QtTrayService::trayAvailable()
{
    if (!std::exchange(trayAsked_, true)) {
        trayAnswer_ = QSystemTrayIcon::isSystemTrayAvailable();
        QMetaObject::invokeMethod(this, [this] { trayAsked_ = false; }, Qt::QueuedConnection);
    }
    return trayAnswer_;
}

void QtTrayService::Delete()
{
    if (icon_)
        icon_->hide();
}

void QtTrayService::SetMenu(QMenu* menu)
{
    menu_ = menu;
    // An XEmbed icon with a menu would open it itself on the press, and the owner's as well.
    if (icon_ && statusNotifier_)
        icon_->setContextMenu(menu);
}

void QtTrayService::set(int iconIndex, const QString& tip)
{
    if (iconIndex != shownIndex_) {
        auto picture = pictures_.constFind(iconIndex);
        if (picture == pictures_.cend())
            // A missing picture gives a null icon: the icon goes on without one, as when none can be extracted.
            picture = pictures_.insert(iconIndex, PictureIcon(iconIndex));
        icon_->setIcon(*picture);
        shownIndex_ = iconIndex;
    }
    if (tip != shownTip_) {
        // The tip keeps its CR LF; a tooltip breaks lines at LF alone.
        QString shown = tip;
        icon_->setToolTip(shown.replace(QLatin1String("\r\n"), QLatin1String("\n")));
        shownTip_ = tip;
    }
}
