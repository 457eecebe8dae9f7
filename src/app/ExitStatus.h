// The program's exit statuses, for the scripts and launchers that start it.
#pragma once

namespace ExitStatus {

inline constexpr int Ended = 0;     // the tray menu's exit, a termination request, the host closing the link
inline constexpr int NoHost = 1;    // no host answered on 127.0.0.1:6918 at start-up
inline constexpr int Usage = 2;     // an argument that neither the program nor Qt takes
inline constexpr int NoDisplay = 3; // no graphical session to open the window in

} // namespace ExitStatus
