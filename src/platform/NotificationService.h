// The desktop's notification service: a short message beside the tray, and the user's click on it.
#pragma once

#include "platform/Event.h"

#include <QString>

class NotificationService {
public:
    virtual ~NotificationService() = default;
    // Hands one notification to the desktop and returns at once; a desktop without the service
    // drops it. mention marks a line that names the user, which the desktop may show as urgent.
    virtual void Notify(const QString& summary, const QString& body, bool mention) = 0;

    Event<void()> onActivated; // the user clicked one of ours
};
