// The tray icon: its pictures and tooltip, the add retries, and the short wait with event pumping.
#pragma once

#include "platform/Clock.h"

#include <QString>
#include <functional>

// The notification area; QtTrayService is the real one.
class TrayService {
public:
    virtual ~TrayService() = default;
    virtual bool Add(int iconIndex, const QString& tip) = 0;
    virtual bool Modify(int iconIndex, const QString& tip) = 0;
    virtual void Delete() = 0;

    std::function<void()> onContextPress; // right-button press on the icon
    std::function<void()> onDoubleClick;  // left double click
};

class Tray {
public:
    Tray(TrayService& service, Clock& clock);

    void TrayAdd(int iconIndex, const QString& text);
    void TrayModify(int iconIndex, const QString& text); // -1 keeps the index, "" keeps the tip
    void TrayDelete();
    void WaitMs(int ms);

    int TrayIconIndex() const;
};
