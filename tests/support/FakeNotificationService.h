// A desktop notification service that records what the program hands it.
#pragma once

#include "platform/NotificationService.h"

#include <ostream>
#include <vector>

// Appends each Notify call to a list in call order and displays nothing, so a test can compare the
// list with what it expects.
class FakeNotificationService final : public NotificationService {
public:
    struct Shown {
        QString summary;
        QString body;
        bool mention;
        bool operator==(const Shown&) const = default;
    };

    void Notify(const QString& summary, const QString& body, bool mention) override
    {
        shown.push_back({summary, body, mention});
    }

    std::vector<Shown> shown;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of
// FakeNotificationService.
inline void PrintTo(const FakeNotificationService::Shown& s, std::ostream* os)
{
    *os << "{" << s.summary.toStdString() << ", " << s.body.toStdString() << (s.mention ? ", mention}" : "}");
}
