// Desktop notifications for channel lines while the window is away: what they say and how often.
#pragma once

#include "platform/Clock.h"
#include "platform/NotificationService.h"

#include <QString>
#include <cstdint>

// A busy channel gives one notification in this time; the tray picture tells of the rest.
constexpr uint32_t NotifyIntervalMs = 5000;
// Follows the sender in the summary of a line that names the user.
inline const QString MentionSummarySuffix = QStringLiteral("（あなた宛て）");
// How much of the line the notification shows.
constexpr qsizetype NotifyBodyChars = 80;

class Notifier {
public:
    Notifier(NotificationService& service, Clock& clock) : service_(service), clock_(clock) {}

    // A line from someone else in the channel while the window is hidden or minimised; false
    // when it was held back (switched off, or too soon after the last one).
    bool ChannelMessage(const QString& nick, const QString& text, bool mention = false);
    // Whether a line arriving now would be notified, so that a flood pays for the wording of
    // one line in NotifyIntervalMs and not of every line.
    bool Due();

    bool Enabled = true; // the INI key "Notify"

private:
    NotificationService& service_;
    Clock& clock_;
    bool sentAny_ = false;
    uint32_t lastSent_ = 0;
};

// The first NotifyBodyChars characters of a received line, without its final U+0000 and
// without control characters, with "…" when it was cut.
QString NotificationBody(const QString& text);
