// Received text made safe to show.
#include "irc/ShownText.h"

namespace {

constexpr char16_t Ctcp = 0x01;
constexpr char16_t ControlPictures = 0x2400;
constexpr char16_t DeletePicture = 0x2421;
constexpr char16_t Replacement = 0xFFFD;

// The codes the log draws (bold, colour, reset, reverse, italic, underline).
bool IsFormatting(char16_t c)
{
    return c == 0x02 || c == 0x03 || c == 0x0F || c == 0x16 || c == 0x1D || c == 0x1F;
}

bool IsBreak(char16_t c)
{
    return c == u'\r' || c == u'\n' || c == u'\t' || c == 0x2028 || c == 0x2029;
}

// Whether the character at i of a text of this end (the final U+0000 left out) stays as it is.
bool Stays(char16_t c, qsizetype i, qsizetype end)
{
    if (c >= 0x20 && c < 0x7F)
        return true;
    const bool framing = c == Ctcp && (i == 0 || i == end - 1);
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    return !IsBreak(c) && (!control || framing || IsFormatting(c));
}

qsizetype EndOf(QStringView text)
{
    return !text.isEmpty() && text.back() == QChar(0) ? text.size() - 1 : text.size();
}

} // namespace

bool IsShownAsIs(QStringView text)
{
    const qsizetype end = EndOf(text);
    for (qsizetype i = 0; i < end; ++i)
        if (!Stays(text[i].unicode(), i, end))
            return false;
    return true;
}

QString ShownText(const QString& text)
{
    const qsizetype end = EndOf(text);
    QString shown;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (Stays(c, i, end))
            continue;
        if (shown.isNull())
            shown = QString(text.constData(), text.size()); // a copy of our own to change
        if (IsBreak(c))
            shown[i] = u' ';
        else if (c < 0x20)
            shown[i] = QChar(char16_t(ControlPictures + c));
        else
            shown[i] = QChar(c == 0x7F ? DeletePicture : Replacement);
    }
    return shown.isNull() ? text : shown;
}
