// A notification area that records what the program asks of it.
#pragma once

#include "platform/TrayService.h"

#include <vector>

// Records each call in order, refused ones included, and tracks whether an icon is up and which
// one.
class FakeTrayService final : public TrayService {
public:
    struct Call {
        enum Kind { Add, Modify, Delete } kind;
        int iconIndex;
        QString tip;
    };

    bool Add(int iconIndex, const QString& tip) override
    {
        calls.push_back({Call::Add, iconIndex, tip});
        // A refused Add also clears shown, so Modify then fails until an Add is accepted.
        shown = acceptAdd;
        if (shown)
            currentIndex = iconIndex;
        return acceptAdd;
    }
    bool Modify(int iconIndex, const QString& tip) override
    {
        calls.push_back({Call::Modify, iconIndex, tip});
        if (!shown)
            return false;
        currentIndex = iconIndex;
        return true;
    }
    void Delete() override
    {
        // Delete has no icon or tip, hence -1 and an empty string; currentIndex keeps its last
        // value.
        calls.push_back({Call::Delete, -1, QString()});
        shown = false;
    }

    bool acceptAdd = true;
    bool shown = false;
    int currentIndex = -1;
    std::vector<Call> calls;
};
