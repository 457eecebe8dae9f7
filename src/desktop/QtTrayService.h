// The notification area over QSystemTrayIcon: pictures by index, the tooltip, the two mouse actions.
#pragma once

#include "platform/TrayService.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>

class QMenu;

// On an XEmbed tray no menu is attached: the right-button press is handed to onContextPress,
// whose owner opens its own menu at the cursor. A StatusNotifierItem host has no presses and
// no double click: it shows the item's exported menu itself and calls Activate on a left
// click, so there the menu is attached and Activate asks for the window.
class QtTrayService final : public QObject, public TrayService {
    Q_OBJECT

public:
    explicit QtTrayService(QObject* parent = nullptr);
    ~QtTrayService() override;

    // Succeeds when a notification area is there and the icon is shown.
    bool Add(int iconIndex, const QString& tip) override;
    // Fails when the icon is not shown, so the caller adds it anew.
    bool Modify(int iconIndex, const QString& tip) override;
    void Delete() override;

    // The menu a StatusNotifierItem host shows from the item.
    void SetMenu(QMenu* menu);

    // The icon, for tests that click it or make it report an action; null on Wayland until a
    // StatusNotifierItem host has been seen.
    QSystemTrayIcon* icon() { return icon_.get(); }

private:
    void makeIcon(bool statusNotifier);
    void set(int iconIndex, const QString& tip);
    void activated(QSystemTrayIcon::ActivationReason reason);
    bool trayAvailable();

    // Qt settles the protocol once, at the first icon it makes or the first time it is asked
    // whether a tray is there, by whether a watcher is on the session bus; asking the same just
    // before gives the same answer.
    bool statusNotifier_ = false;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QPointer<QMenu> menu_;
    // What the icon shows now: a message while the window is hidden asks for the same picture
    // again, and loading and sending it anew for every line would slow the receiver down.
    int shownIndex_ = -1;
    QString shownTip_;
    QHash<int, QIcon> pictures_;
    // Qt's answer to whether a tray is there, until the event loop runs again: a tray comes and
    // goes only in events, and asking costs a look-up for every message while the window is hidden.
    bool trayAsked_ = false;
    bool trayAnswer_ = false;
};
