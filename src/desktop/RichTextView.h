// The chat log's view: a read-only QPlainTextEdit that reads the log's RTF, lays out only the lines in
// sight, and follows a log that moved on by a few lines by dropping and appending only those.
#pragma once

#include "platform/LogView.h"
#include "platform/RtfReader.h"

#include <QPlainTextEdit>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

class LogFindBar;
class QAction;
class QPushButton;
class QTextCharFormat;
class QTextCursor;

class RichTextView : public QPlainTextEdit, public LogView {
    Q_OBJECT

public:
    static constexpr double MaxFontPoints = 1638;
    // While shown, a change reaches the screen after this long at the most (longer when
    // laying out is slow), so that a burst of lines is laid out once.
    static constexpr int MinRenderDelayMs = 15;
    static constexpr int MaxRenderDelayMs = 250;
    static constexpr int RenderCostFactor = 4;
    // Behind the text of a line that names the user.
    static constexpr QRgb MentionBackground = 0xFFF3B0;
    // The log's own ground and text, whatever the desktop's theme: the colours of the log's lines
    // and the colours senders choose are all meant for a light ground.
    static constexpr QRgb LogBackground = 0xFFFFFF;
    static constexpr QRgb LogText = 0x000000;

    explicit RichTextView(QWidget* parent = nullptr);

    // What the log needs; all of it answers from the content itself, never from the layout.
    void SetText(const QString& text) override;
    QString TextRTF() override;
    QString Text() override;
    qsizetype TextLength() override;
    void SetRtf(RtfSource& source) override;
    void SetRtf(const QString& document);
    void SetSelStart(qsizetype position) override;
    void SetFontName(const QString& name) override;
    bool SetFontSize(const QString& sizeText) override;

    // The caret in characters of Text().
    qsizetype SelStart();
    const QString& FontName() const { return fontName_; }
    double FontSize() const { return fontPoints_; }
    // The content as read, for reading back colours and fonts without a layout.
    const Rtf::Document& Content();

    // Brings the shown document (document(), the caret, the scroll position) up to date now.
    void Render();
    bool RenderPending() const { return stale_; }
    // How the last Render() brought the document up to date: by dropping and appending
    // pieces, or by building it anew.
    bool LastRenderWasIncremental() const { return lastIncremental_; }

    // Shown while the user reads back and newer lines came in below; a click goes down to them.
    QPushButton* NewerLinesMark() const { return newerMark_; }
    // Down to the newest line, following the log again (End, or a click on the mark).
    void ScrollToNewest();
    // Brings a match of the find bar into sight, as a move of the user's.
    void ShowFound(const QTextCursor& match);
    LogFindBar* FindBar() const { return findBar_; }
    // Ctrl+F, also in the context menu.
    QAction* FindAction() const { return findAction_; }
    // Whether new lines move the view: the user has not scrolled away from the newest line.
    bool Following() const { return following_; }

    // Where a click on a link goes: the desktop's browser unless a test says otherwise.
    std::function<void(const QUrl&)> OpenLink;

signals:
    void Rendered();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A source of the view's own, for content handed over whole.
    class OwnSource final : public RtfSource {
    public:
        void Set(const QString& text);
        qsizetype PieceCount() const override { return 1; }
        const QString& Piece(qsizetype) override { return text_; }
        quint64 PieceKey(qsizetype) const override { return key_; }

    private:
        QString text_;
        quint64 key_ = 0;
    };

    // A piece after the header as the document shows it: what it read as, and the reader after it.
    struct ShownPiece {
        quint64 key = 0;
        Rtf::Document read;
        Rtf::PieceReader after;
    };

    // Where the top of the view is, as the piece it shows and the line within it, so that the
    // same text can be brought back to the top after the document changed.
    struct TopOfView {
        quint64 key = 0; // 0: not in a piece; block counts from the top of the document
        int block = 0;
        int line = 0;
    };
    TopOfView ViewTop() const;
    void RestoreTop(const TopOfView& top);
    int PieceFirstBlock(size_t shownIndex) const;
    void PlaceCaret();
    std::optional<size_t> NewestPiece() const;
    int NewLinesSince(quint64 key);
    void UserScrolled();
    void FollowIfAtEnd(int position);
    void PinToEnd();
    void UpdateMark();
    void PlaceMark();

    void ContentChanged();
    void ScheduleRender();
    void ApplyFont();
    int HalfPoints() const;
    int DocumentPosition(qsizetype selStart) const;
    QStringList Pieces();
    std::vector<qsizetype> LinePieces();

    bool RenderIncrementally();
    void RenderWhole();
    void RenderDocument(const Rtf::Document& content);
    QTextCharFormat FormatOf(const Rtf::Run& run) const;
    QTextCharFormat FormatOf(const Rtf::Run& run, const LineMark* mark) const;
    int AppendRuns(QTextCursor& cursor, const std::vector<Rtf::Run>& runs, const LineMarks* marks, int paragraph) const;
    void AppendRead(QTextCursor& cursor, const Rtf::Document& read, const LineMarks* marks = nullptr) const;

    OwnSource own_;
    RtfSource* source_ = &own_; // the pieces of the content
    bool sourceIsRtf_ = false;
    Rtf::PieceCounter counter_;
    std::optional<Rtf::Document> content_;
    std::optional<qsizetype> length_;
    qsizetype selStart_ = 0;
    bool stale_ = false;
    int renderDelayMs_ = MinRenderDelayMs;
    QTimer renderTimer_;
    QString fontName_;
    double fontPoints_ = 0;

    // What document() shows, when it was built piece by piece from the source.
    bool piecewise_ = false;
    quint64 shownHeaderKey_ = 0;
    Rtf::PieceReader afterHeader_;
    Rtf::Document fonts_; // the font table the shown runs are read against
    std::vector<ShownPiece> shown_;
    bool lastIncremental_ = false;

    int headerBlocks_ = 0; // blocks before the first piece's first block

    // Following the log: new lines bring the caret into view; pinned, the view also stays at its
    // very end while lines are laid out (a long line grows as it is).
    bool following_ = true;
    bool pinnedToEnd_ = false;
    int scrolling_ = 0; // inside a scroll of the view's own, not the user's
    qsizetype unseen_ = 0;
    bool unseenMore_ = false; // more lines came than the log holds
    quint64 newestKey_ = 0; // the newest line piece at the last render
    QPushButton* newerMark_ = nullptr;
    LogFindBar* findBar_ = nullptr;
    QAction* findAction_ = nullptr;

    // A click opens the link it was pressed and released on.
    QString pressedLink_;
    QPoint pressedAt_;
};
