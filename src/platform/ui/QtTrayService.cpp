// QSystemTrayIcon as the tray service: context press and double click to the handlers.
#include "platform/ui/QtTrayService.h"

#include <QIcon>

QtTrayService::QtTrayService(QObject* parent) : QObject(parent)
{
    // Queued: the menu must not run inside the icon's own mouse handler, since choosing exit
    // hides the icon, which deletes the window whose handler would then resume.
    connect(
        &icon_, &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Context && onContextPress)
                onContextPress();
            else if (reason == QSystemTrayIcon::DoubleClick && onDoubleClick)
                onDoubleClick();
        },
        Qt::QueuedConnection);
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
