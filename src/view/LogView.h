// What the chat log needs of its view, so that the log itself stays free of widgets.
#pragma once

#include <QString>
#include <QStringList>

// What the log needs of its view; RichTextView is the real one.
class LogView {
public:
    virtual ~LogView() = default;
    virtual void SetText(const QString& text) = 0;      // the content becomes this plain text; the font stays
    virtual QString TextRTF() = 0;                       // the whole content as an RTF document
    virtual QString Text() = 0;                          // plain text, CR LF between paragraphs
    virtual qsizetype TextLength() = 0;                  // Text().size(), without building it
    // Replaces the whole content with the document that the pieces make one after the other,
    // read as RTF. Handing over the log's stored pieces, rather than one string, lets the view
    // keep what it learnt of a piece for as long as the log keeps that piece.
    virtual void SetRtf(const QStringList& documentPieces) = 0;
    virtual void SetSelStart(qsizetype position) = 0;    // past the end: the end; scrolls it into view
    virtual void SetFontName(const QString& name) = 0;
    virtual bool SetFontSize(const QString& sizeText) = 0; // false when the text is not a size
};
