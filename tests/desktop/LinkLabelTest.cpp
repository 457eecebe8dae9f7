// The link label: reached by the keyboard, activated by click, Space and Enter, a link to screen readers.
#include "desktop/LinkLabel.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

// Puts a link label after a line edit in a shown window and reaches it in the ways a user can:
// Tab, keys, mouse and the accessibility interface. One counter on the activated signal runs
// through the whole test, so each expected number includes the activations before it.
TEST(LinkLabel, TheKeyboardAndAScreenReaderCanUseIt)
{
    QWidget window;
    // Made before the link, since Tab follows the order in which the widgets are created.
    auto* before = new QLineEdit(&window);
    auto* link = new LinkLabel(QStringLiteral("設定"), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(link);
    int activations = 0;
    QObject::connect(link, &LinkLabel::activated, [&] { ++activations; });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(link->hasFocus()) << "Tab reaches it";
    // Running totals: Space, Return and Enter add one each, while A leaves the count at 3.
    const struct {
        Qt::Key key;
        int activations;
    } keys[] = {{Qt::Key_Space, 1}, {Qt::Key_Return, 2}, {Qt::Key_Enter, 3}, {Qt::Key_A, 3}};
    for (const auto& k : keys) {
        QTest::keyClick(link, k.key);
        EXPECT_EQ(activations, k.activations) << k.key;
    }
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(activations, 4);
    QTest::mouseClick(link, Qt::RightButton);
    EXPECT_EQ(activations, 4);

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(link);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Link);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("設定"));
    ASSERT_TRUE(a->actionInterface());
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Three keys, one left click and this press make 5.
    EXPECT_EQ(activations, 5);
}
