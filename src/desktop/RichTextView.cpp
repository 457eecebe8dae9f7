// The chat log's view: holds the document it was given and lays it out when it is about to be seen,
// following the log piece by piece where it can.
#include "desktop/RichTextView.h"

#include "desktop/LogFindBar.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr char16_t InitialFontName[] = u"ＭＳ ゴシック";
constexpr double InitialFontPoints = 9;
constexpr int CrLfLength = 2;

} // namespace

RichTextView::RichTextView(QWidget* parent)
    : QPlainTextEdit(parent), content_(Rtf::Document{}), length_(0), fontName_(QStringView(InitialFontName).toString()),
      fontPoints_(InitialFontPoints)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    // Only the ground and the text: the rest (selection, scroll bars) keeps following the theme.
    QPalette light = palette();
    light.setColor(QPalette::Base, QColor::fromRgb(LogBackground));
    light.setColor(QPalette::Text, QColor::fromRgb(LogText));
    setPalette(light);
    document()->setUndoRedoEnabled(false);
    viewport()->setMouseTracking(true);
    OpenLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    ApplyFont();
    newerMark_ = new QPushButton(this);
    newerMark_->setFocusPolicy(Qt::NoFocus);
    newerMark_->setCursor(Qt::PointingHandCursor);
    newerMark_->setToolTip(QStringLiteral("クリックするか End キーで最新の行へ"));
    newerMark_->setAccessibleDescription(newerMark_->toolTip());
    newerMark_->hide();
    connect(newerMark_, &QPushButton::clicked, this, &RichTextView::ScrollToNewest);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { UserScrolled(); });
    findBar_ = new LogFindBar(*this);
    findAction_ = new QAction(QStringLiteral("ログ内を検索(&F)..."), this);
    findAction_->setShortcut(QKeySequence::Find);
    findAction_->setShortcutContext(Qt::WindowShortcut);
    addAction(findAction_);
    connect(findAction_, &QAction::triggered, findBar_, &LogFindBar::Open);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (following_ && pinnedToEnd_ && !scrolling_)
            PinToEnd();
    });
    renderTimer_.setSingleShot(true);
    connect(&renderTimer_, &QTimer::timeout, this, [this] {
        if (isVisible())
            Render();
    });
}

void RichTextView::OwnSource::Set(const QString& text)
{
    static quint64 next = 0;
    text_ = text;
    key_ = text.isEmpty() ? 0 : (next += 2) | (quint64(1) << 63); // never one of the log's keys
}

void RichTextView::SetText(const QString& text)
{
    own_.Set(text);
    source_ = &own_;
    sourceIsRtf_ = false;
    ContentChanged();
}

void RichTextView::SetRtf(const QString& document)
{
    own_.Set(document);
    SetRtf(own_);
}

void RichTextView::SetRtf(RtfSource& source)
{
    source_ = &source;
    sourceIsRtf_ = true;
    ContentChanged();
}

void RichTextView::ContentChanged()
{
    content_.reset();
    length_.reset();
    selStart_ = 0;
    ScheduleRender();
}

QStringList RichTextView::Pieces()
{
    QStringList pieces;
    pieces.reserve(source_->PieceCount());
    for (qsizetype i = 0; i < source_->PieceCount(); ++i)
        if (source_->PieceKey(i) != 0)
            pieces.append(source_->Piece(i));
    return pieces;
}

const Rtf::Document& RichTextView::Content()
{
    if (!content_) {
        const QString text = JoinedPieces(*source_);
        content_ = sourceIsRtf_ ? Rtf::Read(text) : Rtf::ReadPlainText(text);
    }
    return *content_;
}

QString RichTextView::TextRTF()
{
    return Rtf::Write(Content(), fontName_, HalfPoints());
}

QString RichTextView::Text()
{
    return Content().PlainText();
}

