// What the chat log needs of its view, so that the log itself stays free of widgets.
#pragma once

#include "platform/LineMarks.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// A document handed over in pieces (the document is their concatenation) that its reader pulls
// when it needs them, so that nothing is built for a view that shows nothing.
class RtfSource {
public:
    virtual ~RtfSource() = default;
    virtual qsizetype PieceCount() const = 0;
    virtual const QString& Piece(qsizetype index) = 0;
    // 0 for an empty piece; otherwise a piece with a key seen before is the same text again, so a
    // reader may keep what it learnt of a piece for as long as its key comes back.
    virtual quint64 PieceKey(qsizetype index) const = 0;
    // How the view dresses the piece beyond what its RTF says, in the characters it reads back
    // as; none when it is shown as it reads. Marks go with the piece's key.
    virtual const LineMarks* PieceMarks(qsizetype /*index*/) { return nullptr; }
};

// The whole document of a source.
inline QString JoinedPieces(RtfSource& source)
{
    QString out;
    for (qsizetype i = 0; i < source.PieceCount(); ++i)
        out.append(source.Piece(i));
    return out;
}

// What the log needs of its view; RichTextView is the real one.
class LogView {
public:
    virtual ~LogView() = default;
    virtual void SetText(const QString& text) = 0;      // the content becomes this plain text; the font stays
    virtual QString TextRTF() = 0;                       // the whole content as an RTF document
    virtual QString Text() = 0;                          // plain text, CR LF between paragraphs
    virtual qsizetype TextLength() = 0;                  // Text().size(), without building it
    // Replaces the whole content with the source's document, read as RTF. The view pulls the
    // pieces when it needs them; the source keeps them as they are until the next SetRtf.
    virtual void SetRtf(RtfSource& source) = 0;
    virtual void SetSelStart(qsizetype position) = 0;    // past the end: the end; scrolls it into view
    virtual void SetFontName(const QString& name) = 0;
    virtual bool SetFontSize(const QString& sizeText) = 0; // false when the text is not a size
};
