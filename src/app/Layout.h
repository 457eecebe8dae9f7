// The window's layout on every resize, in twips, free of widgets so it can be checked by figures.
#pragma once

#include <functional>

struct TwipsBox {
    float left = 0, top = 0, width = 0, height = 0;
};

// The window's inner area at design.
constexpr float DesignWidthTwips = 8010;
constexpr float DesignHeightTwips = 4500;

// Below this inner area controls would lie over each other: the status line (60 + 4755), a gap
// and the settings link (555) share the top band, and the settings panel needs its design height
// (1515) between the band (300) and the message box (270) with the join hint (195).
constexpr float MinimumWidthTwips = 60 + 4755 + 60 + 555;
constexpr float MinimumHeightTwips = 300 + 1515 + 270 + 195;

// The controls that the layout moves, with their design values.
struct WindowLayout {
    TwipsBox label3{0, 4260, 7995, 195};
    TwipsBox tSend{0, 3420, 7995, 270};
    TwipsBox rIRC{0, 300, 7995, 3075};
    TwipsBox fOption{0, 300, 4875, 1515};
    TwipsBox lLvSetting{7440, 60, 555, 195};
};

// Steps 2 to 9 of the layout for an inner area of w x h twips. Each step stands alone: one
// that would give a negative size is skipped and the next runs. reportedHeight gives the
// height that the view reports for a height it was given (its pixel rounding).
void LayOutWindow(WindowLayout& layout, float w, float h, const std::function<float(float)>& reportedHeight);

// 15 twips to a pixel at 96 dpi, scaled by the screen's logical dpi.
int TwipsToPixels(float twips, double dpi);
float PixelsToTwips(int pixels, double dpi);
