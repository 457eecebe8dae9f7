// Reads and writes the RTF that the chat log and its view exchange, free of widgets: a document of paragraphs and coloured runs.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Rtf {

constexpr uint32_t AutoColour = 0xFFFFFFFFu; // the view's own text colour
constexpr int DefaultFont = -1;              // the document's \deff font, else the view's
constexpr int DefaultSize = -1;              // the view's font size

struct Run {
    QString text;
    int font = DefaultFont;      // a number of the font table
    int halfPoints = DefaultSize;
    uint32_t colour = AutoColour; // 0xRRGGBB
    bool bold = false;

    bool operator==(const Run&) const = default;
};

struct Paragraph {
    std::vector<Run> runs;

    QString Text() const;
    bool operator==(const Paragraph&) const = default;
};

struct Document {
    std::map<int, QString> fonts; // font number -> name
    int defaultFont = DefaultFont;
    std::vector<Paragraph> paragraphs{Paragraph{}}; // never empty: an empty view has one empty paragraph

    // The plain text, CR LF between paragraphs.
    QString PlainText() const;
    qsizetype PlainLength() const;
    // The name of a run's font, or empty when the document names none for it.
    QString FontName(int font) const;
    bool operator==(const Document&) const = default;
};

// A text that starts with "{\rtf" is read as RTF; any other text as plain text whose
// CR LF, CR or LF end paragraphs. U+0000 is dropped either way.
Document Read(QStringView text);
// The text as plain text, even when it looks like RTF.
Document ReadPlainText(QStringView text);
// Read(text).PlainLength() without building the runs.
qsizetype PlainLength(QStringView text);

// The plain length of a document handed over in pieces (the document is their concatenation).
// It remembers each piece it read and the parser's state around it, so a document that shares
// most pieces with the last one costs only the pieces that are new or now stand elsewhere.
// A piece is known by its QString's data, which Qt never changes while it is shared.
class PieceCounter {
public:
    PieceCounter();
    ~PieceCounter();
    qsizetype PlainLength(const QStringList& pieces);

private:
    struct Memo;
    std::vector<std::unique_ptr<Memo>> memo_;
};

struct ReaderState;

// Reads a document that comes in pieces, one piece at a time, carrying the reader's state from one
// piece to the next; reading all pieces and then Finish gives what Read gives for their concatenation.
class PieceReader {
public:
    PieceReader();
    ~PieceReader();
    PieceReader(const PieceReader& other);
    PieceReader& operator=(const PieceReader& other);
    // The piece's text joins into's last paragraph, each paragraph end opens a new one, and the
    // fonts it names go into into's table.
    void Read(QStringView piece, Document& into);
    // The end of the document: what a byte or a control word left pending at the end gives.
    void Finish(Document& into);
    // The same state: what follows reads the same after either.
    bool operator==(const PieceReader& other) const;

private:
    std::unique_ptr<ReaderState> state_;
};

// The plain length of an opened document's prologue when body text can follow it as it is: the
// prologue is RTF and leaves the reader in the document's body with nothing pending (no byte,
// skipped character or control word) and the document still open. Otherwise none.
std::optional<qsizetype> OpenPrologueLength(QStringView prologue);

// The plain length that the text AppendEscaped writes reads back as, in a document's body.
qsizetype EscapedPlainLength(QStringView text);

// The document as RTF. Runs without a font of the table get fontName, runs without a size
// get halfPoints. When the last paragraph is empty the text ends in "\r\n\r\n}\r\n", so that
// dropping its last 6 characters leaves an open document that more RTF can follow.
QString Write(const Document& document, const QString& fontName, int halfPoints);

// Appends text as RTF body text: \ { } escaped, characters with a two-byte code page 932
// form as their \'hh\'hh pair, every other character itself. CR and LF are not special here.
void AppendEscaped(QString& out, QStringView text);

} // namespace Rtf
