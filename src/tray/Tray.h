// The tray icon: its pictures and tooltip, the add retries, and the short wait with event pumping.
#pragma once

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Timer.h"
#include "platform/TrayService.h"

#include <QString>

// "Quivera 雑談P(Rev3)" CR LF status, cut to what a 128-byte code page 932 field holds
// with its NUL (127 bytes), at a character boundary.
QString TrayTipText(const QString& status);

class Tray {
public:
    static constexpr int TrayAddAttempts = 5;
    static constexpr int TrayAddRetryMs = 2000;
    static constexpr int WaitSleepMs = 10;
    static constexpr int TrayIndexInUse = -1;
    // Once the start-up's attempts have failed (or a lost icon could not be added anew), one
    // more attempt this often, for a tray that starts late.
    static constexpr int TrayRetryMs = 5000;

    // retry is the timer of those later attempts; its interval is TrayRetryMs.
    Tray(TrayService& service, Clock& clock, Timer& retry);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    void TrayAdd(int iconIndex, const QString& text);
    // -1 keeps the index, "" keeps the tip. Without an icon only the index and tip are kept,
    // for the icon that a later attempt adds.
    void TrayModify(int iconIndex, const QString& text);
    void TrayDelete();
    // Whether the icon is in a notification area now.
    bool Present() const { return present_; }
    // Called when Present() changes, other than by TrayDelete.
    Event<void()> onPresenceChanged;
    // At least ms milliseconds, pumping events; always pumps and sleeps once.
    void WaitMs(int ms);

    int TrayIconIndex() const { return TrayIconIndex_; }
    // The tooltip as last set, empty until a non-empty text is given.
    QString TrayTip() const { return tip_; }

private:
    void addWithRetries();
    void retry();
    void setPresent(bool present);

    TrayService& service_;
    Clock& clock_;
    Timer& retry_;
    bool present_ = false;
    int TrayIconIndex_ = 0;
    QString tip_;
};
