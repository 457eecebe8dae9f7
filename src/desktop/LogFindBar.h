// The find field over the log: typing finds, Enter and Shift+Enter go to the next and the previous
// match, Esc closes it.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QTextCursor>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;
class RichTextView;

class LogFindBar : public QFrame {
    Q_OBJECT

public:
    // A search stops after this many matches (a letter in a log of long lines could have hundreds
    // of thousands, each a cursor the document keeps moving).
    static constexpr int MaxMatches = 1000;
    static constexpr QRgb MatchBackground = 0xFFE58A;
    static constexpr QRgb CurrentBackground = 0xFF9632;

    explicit LogFindBar(RichTextView& view);

    void Open();
    void Close();
    // Goes to the next match after the current one (the previous one), round the ends; false when there is none.
    bool FindNext(bool backward = false);
    // The matches again, after the log changed under them.
    void Refresh();
    // Over the top right corner of the log's text.
    void Place();

    QLineEdit* Field() const { return field_; }
    QLabel* Result() const { return result_; }
    const QTextCursor& Current() const { return current_; }
    int MatchCount() const { return int(matches_.size()); }
    // More matches than MaxMatches were there.
    bool MoreMatches() const { return moreMatches_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FindAll();
    void Highlight();
    void ShowResult();

    RichTextView& view_;
    QLineEdit* field_ = nullptr;
    QLabel* result_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* close_ = nullptr;
    std::vector<QTextCursor> matches_;
    bool moreMatches_ = false;
    QTextCursor current_; // null while no match is chosen
    QPointer<QWidget> returnFocus_;
};