qsizetype RichTextView::TextLength()
{
    if (!length_)
        length_ = content_ || !sourceIsRtf_ ? Content().PlainLength() : counter_.PlainLength(Pieces());
    return *length_;
}

void RichTextView::SetSelStart(qsizetype position)
{
    selStart_ = std::max<qsizetype>(0, position);
    ScheduleRender();
}

qsizetype RichTextView::SelStart()
{
    return std::min(selStart_, TextLength());
}

void RichTextView::SetFontName(const QString& name)
{
    fontName_ = name;
    ApplyFont();
    ScheduleRender();
}

bool RichTextView::SetFontSize(const QString& sizeText)
{
    bool ok = false;
    const double points = QLocale::c().toDouble(sizeText.trimmed(), &ok);
    if (!ok || !std::isfinite(points) || points <= 0 || points > MaxFontPoints)
        return false;
    fontPoints_ = points;
    ApplyFont();
    ScheduleRender();
    return true;
}

void RichTextView::ApplyFont()
{
    QFont f = font();
    f.setFamilies({fontName_});
    f.setPointSizeF(fontPoints_);
    setFont(f);
    piecewise_ = false; // the shown runs that name no font or size carry the old ones
}

int RichTextView::HalfPoints() const
{
    return std::max(1, int(std::lround(fontPoints_ * 2)));
}

void RichTextView::ScheduleRender()
{
    stale_ = true;
    if (isVisible() && !renderTimer_.isActive())
        renderTimer_.start(renderDelayMs_);
}

void RichTextView::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    if (stale_)
        Render();
}

// Text() counts CR LF between paragraphs, the document one separator.
int RichTextView::DocumentPosition(qsizetype selStart) const
{
    qsizetype left = selStart;
    qsizetype position = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // A block's state counts the formatting codes it holds but does not draw.
        const qsizetype shown = block.length() - 1;
        const qsizetype length = shown + std::max(0, block.userState());
        if (left <= length || !block.next().isValid())
            return int(position + std::min(left, shown));
        left -= length;
        if (left < CrLfLength)
            return int(position + shown);
        left -= CrLfLength;
        position += shown + 1;
    }
    return int(position);
}

std::vector<qsizetype> RichTextView::LinePieces()
{
    std::vector<qsizetype> lines;
    lines.reserve(size_t(source_->PieceCount()));
    for (qsizetype i = 1; i < source_->PieceCount(); ++i)
        if (source_->PieceKey(i) != 0)
            lines.push_back(i);
    return lines;
}

QTextCharFormat RichTextView::FormatOf(const Rtf::Run& run) const
{
    QTextCharFormat format;
    const QString name = fonts_.FontName(run.font);
    format.setFontFamilies({name.isEmpty() ? fontName_ : name});
    format.setFontPointSize(run.halfPoints == Rtf::DefaultSize ? fontPoints_ : run.halfPoints / 2.0);
    format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
    if (run.colour != Rtf::AutoColour)
        format.setForeground(QColor::fromRgb(QRgb(run.colour)));
    return format;
}

QTextCharFormat RichTextView::FormatOf(const Rtf::Run& run, const LineMark* mark) const
{
    QTextCharFormat format = FormatOf(run);
    if (!mark)
        return format;
    if (mark->bold)
        format.setFontWeight(QFont::Bold);
    if (mark->italic)
        format.setFontItalic(true);
    if (mark->underline || !mark->link.isEmpty())
        format.setFontUnderline(true);
    QColor foreground = run.colour != Rtf::AutoColour ? QColor::fromRgb(QRgb(run.colour)) : palette().text().color();
    if (mark->foreground != LineMark::NoColour)
        foreground = QColor::fromRgb(QRgb(mark->foreground));
    QColor background;
    if (mark->background != LineMark::NoColour)
        background = QColor::fromRgb(QRgb(mark->background));
    else if (mark->mention)
        background = QColor::fromRgb(MentionBackground);
    if (mark->reverse) {
        const QColor was = foreground;
        foreground = background.isValid() ? background : palette().base().color();
        background = was;
    }
    format.setForeground(foreground);
    if (background.isValid())
        format.setBackground(background);
    if (!mark->link.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(mark->link);
    }
    return format;
}

