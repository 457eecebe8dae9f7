// The two sets of settings that the save-loop helper alternates and the kill test expects.
#pragma once

#include "settings/Settings.h"

#include <array>

// Every value differs in length between the two, so a mix or a cut shows in the bytes.
inline const std::array<StoredSettings, 2> SaveSets = {{
    {QStringLiteral("alice"), QStringLiteral("ＭＳ ゴシック"), QStringLiteral("9")},
    {QStringLiteral("bob_the_2nd"), QStringLiteral("IPAGothic"), QStringLiteral("10.5")},
}};
