// The window layout by its figures in twips.
#include "app/Layout.h"

#include <gtest/gtest.h>

namespace {
// Leaves the height as it is, for the cases where the view does no rounding.
float asIs(float h) { return h; }
} // namespace

TEST(Layout, DesignAreaGivesTheDesignFigures)
{
    WindowLayout l;
    // From the bottom up: 4500 - 195 = 4305, less 270 is 4035, less the top 300 is 3735.
    LayOutWindow(l, 8010, 4500, asIs);
    EXPECT_FLOAT_EQ(l.label3.top, 4305);
    EXPECT_FLOAT_EQ(l.tSend.top, 4035);
    EXPECT_FLOAT_EQ(l.tSend.width, 8010);
    EXPECT_FLOAT_EQ(l.rIRC.width, 8010);
    EXPECT_FLOAT_EQ(l.fOption.width, 8010);
    EXPECT_FLOAT_EQ(l.rIRC.height, 3735);
    EXPECT_FLOAT_EQ(l.fOption.height, 3735);
    EXPECT_FLOAT_EQ(l.lLvSetting.left, 7455);
    // What the layout never moves.
    EXPECT_FLOAT_EQ(l.label3.width, 7995);
    EXPECT_FLOAT_EQ(l.rIRC.top, 300);
    EXPECT_FLOAT_EQ(l.fOption.top, 300);
    EXPECT_FLOAT_EQ(l.tSend.height, 270);
}

TEST(Layout, WindowTooLowForTheViewKeepsItsHeightAndRunsTheOtherSteps)
{
    WindowLayout l;
    // Gives the view the 3735 that the second, too low window must leave in place.
    LayOutWindow(l, 8010, 4500, asIs);
    LayOutWindow(l, 3000, 600, asIs); // 600 - 270 - 300 - 195 < 0
    EXPECT_FLOAT_EQ(l.rIRC.height, 3735);
    EXPECT_FLOAT_EQ(l.fOption.height, 3735);
    EXPECT_FLOAT_EQ(l.label3.top, 405);
    EXPECT_FLOAT_EQ(l.tSend.top, 135);
    EXPECT_FLOAT_EQ(l.tSend.width, 3000);
    EXPECT_FLOAT_EQ(l.fOption.width, 3000);
    EXPECT_FLOAT_EQ(l.lLvSetting.left, 2445);
}

TEST(Layout, PanelTakesTheHeightTheViewReports)
{
    WindowLayout l;
    // 4507 leaves 3742; 3742 / 15 + 0.5 is 249.97, cut to 249, and times 15 is 3735.
    LayOutWindow(l, 8010, 4507, [](float h) { return float(int(h / 15 + 0.5f) * 15); });
    EXPECT_FLOAT_EQ(l.rIRC.height, 3735);
    EXPECT_FLOAT_EQ(l.fOption.height, 3735);
}

TEST(Layout, TwipsAndPixels)
{
    // An inch has 1440 twips, so at 96 dpi a pixel is 15 twips and at 144 dpi it is 10.
    EXPECT_EQ(TwipsToPixels(8010, 96), 534);
    EXPECT_EQ(TwipsToPixels(4500, 96), 300);
    EXPECT_EQ(TwipsToPixels(4500, 144), 450);
    EXPECT_FLOAT_EQ(PixelsToTwips(249, 96), 3735);
}
