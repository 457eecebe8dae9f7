// What the tray needs of the notification area; QtTrayService is the real one.
#pragma once

#include "platform/Event.h"

#include <QString>

class TrayService {
public:
    virtual ~TrayService() = default;
    // Both take the whole tooltip; false when the notification area refused.
    virtual bool Add(int iconIndex, const QString& tip) = 0;
    virtual bool Modify(int iconIndex, const QString& tip) = 0;
    virtual void Delete() = 0;

    Event<void()> onContextPress; // right-button press on the icon
    Event<void()> onShowRequest;  // left double click, or a StatusNotifierItem host's Activate
};