// Returns how many characters of the paragraph the marks hide.
int RichTextView::AppendRuns(QTextCursor& cursor, const std::vector<Rtf::Run>& runs, const LineMarks* marks,
                             int paragraph) const
{
    size_t next = 0;
    const auto inParagraph = [&] {
        while (marks && next < marks->size() && (*marks)[next].paragraph < paragraph)
            ++next;
        return marks && next < marks->size() && (*marks)[next].paragraph == paragraph;
    };
    qsizetype at = 0;
    int hidden = 0;
    for (const Rtf::Run& run : runs) {
        // A paragraph separator inside a run would split the block that stands for the paragraph.
        const QString text = QString(run.text).replace(QChar::ParagraphSeparator, QChar::LineSeparator);
        for (qsizetype i = 0; i < text.size();) {
            while (inParagraph() && (*marks)[next].start + (*marks)[next].length <= at)
                ++next;
            const LineMark* mark = nullptr;
            qsizetype end = text.size();
            if (inParagraph()) {
                const LineMark& m = (*marks)[next];
                if (m.start <= at) {
                    mark = &m;
                    end = std::min(end, i + m.start + m.length - at);
                } else {
                    end = std::min(end, i + m.start - at);
                }
            }
            if (mark && mark->hidden)
                hidden += int(end - i);
            else
                cursor.insertText(text.sliced(i, end - i), FormatOf(run, mark));
            at += end - i;
            i = end;
        }
    }
    return hidden;
}

// The first paragraph of what was read goes on the document's last block; each further one is a block of its own.
void RichTextView::AppendRead(QTextCursor& cursor, const Rtf::Document& read, const LineMarks* marks) const
{
    for (size_t i = 0; i < read.paragraphs.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        // A block keeps its shaped glyphs, so that painting it again does not shape it again.
        cursor.block().layout()->setCacheEnabled(true);
        if (const int hidden = AppendRuns(cursor, read.paragraphs[i].runs, marks, int(i)))
            cursor.block().setUserState(std::max(0, cursor.block().userState()) + hidden);
    }
}

namespace {

bool AddsNothing(const Rtf::Document& read)
{
    return read.paragraphs.size() == 1 && read.paragraphs[0].runs.empty() && read.fonts.empty() &&
           read.defaultFont == Rtf::DefaultFont;
}

// A piece that can leave the top of the document as whole blocks: it ends the paragraphs it
// opens, names no fonts, and what follows it starts a paragraph of its own.
bool EndsItsParagraphs(const Rtf::Document& read)
{
    return read.paragraphs.size() > 1 && read.paragraphs.back().runs.empty() && read.fonts.empty() &&
           read.defaultFont == Rtf::DefaultFont;
}

void AddFonts(Rtf::Document& table, const Rtf::Document& read)
{
    for (const auto& [number, name] : read.fonts)
        table.fonts.insert_or_assign(number, name);
    if (read.defaultFont != Rtf::DefaultFont)
        table.defaultFont = read.defaultFont;
}

} // namespace

