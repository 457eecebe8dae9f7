// The notice of a start without a host: the message box closes by itself, and nothing shows offscreen.
#include "app/NoHostNotice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Measures how long the notice blocks its caller and looks at the box from a timer meanwhile.
// ShowBox returns only once the box is closed, so each timer is started before the call and fires
// in the event loop that runs inside it.
TEST(NoHostNotice, TheBoxSaysWhyAndClosesByItselfAfterItsTime)
{
    QString text;
    QStringList buttons;
    bool modal = false;
    // At 100 ms the box should be up and still has 300 of its 400 ms left. If no box is found,
    // text stays empty and the comparison below fails.
    QTimer::singleShot(100, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            modal = box->windowModality() == Qt::ApplicationModal;
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
        }
    });
    QElapsedTimer t;
    t.start();
    NoHostNotice::ShowBox(400);
    const qint64 took = t.elapsed();
    EXPECT_EQ(text, "ホストアプリケーションが見つからないため、雑談プラグインを終了します。");
    EXPECT_TRUE(modal);
    EXPECT_EQ(buttons.size(), 1) << buttons.join(',').toStdString();
    EXPECT_GE(took, 400);
    EXPECT_LT(took, 5000) << "the box must not keep the program from ending";
}

TEST(NoHostNotice, TheBoxClosesWithItsButton)
{
    QTimer::singleShot(100, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->buttons().front()->click();
    });
    QElapsedTimer t;
    t.start();
    NoHostNotice::ShowBox(NoHostNotice::BoxShownMs);
    EXPECT_LT(t.elapsed(), 5000);
}

TEST(NoHostNotice, NothingShowsOnAScreenNobodySees)
{
    // The test means something only on the offscreen platform, so any other one stops it here.
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    bool boxShown = false;
    QTimer::singleShot(50, [&] { boxShown = QApplication::activeModalWidget() != nullptr; });
    QElapsedTimer t;
    t.start();
    NoHostNotice::Tell(nullptr);
    EXPECT_LT(t.elapsed(), 1000);
    QApplication::processEvents();
    EXPECT_FALSE(boxShown);
}

} // namespace
