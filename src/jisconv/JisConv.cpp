// The two line converters: the rules of a line around the ISO-2022-JP transcoder.
#include "jisconv/JisConv.h"

#include "jisconv/JisTranscoder.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr qsizetype MinDecodedLength = 2;  // shorter lines decode to ""
constexpr QChar LineEnd = QChar(0);

// Modern clients send UTF-8. ISO-2022-JP is 7-bit, so a line with 8-bit bytes that is valid
// UTF-8 as a whole is taken as UTF-8; returns false (out unchanged) for any other line.
bool decodeUtf8Line(QByteArrayView line, QString& out)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(line.data());
    const uint8_t* const end = p + line.size();
    const uint8_t* first = p;
    constexpr uint64_t HighBits = 0x8080808080808080u;
    for (uint64_t word; end - first >= qsizetype(sizeof word); first += sizeof word) {
        std::memcpy(&word, first, sizeof word);
        if (word & HighBits)
            break;
    }
    while (first < end && *first < 0x80)
        ++first;
    if (first == end)
        return false;

    const qsizetype start = out.size();
    out.resize(start + line.size());  // UTF-16 never needs more units than UTF-8 has bytes
    QChar* o = out.data() + start;
    for (; p < first; ++p)
        *o++ = QChar(*p);
    while (p < end) {
        const uint8_t b = *p;
        if (b < 0x80) {
            *o++ = QChar(b);
            ++p;
            continue;
        }
        int length;
        char32_t c;
        char32_t min;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4, c = b & 0x07, min = 0x10000;
        } else {
            out.resize(start);
            return false;
        }
        if (end - p < length) {
            out.resize(start);
            return false;
        }
        for (int i = 1; i < length; ++i) {
            const uint8_t t = p[i];
            if ((t & 0xC0) != 0x80) {
                out.resize(start);
                return false;
            }
            c = c << 6 | (t & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.resize(start);
            return false;
        }
        if (c >= 0x10000) {
            *o++ = QChar(QChar::highSurrogate(c));
            *o++ = QChar(QChar::lowSurrogate(c));
        } else {
            *o++ = QChar(char16_t(c));
        }
        p += length;
    }
    out.resize(o - out.constData());
    return true;
}

} // namespace

QString JisToUnicode(QByteArrayView line)
{
    if (line.size() < MinDecodedLength)
        return {};
    QString text;
    text.reserve(line.size() + 1);
    if (!decodeUtf8Line(line, text))
        JisTranscoder::DecodeJis(line, text);
    text.append(LineEnd);
    return text;
}

void UnicodeToJis(QStringView text, QByteArray& out)
{
    if (text.isEmpty())
        return;
    const qsizetype stop = text.indexOf(LineEnd);
    JisTranscoder::EncodeJis(stop < 0 ? text : text.first(stop), out);
}