// When the log moved on by some lines since the last render, drops the oldest pieces' blocks and
// appends the new ones; false (and nothing changed) when the document must be built anew.
bool RichTextView::RenderIncrementally()
{
    if (!piecewise_ || shown_.empty() || source_->PieceKey(0) != shownHeaderKey_)
        return false;
    const std::vector<qsizetype> lines = LinePieces();
    if (lines.empty())
        return false;
    size_t dropped = 0;
    while (dropped < shown_.size() && shown_[dropped].key != source_->PieceKey(lines[0]))
        ++dropped;
    if (dropped == shown_.size())
        return false;
    size_t kept = 0;
    while (dropped + kept < shown_.size() && kept < lines.size() &&
           shown_[dropped + kept].key == source_->PieceKey(lines[kept]))
        ++kept;

    int droppedBlocks = 0;
    for (size_t i = 0; i < dropped; ++i) {
        if (!EndsItsParagraphs(shown_[i].read))
            return false;
        droppedBlocks += int(shown_[i].read.paragraphs.size()) - 1;
    }
    for (size_t i = dropped + kept; i < shown_.size(); ++i)
        if (!AddsNothing(shown_[i].read))
            return false;
    if (droppedBlocks >= document()->blockCount())
        return false;
    // The first piece kept now follows the header: it must read as it did after the piece before it.
    if (dropped > 0) {
        Rtf::PieceReader reader = afterHeader_;
        Rtf::Document again;
        reader.Read(source_->Piece(lines[0]), again);
        if (!(again == shown_[dropped].read) || !(reader == shown_[dropped].after))
            return false;
    }
    std::vector<ShownPiece> added;
    std::vector<const LineMarks*> addedMarks;
    Rtf::PieceReader reader = shown_[dropped + kept - 1].after;
    for (size_t i = kept; i < lines.size(); ++i) {
        addedMarks.push_back(source_->PieceMarks(lines[i]));
        ShownPiece piece{source_->PieceKey(lines[i]), {}, {}};
        reader.Read(source_->Piece(lines[i]), piece.read);
        if (piece.read.fonts.size() || piece.read.defaultFont != Rtf::DefaultFont)
            return false;
        piece.after = reader;
        added.push_back(std::move(piece));
    }
    Rtf::Document end;
    reader.Finish(end);
    if (!AddsNothing(end))
        return false;

    // Two edits, not one: the layout forgets the blocks within the range an edit reports, and
    // one edit from the top to the end would report them all.
    QTextCursor cursor(document());
    if (droppedBlocks > 0) {
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, droppedBlocks);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (size_t i = 0; i < added.size(); ++i)
        AppendRead(cursor, added[i].read, addedMarks[i]);
    cursor.endEditBlock();

    shown_.erase(shown_.begin() + std::ptrdiff_t(dropped + kept), shown_.end());
    shown_.erase(shown_.begin(), shown_.begin() + std::ptrdiff_t(dropped));
    for (ShownPiece& piece : added)
        shown_.push_back(std::move(piece));
    return true;
}

void RichTextView::RenderDocument(const Rtf::Document& content)
{
    headerBlocks_ = 0;
    fonts_ = Rtf::Document{};
    AddFonts(fonts_, content);
    QTextDocument* doc = document();
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    AppendRead(cursor, content);
    cursor.endEditBlock();
}

void RichTextView::RenderWhole()
{
    piecewise_ = false;
    shown_.clear();
    QString head;
    for (qsizetype i = 0; i < source_->PieceCount() && head.size() < 5; ++i)
        head += QStringView(source_->Piece(i)).first(std::min<qsizetype>(source_->Piece(i).size(), 5 - head.size()));
    if (!sourceIsRtf_ || !head.startsWith(u"{\\rtf")) {
        RenderDocument(Content());
        return;
    }
    // Read piece by piece, keeping what each piece read as, so that the next render can reuse it.
    Rtf::PieceReader reader;
    Rtf::Document header;
    reader.Read(source_->Piece(0), header);
    afterHeader_ = reader;
    headerBlocks_ = int(header.paragraphs.size()) - 1;
    fonts_ = Rtf::Document{};
    AddFonts(fonts_, header);
    std::vector<const LineMarks*> marks;
    for (const qsizetype i : LinePieces()) {
        marks.push_back(source_->PieceMarks(i));
        ShownPiece piece{source_->PieceKey(i), {}, {}};
        reader.Read(source_->Piece(i), piece.read);
        piece.after = reader;
        AddFonts(fonts_, piece.read);
        shown_.push_back(std::move(piece));
    }
    Rtf::Document end;
    reader.Finish(end);
    AddFonts(fonts_, end);

    QTextDocument* doc = document();
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    AppendRead(cursor, header);
    for (size_t i = 0; i < shown_.size(); ++i)
        AppendRead(cursor, shown_[i].read, marks[i]);
    AppendRead(cursor, end);
    cursor.endEditBlock();
    // Pieces can come and go as whole blocks only when the header shows no text of its own.
    piecewise_ = header.paragraphs.size() == 1 && header.paragraphs[0].runs.empty() && AddsNothing(end);
    shownHeaderKey_ = source_->PieceKey(0);
}

