// The program's pictures as icons, each one read as the resource holds it; neither they nor the log view load an image plug-in.
#include "desktop/PictureIcon.h"
#include "desktop/RichTextView.h"

#include "base/Pictures.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// Looks for Qt's image plug-ins among the files mapped into this process, as listed in
// /proc/self/maps. The tests ask before and after making icons or a log view, so they mean
// something only if nothing loaded a plug-in earlier.
bool ImagePluginMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

TEST(PictureIcon, ReadsEachPictureWithoutLoadingTheImagePlugins)
{
    ASSERT_FALSE(ImagePluginMapped()) << "loaded before the test began";
    std::vector<QImage> read;
    for (const int index : {PictureProgram, TrayIconNewMessage, TrayIconNormal}) {
        const QIcon icon = PictureIcon(index);
        ASSERT_FALSE(icon.isNull()) << index;
        // Images of different formats do not compare equal, so both sides are converted to the
        // same one.
        read.push_back(icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_TRUE(PictureIcon(7).isNull()) << "no such picture";
    EXPECT_FALSE(ImagePluginMapped()) << "an image plug-in was loaded to read the pictures";

    // Comes after the last plug-in check, because reading through QImage may itself load the
    // plug-ins.
    for (const int index : {PictureProgram, TrayIconNewMessage, TrayIconNormal}) {
        const QImage expected = QImage(PicturePath(index)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(expected.size(), QSize(16, 16)) << index;
        // Relies on the three constants being 0, 1 and 2, the order in which the loop above filled
        // the vector.
        EXPECT_EQ(read[size_t(index)], expected) << index;
    }
}

TEST(PictureIcon, TheLogViewLoadsNoImagePluginBeforeItsFindFieldOpens)
{
    ASSERT_FALSE(ImagePluginMapped()) << "loaded before the test began";
    RichTextView view;
    view.resize(400, 300);
    EXPECT_FALSE(ImagePluginMapped()) << "the find field's clear button was made with the view";
}

} // namespace
