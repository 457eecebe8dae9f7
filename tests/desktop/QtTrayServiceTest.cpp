// The QSystemTrayIcon service: refusal without a notification area, and the mapping of its activations.
#include "desktop/QtTrayService.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

TEST(QtTrayService, WithoutANotificationAreaAddAndModifyFail)
{
    // With a notification area present the calls below could succeed, so the refusals can only be
    // checked on a display that has none.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "a notification area is running on this display";
    QtTrayService service;
    EXPECT_FALSE(service.Add(2, "tip"));
    EXPECT_FALSE(service.Modify(1, "tip"));
    service.Delete();
    ASSERT_NE(service.icon(), nullptr) << "an X11 or offscreen icon is made at once";
    EXPECT_FALSE(service.icon()->isVisible());
}

TEST(QtTrayService, ContextAndDoubleClickReachTheHandlersAndNoMenuIsAttached)
{
    // No notification area is needed here, because the activations are emitted directly on the
    // icon's own signal.
    QtTrayService service;
    ASSERT_NE(service.icon(), nullptr);
    int context = 0;
    int doubleClick = 0;
    service.onContextPress = [&] { ++context; };
    service.onShowRequest = [&] { ++doubleClick; };
    emit service.icon()->activated(QSystemTrayIcon::Trigger);
    emit service.icon()->activated(QSystemTrayIcon::MiddleClick);
    // The handlers run from the event loop, so the queue has to be emptied before checking for
    // zero. Without this a wrongly queued call would not have run yet and the check would pass for
    // nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(context + doubleClick, 0) << "a single click does nothing";
    emit service.icon()->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(context, 0) << "the handler runs after the icon's own mouse handler has returned";
    QCoreApplication::processEvents();
    EXPECT_EQ(context, 1);
    emit service.icon()->activated(QSystemTrayIcon::DoubleClick);
    QCoreApplication::processEvents();
    EXPECT_EQ(doubleClick, 1);
    EXPECT_EQ(service.icon()->contextMenu(), nullptr) << "the window opens its own menu";
}

} // namespace
