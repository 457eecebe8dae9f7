// Finding text in the log's document, and showing where it is.
#include "desktop/LogFindBar.h"

#include "desktop/RichTextView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>

namespace {

// Searches the log's document for the typed text and marks the hits in the view. FindAll fills
// matches_ with cursors in document order, FindNext picks one as current_, and Highlight paints
// both as extra selections and has ShowResult write position and count. Typing starts over with a
// null current_, while Refresh keeps it as long as its text still matches. The current match is
// found again in matches_ by its start position, not by a stored index, because the list is
// rebuilt.
QToolButton* Button(QWidget* parent, const QString& text, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

LogFindBar::LogFindBar(RichTextView& view) : QFrame(&view), view_(view)
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("ログ内を検索"));
    field_->setAccessibleName(QStringLiteral("ログ内を検索"));
    // The filter sees Enter and Esc before the line edit does.
    field_->installEventFilter(this);
    result_ = new QLabel(this);
    previous_ = Button(this, QStringLiteral("▲"), QStringLiteral("前を検索（Shift+Enter）"));
    next_ = Button(this, QStringLiteral("▼"), QStringLiteral("次を検索（Enter）"));
    close_ = Button(this, QStringLiteral("×"), QStringLiteral("検索を閉じる（Esc）"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 2, 2);
    row->setSpacing(2);
    row->addWidget(field_, 1);
    row->addWidget(result_);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(close_);
    // Dropping the current match makes FindNext choose from the top of the visible text instead of
    // stepping past the old hit. Without hits, Highlight is called directly to remove the old
    // marks and show the result.
    connect(field_, &QLineEdit::textChanged, this, [this] {
        current_ = QTextCursor();
        FindAll();
        if (!matches_.empty())
            FindNext();
        else
            Highlight();
    });
    connect(previous_, &QToolButton::clicked, this, [this] { FindNext(true); });
    connect(next_, &QToolButton::clicked, this, [this] { FindNext(); });
    connect(close_, &QToolButton::clicked, this, &LogFindBar::Close);
    hide();
}

void LogFindBar::Open()
{
    // Made at the first opening: the button's picture is read through the image reader, which
    // loads every image plug-in installed, and most sessions never open the find field.
    field_->setClearButtonEnabled(true);
    // Opening again while the bar is shown must not overwrite the remembered widget, since focus
    // may by then be in the field itself.
    if (!isVisible())
        returnFocus_ = QApplication::focusWidget();
    Place();
    show();
    raise();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    // Has to come after show(), because Refresh does nothing while the bar is hidden.
    Refresh();
}

void LogFindBar::Close()
{
    hide();
    matches_.clear();
    current_ = QTextCursor();
    view_.setExtraSelections({});
    // The QPointer turns null if the remembered widget was destroyed meanwhile; the log view then
    // takes the focus.
    if (returnFocus_)
        returnFocus_->setFocus(Qt::OtherFocusReason);
    else
        view_.setFocus(Qt::OtherFocusReason);
}

void LogFindBar::Place()
{
    const QRect area = view_.viewport()->geometry();
    // At least 320 wide, or more if the size hint asks for it, but never wider than the viewport:
    // a hint of 280 gives 320 in a viewport of 800, and 250 in one of 250.
    const int width = std::min(area.width(), std::max(sizeHint().width(), 320));
    // QRect::right() is the last column inside, hence the + 1: for left 0 and width 800 it is 799,
    // and a bar of 320 starts at 480.
    setGeometry(area.right() + 1 - width, area.top(), width, sizeHint().height());
}

bool LogFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            FindNext(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void LogFindBar::FindAll()
{
    matches_.clear();
    moreMatches_ = false;
    const QString text = field_->text();
    if (text.isEmpty())
        return;
    QTextDocument* doc = view_.document();
    // Each search resumes at the end of the previous hit, so hits don't overlap: "aa" is found
    // twice in "aaaa".
    for (QTextCursor at = doc->find(text, 0); !at.isNull(); at = doc->find(text, at)) {
        // Tested before adding, so exactly 1000 hits leave moreMatches_ false and only a further
        // one sets it.
        if (matches_.size() == size_t(MaxMatches)) {
            moreMatches_ = true;
            break;
        }
        matches_.push_back(at);
    }
}

void LogFindBar::Refresh()
{
    if (!isVisible())
        return;
    // The current match, a cursor, moved with the lines above it; it is gone when its text is.
    const QString text = field_->text();
    // Case is ignored here because QTextDocument::find ignores it by default; an exact comparison
    // would drop valid matches.
    if (!current_.isNull() && current_.selectedText().compare(text, Qt::CaseInsensitive) != 0)
        current_ = QTextCursor();
    FindAll();
    Highlight();
}

bool LogFindBar::FindNext(bool backward)
{
    // The list is also empty after Close, so search once more before reporting failure.
    if (matches_.empty()) {
        FindAll();
        if (matches_.empty()) {
            Highlight();
            return false;
        }
    }
    size_t index = 0;
    if (current_.isNull()) {
        // The first match from where the reader is.
        const int top = view_.cursorForPosition(QPoint(0, 0)).position();
        // The matches are in document order, so the first one starting at or after the top is the
        // nearest below it; if there is none, the choice wraps to the first.
        const auto after = std::find_if(matches_.begin(), matches_.end(),
                                        [&](const QTextCursor& m) { return m.selectionStart() >= top; });
        index = after == matches_.end() ? 0 : size_t(after - matches_.begin());
        // Adding the size before subtracting keeps the unsigned index from underflowing: with 5
        // matches, index 0 gives (0 + 5 - 1) % 5 = 4.
        if (backward)
            index = (index + matches_.size() - 1) % matches_.size();
    } else {
        const auto same = std::find_if(matches_.begin(), matches_.end(), [&](const QTextCursor& m) {
            return m.selectionStart() == current_.selectionStart();
        });
        const size_t at = same == matches_.end() ? 0 : size_t(same - matches_.begin());
        index = backward ? (at + matches_.size() - 1) % matches_.size() : (at + 1) % matches_.size();
    }
    current_ = matches_[index];
    Highlight();
    view_.ShowFound(current_);
    return true;
}

void LogFindBar::Highlight()
{
    QList<QTextEdit::ExtraSelection> marks;
    QTextCharFormat match;
    match.setBackground(QColor::fromRgb(MatchBackground));
    QTextCharFormat current;
    current.setBackground(QColor::fromRgb(CurrentBackground));
    current.setForeground(Qt::black);
    // The current match is skipped here and appended below, so it gets only its own colours.
    for (size_t i = 0; i < matches_.size(); ++i)
        if (current_.isNull() || matches_[i].selectionStart() != current_.selectionStart())
            marks.append({matches_[i], match});
    if (!current_.isNull())
        marks.append({current_, current});
    view_.setExtraSelections(marks);
    ShowResult();
}

void LogFindBar::ShowResult()
{
    if (field_->text().isEmpty()) {
        result_->clear();
    } else if (matches_.empty()) {
        result_->setText(QStringLiteral("見つかりません"));
    } else {
        // Counted from 1, with 0 meaning no current match in the list. The third of 12 shows
        // "3/12"; none chosen in a list that was cut off shows "-/1000+".
        qsizetype at = 0;
        for (size_t i = 0; i < matches_.size() && !current_.isNull(); ++i)
            if (matches_[i].selectionStart() == current_.selectionStart())
                at = qsizetype(i) + 1;
        result_->setText(QStringLiteral("%1/%2%3")
                             .arg(at > 0 ? QString::number(at) : QStringLiteral("-"))
                             .arg(matches_.size())
                             .arg(moreMatches_ ? QStringLiteral("+") : QString()));
    }
    result_->setAccessibleName(result_->text());
}
