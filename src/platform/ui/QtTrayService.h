// The notification area over QSystemTrayIcon: pictures by index, the tooltip, the two mouse actions.
#pragma once

#include "tray/Tray.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

// Attaches no context menu: the right-button press is handed to onContextPress, whose owner
// opens its own menu at the cursor.
class QtTrayService final : public QObject, public TrayService {
    Q_OBJECT

public:
    explicit QtTrayService(QObject* parent = nullptr);

    // Succeeds when a notification area is there and the icon is shown.
    bool Add(int iconIndex, const QString& tip) override;
    // Fails when the icon is not shown, so the caller adds it anew.
    bool Modify(int iconIndex, const QString& tip) override;
    void Delete() override;

    // Where the icon is on the screen, for tests that click it.
    QSystemTrayIcon& icon() { return icon_; }

private:
    void set(int iconIndex, const QString& tip);

    QSystemTrayIcon icon_;
    // What the icon shows now: a message while the window is hidden asks for the same picture
    // again, and loading and sending it anew for every line would slow the receiver down.
    int shownIndex_ = -1;
    QString shownTip_;
    QHash<int, QIcon> pictures_;
};
