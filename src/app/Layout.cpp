// The window's layout in twips.
#include "app/Layout.h"

#include <cmath>

void LayOutWindow(WindowLayout& l, float w, float h, const std::function<float(float)>& reportedHeight)
{
    // Every step reads the current values and stands alone, as the window's controls would.
    l.label3.top = h - l.label3.height;
    l.tSend.top = h - l.label3.height - l.tSend.height;
    l.tSend.width = w;
    l.rIRC.width = w;
    l.fOption.width = w;
    const float viewHeight = h - l.tSend.height - l.rIRC.top - l.label3.height;
    if (viewHeight >= 0)
        l.rIRC.height = reportedHeight(viewHeight);
    l.fOption.height = l.rIRC.height;
    l.lLvSetting.left = w - l.lLvSetting.width;
}

int TwipsToPixels(float twips, double dpi)
{
    return int(std::lround(double(twips) * dpi / 1440.0));
}

float PixelsToTwips(int pixels, double dpi)
{
    return float(double(pixels) * 1440.0 / dpi);
}
