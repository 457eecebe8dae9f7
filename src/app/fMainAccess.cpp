// The main window from the keyboard and to screen readers: shortcuts, the order of Tab, the names of
// the controls, and the smallest size at which no control lies over another.
#include "app/fMain.h"

#include "desktop/LogFindBar.h"
#include "desktop/RichTextView.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <functional>

namespace {

void AddShortcut(QWidget* parent, const QKeySequence& keys, const std::function<void()>& action)
{
    auto* shortcut = new QShortcut(keys, parent);
    QObject::connect(shortcut, &QShortcut::activated, parent, action);
}

// Calls back when the watched widget is shown or hidden, itself or with its window.
class VisibilityWatcher final : public QObject {
public:
    VisibilityWatcher(QWidget* watched, std::function<void()> changed) : QObject(watched), changed_(std::move(changed))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            changed_();
        return false;
    }

private:
    std::function<void()> changed_;
};

} // namespace

// The captions are the design's own and carry no mnemonics, so the keys are shortcuts the
// tooltips and the README name.
void fMain::buildAccess()
{
    setMinimumSize(TwipsToPixels(MinimumWidthTwips, logicalDpiX()), TwipsToPixels(MinimumHeightTwips, logicalDpiY()));

    AddShortcut(this, QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] {
        lLvSetting_Click();
        (fOption->isVisible() ? static_cast<QWidget*>(tName) : tSend)->setFocus(Qt::ShortcutFocusReason);
    });
    lLvSetting->setToolTip(QStringLiteral("接続設定を開く・閉じる（Ctrl+,）"));
    AddShortcut(this, QKeySequence(Qt::ALT | Qt::Key_L), [this] { rIRC->setFocus(Qt::ShortcutFocusReason); });
    AddShortcut(this, QKeySequence(Qt::ALT | Qt::Key_M), [this] { tSend->setFocus(Qt::ShortcutFocusReason); });
    // The panel's own keys work while it is shown.
    AddShortcut(fOption, QKeySequence(Qt::ALT | Qt::Key_N), [this] { tName->setFocus(Qt::ShortcutFocusReason); });
    cbConnect->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    cbConnect->setToolTip(QStringLiteral("この名前で接続する（Alt+C、名前の欄で Enter）"));
    cbFont->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    cbFont->setToolTip(QStringLiteral("ログのフォントを選ぶ（Alt+S）"));
    connect(tName, &QLineEdit::returnPressed, cbConnect, &QPushButton::click);
    // The panel covers the log: a find field under it would take the keys out of sight.
    // It holds neither the window nor its members: a window being destroyed hides its children.
    new VisibilityWatcher(fOption, [panel = QPointer<QWidget>(fOption), view = QPointer<RichTextView>(rIRC)] {
        if (!panel || !view)
            return;
        const bool covered = panel->isVisibleTo(panel->parentWidget());
        view->FindAction()->setEnabled(!covered);
        if (covered && view->FindBar()->isVisible())
            view->FindBar()->Close();
    });

    setTabOrder(tSend, rIRC);
    setTabOrder(rIRC, lLvSetting);
    setTabOrder(lLvSetting, tName);
    setTabOrder(tName, cbConnect);
    setTabOrder(cbConnect, cbFont);

    // Without names of their own the boxes would be read as nothing, or as the panel's caption.
    tSend->setAccessibleName(QStringLiteral("発言の入力"));
    rIRC->setAccessibleName(QStringLiteral("チャットログ"));
    lDebug->setAccessibleName(QStringLiteral("受信した行"));
    tName->setAccessibleName(QStringLiteral("名前（日本語不可）"));
    tBBSFontName->setAccessibleName(QStringLiteral("フォント名"));
    tBBSFontSize->setAccessibleName(QStringLiteral("フォントサイズ"));
    cbFont->setAccessibleDescription(QStringLiteral("ログのフォントを選ぶ"));
    cbConnect->setAccessibleDescription(QStringLiteral("この名前で接続する"));
    lvName->setBuddy(tName);
    Label1->setBuddy(tBBSFontName);
    Label2->setBuddy(tBBSFontSize);
}
