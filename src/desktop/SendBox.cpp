// The message box's keys and its mark for a block of several lines.
#include "desktop/SendBox.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QToolTip>

SendBox::SendBox(QWidget* parent) : QLineEdit(parent)
{
    confirmLines = [this](qsizetype lines) {
        return QMessageBox::question(this, window()->windowTitle(),
                                     QStringLiteral("%1行を続けて送信します。よろしいですか？").arg(lines))
            == QMessageBox::Yes;
    };
    connect(this, &QLineEdit::returnPressed, this, [this] { emit linesEntered(TypedLines(text())); });
    connect(this, &QLineEdit::textChanged, this, &SendBox::showLineCount);
}

bool SendBox::ConfirmLines(qsizetype lines)
{
    return lines <= AskAboveLines || !confirmLines || confirmLines(lines);
}

void SendBox::Accept(qsizetype sentLines)
{
    const QStringList lines = TypedLines(text());
    if (sentLines < 0 || sentLines >= lines.size()) {
        history_.Add(text());
        clear();
        return;
    }
    history_.Add(lines.first(sentLines).join(u'\n'));
    setText(lines.sliced(sentLines).join(u'\n'));
}

void SendBox::ShowRefusal(const QString& why)
{
    // Above the box: the log may lie under the settings panel, and the box is where the eyes are.
    QToolTip::showText(mapToGlobal(QPoint(0, -height())), why, this);
}

bool SendBox::event(QEvent* event)
{
    // Tab is the focus key before it is a key: it has to be taken here.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // An empty box has nothing to complete: Tab moves on, as keyboard users expect.
            if (text().isEmpty())
                return QLineEdit::event(event);
            complete(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QLineEdit::event(event);
}

void SendBox::keyPressEvent(QKeyEvent* event)
{
    // Shift on its way to Shift+Tab goes on with the completion.
    const int k = event->key();
    if (k != Qt::Key_Shift && k != Qt::Key_Control && k != Qt::Key_Alt && k != Qt::Key_Meta)
        completion_.reset();
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Up)
        recall(history_.Older(text()));
    else if (event->key() == Qt::Key_Down)
        recall(history_.Newer(text()));
    else
        QLineEdit::keyPressEvent(event);
}

bool SendBox::complete(bool backward)
{
    const QStringList names = completionNames ? completionNames() : QStringList();
    const std::optional<CompletedLine> done = CompleteNick(text(), cursorPosition(), names, completion_, backward);
    if (!done) {
        completion_.reset();
        return false;
    }
    setText(done->text);
    setCursorPosition(int(done->cursor));
    completion_ = done->completion;
    return true;
}

void SendBox::recall(std::optional<QString> line)
{
    if (!line)
        return;
    setText(*line);
    end(false);
}

QString SendBox::lineCountText() const
{
    return QStringLiteral("%1行").arg(lineCount_);
}

void SendBox::showLineCount()
{
    const qsizetype lines = text().contains(u'\n') || text().contains(u'\r') ? TypedLines(text()).size() : 1;
    if (lines == lineCount_)
        return;
    lineCount_ = lines;
    // A block shows its line breaks as blanks: the count at the right says it is several lines.
    const int room = lineCount_ > 1 ? fontMetrics().horizontalAdvance(lineCountText()) + 8 : 0;
    setTextMargins(0, 0, room, 0);
    update();
}

void SendBox::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (lineCount_ <= 1)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(rect().adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, lineCountText());
}
