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

} // namespace

QString ShownText(const QString& text)
{
    qsizetype end = text.size();
    if (end > 0 && text[end - 1] == QChar(0))
        --end;
    QString shown;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = text[i].unicode();
        const bool framing = c == Ctcp && (i == 0 || i == end - 1);
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (!IsBreak(c) && (!control || framing || IsFormatting(c)))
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
