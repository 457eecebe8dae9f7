// The notice of a start that ends for want of the host: a desktop notification where the desktop
// takes one, else a small message box, so that a start from a menu does not end without a word.
#pragma once

#include <QString>

class QtNotificationService;

namespace NoHostNotice {

inline constexpr int NotifyWaitMs = 3000; // for the desktop to take the notification
inline constexpr int BoxShownMs = 30000;  // the box closes by itself after this, so the program still ends

QString Summary();
QString Body();

// Returns once the notification is taken or the box is closed. On a screen nobody sees (the
// offscreen and minimal platforms) it shows nothing. notifications may be null.
void Tell(QtNotificationService* notifications);
// The box alone: closed by the user, or by itself after shownMs.
void ShowBox(int shownMs);

} // namespace NoHostNotice
