// The chat log's view: holds the document it was given and lays it out when it is about to be seen.
#include "platform/ui/RichTextView.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace {

constexpr char16_t InitialFontName[] = u"ＭＳ ゴシック";
constexpr double InitialFontPoints = 9;
constexpr int CrLfLength = 2;

} // namespace

// The cached document starts empty and the cached length at 0, so Content() and TextLength() can
// answer before the first SetText or SetRtf without reading source_.
RichTextView::RichTextView(QWidget* parent)
    : QTextEdit(parent), content_(Rtf::Document{}), length_(0), fontName_(QStringView(InitialFontName).toString()),
      fontPoints_(InitialFontPoints)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    document()->setUndoRedoEnabled(false);
    ApplyFont();
    // The timer fires once for each arming. If the view was hidden meanwhile, nothing is laid out
    // and stale_ stays true, so the next showEvent does the work.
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
    // The counter is static, so two non-empty texts never share a key, even in different views:
    // the first gets 2 with the top bit set, the next 4 with it. Empty text gets 0, the key that
    // Pieces() leaves out.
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
    // Only the address is kept, so the source must stay alive until another text or source is set.
    source_ = &source;
    sourceIsRtf_ = true;
    ContentChanged();
}

// Drops the parsed document and the length together, since both derive from the source, and sends
// the caret back to the start. Nothing is parsed here; the next reader or Render() does that
// through Content().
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
    // RTF that has not been parsed yet is measured piece by piece by counter_, which spares a full
    // parse just to learn the length. Plain text, or a document already parsed, is counted from
    // Content().
    if (!length_)
        length_ = content_ || !sourceIsRtf_ ? Content().PlainLength() : counter_.PlainLength(Pieces());
    return *length_;
}

void RichTextView::SetSelStart(qsizetype position)
{
    // Only the lower bound is applied here. The upper one needs the text's length, so SelStart()
    // and DocumentPosition() apply it when the position is used.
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
    // The C locale takes "10.5" with a point whatever the user's locale is. Input that is no
    // number, is not finite, or lies outside 0 (exclusive) to MaxFontPoints leaves the font as it
    // was.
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
}

int RichTextView::HalfPoints() const
{
    // RTF sizes count half points: 9 points give 18 and 10.5 give 21. The lower bound keeps a tiny
    // size such as 0.2, which rounds to 0, at 1.
    return std::max(1, int(std::lround(fontPoints_ * 2)));
}

void RichTextView::ScheduleRender()
{
    stale_ = true;
    // A running timer is left alone. Restarting it on every change would put the layout off for as
    // long as lines keep coming.
    if (isVisible() && !renderTimer_.isActive())
        renderTimer_.start(renderDelayMs_);
}

void RichTextView::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    if (stale_)
        Render();
}

// Text() counts CR LF between paragraphs, the document one separator.
int RichTextView::DocumentPosition(qsizetype selStart)
{
    // With paragraphs "ab" and "cd", Text() is "ab", CR LF, "cd". Position 4, before the "c",
    // leaves 2 after "ab" and 0 after CR LF, and becomes 2 + 1 = 3. Position 3, between CR and LF,
    // becomes 2, the end of "ab". Anything past the end stops at the end of the last paragraph.
    qsizetype left = selStart;
    qsizetype position = 0;
    const std::vector<Rtf::Paragraph>& paragraphs = Content().paragraphs;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        qsizetype length = 0;
        for (const Rtf::Run& run : paragraphs[i].runs)
            length += run.text.size();
        if (left <= length || i + 1 == paragraphs.size())
            return int(position + std::min(left, length));
        left -= length;
        if (left < CrLfLength)
            return int(position + length);
        left -= CrLfLength;
        position += length + 1;
    }
    return int(position);
}

void RichTextView::Render()
{
    renderTimer_.stop();
    if (!stale_)
        return;
    stale_ = false;
    QElapsedTimer took;
    // Started before Content(), so a parse that happens here counts towards the next delay as
    // well.
    took.start();

    const Rtf::Document& content = Content();
    QTextDocument* doc = document();
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (size_t i = 0; i < content.paragraphs.size(); ++i) {
        // A cleared document already holds one empty block, which takes the first paragraph.
        if (i > 0)
            cursor.insertBlock();
        for (const Rtf::Run& run : content.paragraphs[i].runs) {
            QTextCharFormat format;
            const QString name = content.FontName(run.font);
            format.setFontFamilies({name.isEmpty() ? fontName_ : name});
            format.setFontPointSize(run.halfPoints == Rtf::DefaultSize ? fontPoints_ : run.halfPoints / 2.0);
            format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
            if (run.colour != Rtf::AutoColour)
                format.setForeground(QColor::fromRgb(QRgb(run.colour)));
            // A paragraph separator inside a run would split the block that stands for the paragraph.
            cursor.insertText(QString(run.text).replace(QChar::ParagraphSeparator, QChar::LineSeparator), format);
        }
    }
    cursor.endEditBlock();

    QTextCursor caret(doc);
    // characterCount() includes the final block's separator, so the last valid caret position is
    // one less; in an empty document that is 0.
    caret.setPosition(std::min(DocumentPosition(selStart_), doc->characterCount() - 1));
    setTextCursor(caret);
    ensureCursorVisible();

    // Slow layouts wait longer, so that laying out never takes most of the time.
    renderDelayMs_ = std::clamp(int(took.elapsed()) * RenderCostFactor, MinRenderDelayMs, MaxRenderDelayMs);
    emit Rendered();
}
