// The kinds of chat log line, shared by everything that writes to the log.
#pragma once

#include <cstdint>

using LogKind = uint8_t;

constexpr LogKind LogKindMessage = 0; // a channel message or the user's own line: black
constexpr LogKind LogKindNotice = 1;  // grey
constexpr LogKind LogKindError = 2;   // red
constexpr LogKind LogKindSystem = 3;  // blue
constexpr LogKind LogKindRefresh = 99; // not a line: rebuild the header and render again

// The sender of the program's own system and error lines.
inline constexpr char16_t SystemNick[] = u"SYSTEMMSG";