void RichTextView::Render()
{
    renderTimer_.stop();
    if (!stale_)
        return;
    stale_ = false;
    QElapsedTimer took;
    took.start();
    ++scrolling_;
    const TopOfView top = following_ ? TopOfView{} : ViewTop();
    const quint64 seen = newestKey_;

    lastIncremental_ = sourceIsRtf_ && RenderIncrementally();
    if (!lastIncremental_)
        RenderWhole();

    const std::optional<size_t> newest = NewestPiece();
    newestKey_ = newest ? shown_[*newest].key : 0;
    if (following_) {
        PlaceCaret();
    } else {
        unseen_ += NewLinesSince(seen);
        RestoreTop(top);
    }
    --scrolling_;
    UpdateMark();
    findBar_->Refresh();

    // Slow layouts wait longer, so that laying out never takes most of the time.
    renderDelayMs_ = std::clamp(int(took.elapsed()) * RenderCostFactor, MinRenderDelayMs, MaxRenderDelayMs);
    emit Rendered();
}

// The caret goes where the log put it; when that is the newest line, the view ends on that line.
void RichTextView::PlaceCaret()
{
    QTextDocument* doc = document();
    QTextCursor caret(doc);
    caret.setPosition(std::min(DocumentPosition(selStart_), doc->characterCount() - 1));
    int newest = doc->blockCount() - 1;
    if (const std::optional<size_t> piece = NewestPiece()) {
        newest = PieceFirstBlock(*piece);
    } else {
        while (newest > 0 && doc->findBlockByNumber(newest).length() <= 1)
            --newest;
    }
    pinnedToEnd_ = caret.blockNumber() >= newest;
    // A selection the user made stays while the view follows the log below it.
    if (!pinnedToEnd_ || !textCursor().hasSelection())
        setTextCursor(caret);
    if (pinnedToEnd_)
        PinToEnd();
    else
        ensureCursorVisible();
}

void RichTextView::PinToEnd()
{
    ++scrolling_;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    --scrolling_;
}

void RichTextView::ScrollToNewest()
{
    following_ = pinnedToEnd_ = true;
    unseen_ = 0;
    unseenMore_ = false;
    PinToEnd();
    UpdateMark();
}

// A scroll the user asked for: leaving the end stops following, coming back to it follows again.
void RichTextView::UserScrolled()
{
    if (!scrolling_)
        FollowIfAtEnd(verticalScrollBar()->sliderPosition());
}

void RichTextView::FollowIfAtEnd(int position)
{
    following_ = pinnedToEnd_ = position >= verticalScrollBar()->maximum();
    if (following_) {
        unseen_ = 0;
        unseenMore_ = false;
    }
    UpdateMark();
}

int RichTextView::PieceFirstBlock(size_t shownIndex) const
{
    int block = headerBlocks_;
    for (size_t i = 0; i < shownIndex && i < shown_.size(); ++i)
        block += int(shown_[i].read.paragraphs.size()) - 1;
    return block;
}

RichTextView::TopOfView RichTextView::ViewTop() const
{
    const QTextBlock first = firstVisibleBlock();
    TopOfView top{0, first.blockNumber(), std::max(0, verticalScrollBar()->value() - first.firstLineNumber())};
    int start = headerBlocks_;
    for (const ShownPiece& piece : shown_) {
        const int blocks = int(piece.read.paragraphs.size()) - 1;
        if (top.block >= start && top.block < start + blocks)
            return {piece.key, top.block - start, top.line};
        start += blocks;
    }
    return top;
}

