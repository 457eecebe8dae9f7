// The no-host notice: the desktop's notification first, the message box where there is none.
#include "app/NoHostNotice.h"

#include "base/Program.h"
#include "desktop/QtNotificationService.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

namespace NoHostNotice {

QString Summary()
{
    return QStringLiteral("ホストアプリケーションが見つかりません");
}

QString Body()
{
    return QStringLiteral("ホストアプリケーションが見つからないため、雑談プラグインを終了します。");
}

void Tell(QtNotificationService* notifications)
{
    const QString platform = QGuiApplication::platformName();
    // With nobody there to close it, the box would hold up the exit in fMain::endNow for its full
    // 30 seconds.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    if (notifications && notifications->NotifyAndWait(Summary(), Body(), NotifyWaitMs))
        return;
    ShowBox(BoxShownMs);
}

void ShowBox(int shownMs)
{
    QMessageBox box(QMessageBox::Warning, ProgramCaption, Body(), QMessageBox::Ok);
    // Whole seconds, rounded down: 30000 gives 30, 1500 would give 1.
    box.setInformativeText(QStringLiteral("この表示は%1秒後に閉じます。").arg(shownMs / 1000));
    box.setWindowModality(Qt::ApplicationModal);
    // Set before exec(), which blocks while its event loop runs the timer. The box is also the
    // timer's context, so if the user closes it early, its destruction drops the pending call.
    QTimer::singleShot(shownMs, &box, [&box] { box.done(QMessageBox::Ok); });
    box.exec();
}

} // namespace NoHostNotice
