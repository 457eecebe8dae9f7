// Tables for code page 932, generated from glibc iconv ("CP932") when the program is built, so
// that every conversion in the program agrees with the system's; lookups are plain indexing.
#include "platform/CodePage932.h"

#include "CodePage932Tables.h"

#include <array>

namespace CodePage932 {
namespace {

constexpr uint16_t NoForm = 0xFFFF;      // in the encode table: no code page 932 form
constexpr char16_t Replacement = 0xFFFD;

// encode: < 0x100 one byte, otherwise lead << 8 | trail; single: Replacement for lead bytes and
// bytes without a form; pair: index (lead - 0x80) << 8 | trail.
struct Tables {
    const std::array<uint16_t, 0x10000>& encode = Built::Encode;
    const std::array<char16_t, 0x100>& single = Built::Single;
    const std::array<char16_t, 0x8000>& pair = Built::Pair;
};

struct KeptByte {
    uint8_t byte;
    char16_t unit;
};
constexpr KeptByte KeptBytes[] = {{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

char16_t KeptUnit(uint8_t byte)
{
    for (const KeptByte& k : KeptBytes)
        if (k.byte == byte)
            return k.unit;
    return Replacement;
}

// 0 when the unit stands for no kept byte (0 itself has a form of its own).
uint8_t KeptByteOf(char16_t unit)
{
    for (const KeptByte& k : KeptBytes)
        if (k.unit == unit)
            return k.byte;
    return 0;
}

const Tables& tables()
{
    static const Tables t;
    return t;
}

} // namespace

int EncodeUnit(char16_t unit, uint8_t out[2])
{
    const uint16_t v = tables().encode[unit];
    if (v == NoForm)
        return 0;
    if (v < 0x100) {
        out[0] = uint8_t(v);
        return 1;
    }
    out[0] = uint8_t(v >> 8);
    out[1] = uint8_t(v & 0xFF);
    return 2;
}

char16_t DecodeSingle(uint8_t byte)
{
    return tables().single[byte];
}

char16_t DecodePair(uint8_t lead, uint8_t trail)
{
    return lead >= 0x80 ? tables().pair[(lead - 0x80) << 8 | trail] : Replacement;
}

QByteArray FromUnicode(QStringView text, Unmapped unmapped)
{
    const Tables& t = tables();
    QByteArray out;
    out.reserve(text.size() * 2);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.append('?');
            ++i;
            continue;
        }
        const uint16_t v = t.encode[c];
        if (v == NoForm) {
            const uint8_t kept = unmapped == Unmapped::Keep ? KeptByteOf(c) : 0;
            out.append(kept ? char(kept) : '?');
        } else if (v < 0x100) {
            out.append(char(v));
        } else {
            out.append(char(v >> 8));
            out.append(char(v & 0xFF));
        }
    }
    return out;
}

QString ToUnicode(QByteArrayView bytes, Unmapped unmapped)
{
    const Tables& t = tables();
    QString out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        if (!IsLeadByte(b)) {
            const char16_t c = t.single[b];
            out.append(QChar(c == Replacement && unmapped == Unmapped::Keep ? KeptUnit(b) : c));
            continue;
        }
        if (i + 1 >= n) {
            out.append(QChar(Replacement));
            continue;
        }
        const uint8_t trail = uint8_t(bytes[i + 1]);
        const char16_t c = t.pair[(b - 0x80) << 8 | trail];
        out.append(QChar(c));
        if (c != Replacement || trail >= 0x80)
            ++i;
    }
    return out;
}

} // namespace CodePage932
