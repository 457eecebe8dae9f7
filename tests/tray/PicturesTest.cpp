// The three tray pictures in the resource: size, and the colours that tell them apart.
#include "base/Pictures.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// Loads the pictures by index through PicturePath, counts their pixels by exact colour and
// compares the counts. The normal and new-message pictures must have equally many zigzag pixels,
// blue in one and orange in the other. A final pass over the pixels checks that they differ
// nowhere else.
const QRgb Black = qRgb(0, 0, 0);
const QRgb PaneBlue = qRgb(157, 222, 255);
const QRgb ZigZagBlue = qRgb(0, 0, 255);
const QRgb ZigZagOrange = qRgb(255, 64, 0);
const QRgb White = qRgb(255, 255, 255);

// Pixels of any other colour are counted nowhere, so the sum can be less than the picture's area.
struct Counts {
    int frame = 0, pane = 0, blue = 0, orange = 0, white = 0, transparent = 0;
};

Counts Count(const QImage& image)
{
    Counts c;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 0) {
                ++c.transparent;
                continue;
            }
            // The constants from qRgb have alpha 255, so the alpha is forced to match: a
            // half-transparent 0x800000FF still counts as blue. Fully transparent pixels have left
            // the loop by now, whatever colour they hold.
            const QRgb rgb = p | 0xFF000000u;
            c.frame += rgb == Black;
            c.pane += rgb == PaneBlue;
            c.blue += rgb == ZigZagBlue;
            c.orange += rgb == ZigZagOrange;
            c.white += rgb == White;
        }
    }
    return c;
}

TEST(Pictures, ThreeSixteenPixelPicturesDifferingOnlyInTheZigZag)
{
    QImage pictures[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pictures[i].load(PicturePath(i))) << PicturePath(i).toStdString();
        // One common format lets the whole-image comparison below compare pixels, whatever format
        // each file was stored in.
        pictures[i] = pictures[i].convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(pictures[i].size(), QSize(16, 16));
    }
    const Counts normal = Count(pictures[TrayIconNormal]);
    const Counts fresh = Count(pictures[TrayIconNewMessage]);
    EXPECT_GT(normal.blue, 5);
    EXPECT_EQ(normal.orange, 0);
    EXPECT_EQ(fresh.blue, 0);
    EXPECT_EQ(fresh.orange, normal.blue) << "the same line, in the other colour";
    EXPECT_GT(normal.pane, 0);
    EXPECT_GT(normal.white, 0);
    EXPECT_GT(normal.transparent, 0) << "the row beside the stem is transparent";
    EXPECT_EQ(pictures[PictureProgram], pictures[TrayIconNormal]);

    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Index 1 is the new-message picture and 2 the normal one. Equal counts alone would
            // not notice a line that had moved, or a change in the frame.
            if (pictures[1].pixel(x, y) != pictures[2].pixel(x, y)) {
                EXPECT_EQ(pictures[1].pixel(x, y) | 0xFF000000u, ZigZagOrange) << x << "," << y;
            }
        }
    }
}

TEST(Pictures, AMissingIndexHasNoPicture)
{
    QImage none;
    // The valid indices are 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(none.load(PicturePath(3)));
}

} // namespace
