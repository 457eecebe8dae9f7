// The tray icon's add retries, its modify and delete, the tooltip text and the pumping wait.
#include "tray/Tray.h"

#include "platform/CodePage932.h"

#include <algorithm>

#ifndef PARLAVO_REVISION
#error "PARLAVO_REVISION must be defined by the build"
#endif

namespace {

constexpr int RevisionBase = 1000;
constexpr int TipBytes = 127; // the 128-byte field less its NUL

} // namespace

QString TrayTipText(const QString& status)
{
    const QString tip = QStringLiteral("Quivera 雑談P(Rev") + QString::number(PARLAVO_REVISION - RevisionBase)
        + QStringLiteral(")\r\n") + status;
    int bytes = 0;
    qsizetype i = 0;
    while (i < tip.size()) {
        // A surrogate pair has no code page 932 form and becomes one "?".
        const bool pair = tip[i].isHighSurrogate() && i + 1 < tip.size() && tip[i + 1].isLowSurrogate();
        uint8_t form[2];
        const int width = pair ? 1 : std::max(1, CodePage932::EncodeUnit(tip[i].unicode(), form));
        if (bytes + width > TipBytes)
            break;
        bytes += width;
        i += pair ? 2 : 1;
    }
    return tip.first(i);
}

Tray::Tray(TrayService& service, Clock& clock, Timer& retry) : service_(service), clock_(clock), retry_(retry)
{
    retry_.onTimer = [this] { this->retry(); };
}

Tray::~Tray()
{
    retry_.onTimer = nullptr;
}

void Tray::TrayAdd(int iconIndex, const QString& text)
{
    TrayIconIndex_ = iconIndex;
    if (!text.isEmpty())
        tip_ = TrayTipText(text);
    addWithRetries();
}

void Tray::TrayModify(int iconIndex, const QString& text)
{
    if (iconIndex == TrayIndexInUse)
        iconIndex = TrayIconIndex_;
    TrayIconIndex_ = iconIndex;
    if (!text.isEmpty())
        tip_ = TrayTipText(text);
    if (!present_)
        return;
    // A lost icon is added anew, once and without waiting: this runs for every message that
    // arrives while the window is hidden, and the start-up's waits would stall the receiver
    // for 8 seconds a message. After that the retry timer takes over.
    if (!service_.Modify(TrayIconIndex_, tip_) && !service_.Add(TrayIconIndex_, tip_))
        setPresent(false);
}

void Tray::TrayDelete()
{
    service_.Delete();
    present_ = false;
    retry_.SetEnabled(false);
}

void Tray::WaitMs(int ms)
{
    const uint32_t start = clock_.TickCount();
    const uint32_t wanted = uint32_t(std::max(ms, 0));
    do {
        clock_.PumpEvents();
        clock_.SleepMs(WaitSleepMs);
    } while (ElapsedMs(start, clock_.TickCount()) < wanted);
}

void Tray::addWithRetries()
{
    for (int attempt = 1; attempt <= TrayAddAttempts; ++attempt) {
        if (service_.Add(TrayIconIndex_, tip_)) {
            setPresent(true);
            return;
        }
        if (attempt < TrayAddAttempts)
            WaitMs(TrayAddRetryMs);
    }
    setPresent(false);
}

void Tray::retry()
{
    if (service_.Add(TrayIconIndex_, tip_))
        setPresent(true);
}

void Tray::setPresent(bool present)
{
    retry_.SetEnabled(!present);
    if (present == present_)
        return;
    present_ = present;
    if (onPresenceChanged)
        onPresenceChanged();
}