// The piece that was at the top may have left the log: then the oldest line there is goes there.
void RichTextView::RestoreTop(const TopOfView& top)
{
    int number = top.key == 0 ? top.block : 0;
    for (size_t i = 0; i < shown_.size() && top.key != 0; ++i)
        if (shown_[i].key == top.key)
            number = PieceFirstBlock(i) + top.block;
    const QTextBlock block = document()->findBlockByNumber(std::min(number, document()->blockCount() - 1));
    const int line = std::min(top.line, std::max(0, block.lineCount() - 1));
    verticalScrollBar()->setValue(block.firstLineNumber() + line);
}

// The last piece that shows a line (the closing brace comes after it).
std::optional<size_t> RichTextView::NewestPiece() const
{
    for (size_t i = shown_.size(); i-- > 0;)
        if (!AddsNothing(shown_[i].read))
            return i;
    return std::nullopt;
}

// How many pieces that show lines follow the one with this key; all of them, and more that
// the log no longer holds, when it is gone.
int RichTextView::NewLinesSince(quint64 key)
{
    int count = 0;
    auto it = shown_.rbegin();
    for (; it != shown_.rend() && it->key != key; ++it)
        count += AddsNothing(it->read) ? 0 : 1;
    if (it == shown_.rend() && key != 0)
        unseenMore_ = true;
    return count;
}

void RichTextView::UpdateMark()
{
    if (following_ || unseen_ == 0) {
        newerMark_->hide();
        return;
    }
    newerMark_->setText((unseenMore_ ? QStringLiteral("▼ 新しい行が%1行以上あります") : QStringLiteral("▼ 新しい行が%1行あります"))
                            .arg(unseen_));
    PlaceMark();
    newerMark_->show();
    newerMark_->raise();
}

// At the bottom edge of the text, in the middle, so that it covers as little of it as it can.
void RichTextView::PlaceMark()
{
    const QRect area = viewport()->geometry();
    const QSize size = newerMark_->sizeHint().boundedTo(area.size());
    newerMark_->setGeometry(area.left() + (area.width() - size.width()) / 2, area.bottom() + 1 - size.height(),
                            size.width(), size.height());
}

void RichTextView::ShowFound(const QTextCursor& match)
{
    // The caret goes to the match without selecting it, so that its own highlight shows.
    QTextCursor at(match);
    at.clearSelection();
    ++scrolling_;
    setTextCursor(at);
    centerCursor();
    --scrolling_;
    FollowIfAtEnd(verticalScrollBar()->value());
}

void RichTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->addSeparator();
    menu->addAction(findAction_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void RichTextView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    if (findBar_->isVisible())
        findBar_->Place();
    if (following_ && pinnedToEnd_)
        PinToEnd();
    if (newerMark_->isVisible())
        PlaceMark();
}

void RichTextView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_End && !(event->modifiers() & Qt::ShiftModifier)) {
        ScrollToNewest();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void RichTextView::mousePressEvent(QMouseEvent* event)
{
    pressedLink_ = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    pressedAt_ = event->position().toPoint();
    QPlainTextEdit::mousePressEvent(event);
}

void RichTextView::mouseMoveEvent(QMouseEvent* event)
{
    viewport()->setCursor(anchorAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    QPlainTextEdit::mouseMoveEvent(event);
}

void RichTextView::mouseReleaseEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    const QString link = std::exchange(pressedLink_, QString());
    // A drag that starts on a link selects text; only a click opens it.
    if (event->button() != Qt::LeftButton || link.isEmpty() ||
        (event->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance() ||
        anchorAt(event->position().toPoint()) != link)
        return;
    const QUrl url(link, QUrl::TolerantMode);
    if (url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && OpenLink)
        OpenLink(url);
}
