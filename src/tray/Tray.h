// The tray icon: its pictures and tooltip, the add retries, and the short wait with event pumping.
#pragma once

#include "platform/Clock.h"

#include <QString>
#include <functional>

// The pictures by index, as the resource holds them; 1 and 2 are the tray's two looks.
constexpr int PictureProgram = 0;    // the program's own icon (the window's)
constexpr int TrayIconNewMessage = 1;
constexpr int TrayIconNormal = 2;
inline QString PicturePath(int index) { return QStringLiteral(":/parlavo/picture%1.xpm").arg(index); }

// "Quivera 雑談P(Rev3)" CR LF status, cut to what a 128-byte code page 932 field holds
// with its NUL (127 bytes), at a character boundary.
QString TrayTipText(const QString& status);

// The notification area; QtTrayService is the real one.
class TrayService {
public:
    virtual ~TrayService() = default;
    // Both take the whole tooltip; false when the notification area refused.
    virtual bool Add(int iconIndex, const QString& tip) = 0;
    virtual bool Modify(int iconIndex, const QString& tip) = 0;
    virtual void Delete() = 0;

    std::function<void()> onContextPress; // right-button press on the icon
    std::function<void()> onDoubleClick;  // left double click
};

class Tray {
public:
    static constexpr int TrayAddAttempts = 5;
    static constexpr int TrayAddRetryMs = 2000;
    static constexpr int WaitSleepMs = 10;
    static constexpr int TrayIndexInUse = -1;

    Tray(TrayService& service, Clock& clock) : service_(service), clock_(clock) {}

    void TrayAdd(int iconIndex, const QString& text);
    void TrayModify(int iconIndex, const QString& text); // -1 keeps the index, "" keeps the tip
    void TrayDelete();
    // At least ms milliseconds, pumping events; always pumps and sleeps once.
    void WaitMs(int ms);

    int TrayIconIndex() const { return TrayIconIndex_; }
    // The tooltip as last set, empty until a non-empty text is given.
    QString TrayTip() const { return tip_; }

private:
    void addWithRetries();

    TrayService& service_;
    Clock& clock_;
    int TrayIconIndex_ = 0;
    QString tip_;
};
