// ISO-2022-JP <-> Shift_JIS by table and arithmetic; one reader and one writer serve both the
// byte-level and the Unicode-level conversions, so they can never disagree.
#include "jisconv/JisTranscoder.h"

#include "platform/CodePage932.h"

#include <array>
#include <cstring>
#include <cstdint>
#include <vector>

namespace JisTranscoder {
namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint8_t ShiftOut = 0x0E;
constexpr uint8_t ShiftIn = 0x0F;
constexpr uint8_t Space = 0x20;
constexpr uint8_t Del = 0x7F;
constexpr uint8_t HighBit = 0x80;
constexpr uint8_t KanaFirst = 0x21;   // JIS X 0201 katakana, 7-bit form
constexpr uint8_t KanaLast = 0x5F;
constexpr uint8_t VoicedMark = 0x5E;
constexpr uint8_t SemiVoicedMark = 0x5F;
constexpr uint8_t RawKanaFirst = 0xA1; // the same in code page 932
constexpr uint8_t RawKanaLast = 0xDF;
constexpr uint8_t LastJisLead = 0xEF;  // Shift_JIS leads above it lie outside JIS X 0208 rows 1-94
constexpr uint8_t FirstIbmLead = 0xFA;
constexpr uint8_t LastIbmLead = 0xFC;
constexpr char Unmappable = '?';
constexpr char16_t Replacement = 0xFFFD;
constexpr uint16_t JisVu = 0x2574;     // ヴ: the one voiced form outside the ka-to and ha-ho runs

constexpr bool isKanaByte(uint8_t b) { return b >= KanaFirst && b <= KanaLast; }
constexpr bool isGraphic(uint8_t b) { return b > Space && b < Del; }
constexpr bool isTrail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != Del; }

// JIS X 0208 codes of the half-width katakana 0x21-0x5F, widened as nkf does.
constexpr std::array<uint16_t, KanaLast - KanaFirst + 1> WideKana = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523, 0x2525, 0x2527, 0x2529,
    0x2563, 0x2565, 0x2567, 0x2543, 0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B,
    0x252D, 0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F, 0x2541,
    0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D, 0x254E, 0x254F, 0x2552, 0x2555,
    0x2558, 0x255B, 0x255E, 0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C};

// The composed form of kana k with the mark that follows it, or 0 when there is none.
constexpr uint16_t mergedKana(uint8_t k, uint8_t mark)
{
    const uint16_t base = WideKana[k - KanaFirst];
    const bool kaToTo = k >= 0x36 && k <= 0x44;  // ｶ..ﾄ
    const bool haToHo = k >= 0x4A && k <= 0x4E;  // ﾊ..ﾎ
    if (mark == VoicedMark) {
        if (k == 0x33)  // ｳ
            return JisVu;
        return kaToTo || haToHo ? base + 1 : 0;
    }
    return haToHo ? base + 2 : 0;
}

struct ShiftJisPair {
    uint8_t lead;
    uint8_t trail;
};

constexpr ShiftJisPair jisToShiftJis(uint8_t j1, uint8_t j2)
{
    uint8_t lead = uint8_t(((j1 - 0x21) >> 1) + 0x81);
    if (lead > 0x9F)
        lead += 0x40;
    uint8_t trail;
    if (j1 & 1)
        trail = uint8_t(j2 + (j2 >= 0x60 ? 0x20 : 0x1F));
    else
        trail = uint8_t(j2 + 0x7E);
    return {lead, trail};
}

constexpr ShiftJisPair jisToShiftJis(uint16_t jis) { return jisToShiftJis(uint8_t(jis >> 8), uint8_t(jis)); }

// Shift_JIS pair to JIS X 0208; false when the pair lies outside rows 1-94.
constexpr bool shiftJisToJis(uint8_t lead, uint8_t trail, uint8_t& j1, uint8_t& j2)
{
    if (!CodePage932::IsLeadByte(lead) || lead > LastJisLead || !isTrail(trail))
        return false;
    const int row2 = (lead >= 0xE0 ? lead - 0xC1 : lead - 0x81) * 2;
    if (trail >= 0x9F) {
        j1 = uint8_t(0x22 + row2);
        j2 = uint8_t(trail - 0x7E);
    } else {
        j1 = uint8_t(0x21 + row2);
        j2 = uint8_t(trail - (trail >= 0x80 ? 0x20 : 0x1F));
    }
    return true;
}

// IBM extensions (FA40-FC4B) to the lowest code page 932 code of the same character,
// which lies in NEC row 13, rows 89-92 (NEC-selected) or row 2.
class IbmTwins {
public:
    IbmTwins()
    {
        std::vector<uint16_t> first(0x10000, 0);
        for (int lead = 0x81; lead <= LastIbmLead; ++lead) {
            if (!CodePage932::IsLeadByte(uint8_t(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char16_t c = CodePage932::DecodePair(uint8_t(lead), uint8_t(trail));
                if (c != Replacement && first[c] == 0)
                    first[c] = uint16_t(lead << 8 | trail);
            }
        }
        for (int lead = FirstIbmLead; lead <= LastIbmLead; ++lead)
            for (int trail = 0; trail < 0x100; ++trail) {
                const char16_t c = CodePage932::DecodePair(uint8_t(lead), uint8_t(trail));
                twins_[(lead - FirstIbmLead) << 8 | trail] = c != Replacement ? first[c] : 0;
            }
    }

    // The twin, or the pair itself when it has none.
    ShiftJisPair of(uint8_t lead, uint8_t trail) const
    {
        const uint16_t t = twins_[(lead - FirstIbmLead) << 8 | trail];
        return t ? ShiftJisPair{uint8_t(t >> 8), uint8_t(t)} : ShiftJisPair{lead, trail};
    }

private:
    std::array<uint16_t, (LastIbmLead - FirstIbmLead + 1) << 8> twins_{};
};

const IbmTwins& ibmTwins()
{
    static const IbmTwins twins;
    return twins;
}

enum class GraphicSet { Ascii, Kanji, Kana, OtherDouble };

// Reads a designation at p (an ESC); returns the byte after it, or nullptr when the
// sequence is not one we know (the ESC then stands for itself).
const uint8_t* readDesignation(const uint8_t* p, const uint8_t* end, GraphicSet& set)
{
    const qsizetype left = end - p;
    if (left >= 3 && p[1] == '(') {
        switch (p[2]) {
        case 'B':
        case 'J':
            set = GraphicSet::Ascii;
            return p + 3;
        case 'I':
            set = GraphicSet::Kana;
            return p + 3;
        }
        return nullptr;
    }
    if (left >= 3 && p[1] == '$' && (p[2] == '@' || p[2] == 'B')) {
        set = GraphicSet::Kanji;
        return p + 3;
    }
    if (left >= 4 && p[1] == '$' && p[2] == '(') {
        switch (p[3]) {
        case '@':
        case 'B':
        case 'O':  // JIS X 0213 plane 1 holds JIS X 0208 at the same codes
        case 'Q':
            set = GraphicSet::Kanji;
            return p + 4;
        case 'D':  // JIS X 0212 and JIS X 0213 plane 2: no code page 932 form
        case 'P':
            set = GraphicSet::OtherDouble;
            return p + 4;
        }
        return nullptr;
    }
    if (left >= 3 && p[1] == '&' && p[2] == '@')  // revision announcer before ESC $ B
        return p + 3;
    return nullptr;
}

// Widens kana k (7-bit form); merges the following mark when a composed form exists.
// Returns how many bytes it used, 1 or 2.
template <class Sink>
int putKana(uint8_t k, int nextK, Sink& sink)
{
    if (nextK == VoicedMark || nextK == SemiVoicedMark) {
        if (const uint16_t merged = mergedKana(k, uint8_t(nextK))) {
            const ShiftJisPair s = jisToShiftJis(merged);
            sink.pair(s.lead, s.trail);
            return 2;
        }
    }
    const ShiftJisPair s = jisToShiftJis(WideKana[k - KanaFirst]);
    sink.pair(s.lead, s.trail);
    return 1;
}

// A byte with the high bit set, outside any escape: read as code page 932.
template <class Sink>
const uint8_t* readRaw(const uint8_t* p, const uint8_t* end, Sink& sink)
{
    const uint8_t b = *p;
    if (b >= RawKanaFirst && b <= RawKanaLast) {
        const int next = p + 1 < end && p[1] >= HighBit ? p[1] - HighBit : -1;
        return p + putKana(uint8_t(b - HighBit), next, sink);
    }
    if (!CodePage932::IsLeadByte(b) || p + 1 >= end) {
        sink.invalid();
        return p + 1;
    }
    const uint8_t trail = p[1];
    if (CodePage932::DecodePair(b, trail) != Replacement) {
        sink.pair(b, trail);
        return p + 2;
    }
    // Same rule as CodePage932::ToUnicode: a bad pair costs only the lead when the trail is ASCII.
    sink.invalid();
    return p + (trail >= HighBit ? 2 : 1);
}

constexpr bool isContinuation(uint8_t b) { return (b & 0xC0) == HighBit; }

// A well-formed UTF-8 sequence at p (shortest form, no surrogate, at most U+10FFFF): its code
// point, and the byte after it; nullptr when there is none.
const uint8_t* readUtf8(const uint8_t* p, const uint8_t* end, char32_t& c)
{
    const uint8_t b = *p;
    int more;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2;
        c = b & 0x0F;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3;
        c = b & 0x07;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return nullptr;
    }
    if (end - p <= more || p[1] < low || p[1] > high)
        return nullptr;
    for (int k = 1; k <= more; ++k) {
        if (!isContinuation(p[k]))
            return nullptr;
        c = c << 6 | (p[k] & 0x3F);
    }
    return p + 1 + more;
}

enum class HighBytes { CodePage932, Utf8InAscii };

template <HighBytes High = HighBytes::CodePage932, class Sink>
void decodeJisInto(QByteArrayView in, Sink& sink)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(in.data());
    const uint8_t* const end = p + in.size();
    GraphicSet set = GraphicSet::Ascii;
    bool shifted = false;  // SO in effect: GL bytes are kana
    while (p < end) {
        const uint8_t b = *p;
        if (b >= HighBit) {
            if constexpr (High == HighBytes::Utf8InAscii) {
                char32_t c;
                if (set == GraphicSet::Ascii && !shifted) {
                    if (const uint8_t* next = readUtf8(p, end, c)) {
                        sink.codePoint(c);
                        p = next;
                        continue;
                    }
                }
            }
            p = readRaw(p, end, sink);
            continue;
        }
        if (b == Esc) {
            if (const uint8_t* next = readDesignation(p, end, set)) {
                p = next;
                shifted = false;
            } else {
                sink.single(b);
                ++p;
            }
            continue;
        }
        if (set == GraphicSet::Ascii && !shifted && b != ShiftOut) {
            // The common case, kept tight: ASCII runs between escapes.
            sink.single(b);
            ++p;
            while (p < end && *p < HighBit && *p != Esc && *p != ShiftOut)
                sink.single(*p++);
            continue;
        }
        if (shifted || set == GraphicSet::Kana) {
            if (isKanaByte(b)) {
                const int next = p + 1 < end ? p[1] : -1;
                p += putKana(b, next, sink);
            } else if (b == ShiftIn && shifted) {
                shifted = false;
                ++p;
            } else {
                // Controls and spaces stay themselves; 0x60-0x7E have no katakana.
                if (isGraphic(b))
                    sink.invalid();
                else
                    sink.single(b);
                ++p;
            }
            continue;
        }
        // 0x0E is an IRC formatting code unless kana follow it at once.
        if (b == ShiftOut && p + 1 < end && isKanaByte(p[1])) {
            shifted = true;
            ++p;
            continue;
        }
        if (set != GraphicSet::Ascii && isGraphic(b)) {
            if (p + 1 < end && isGraphic(p[1])) {
                if (set == GraphicSet::Kanji) {
                    const ShiftJisPair s = jisToShiftJis(b, p[1]);
                    sink.pair(s.lead, s.trail);
                } else {
                    sink.invalid();
                }
                p += 2;
            } else {
                sink.invalid();
                ++p;
            }
            continue;
        }
        sink.single(b);
        ++p;
    }
}

struct ShiftJisSink {
    char* o;
    void single(uint8_t b) { *o++ = char(b); }
    void pair(uint8_t lead, uint8_t trail)
    {
        *o++ = char(lead);
        *o++ = char(trail);
    }
    void invalid() {}
};

struct UnicodeSink {
    QChar* o;
    void single(uint8_t b) { *o++ = b < HighBit ? QChar(b) : QChar(CodePage932::DecodeSingle(b)); }
    void pair(uint8_t lead, uint8_t trail) { *o++ = QChar(CodePage932::DecodePair(lead, trail)); }
    void invalid() { *o++ = QChar(Replacement); }
    void codePoint(char32_t c)
    {
        // Four UTF-8 bytes at least stand behind a pair, so it fits where the bytes were.
        if (QChar::requiresSurrogates(c)) {
            *o++ = QChar(QChar::highSurrogate(c));
            *o++ = QChar(QChar::lowSurrogate(c));
        } else {
            *o++ = QChar(char16_t(c));
        }
    }
};

// One character as ISO-2022-JP writes it: one or two bytes in one graphic set.
struct JisUnit {
    GraphicSet set = GraphicSet::Ascii;
    uint8_t length = 1;
    uint8_t bytes[2] = {uint8_t(Unmappable), 0};
    bool carried = true; // false: the bytes stand for another character ("?", or a look-alike)
};

constexpr JisUnit asciiUnit(uint8_t b) { return {GraphicSet::Ascii, 1, {b, 0}}; }
constexpr JisUnit UnmappableUnit = {GraphicSet::Ascii, 1, {uint8_t(Unmappable), 0}, false};

// A code page 932 character (one byte, or a lead and trail pair) as ISO-2022-JP.
JisUnit unitOfCodePage932(const uint8_t* code, int length)
{
    if (length == 2) {
        uint8_t lead = code[0], trail = code[1];
        if (lead >= FirstIbmLead && lead <= LastIbmLead) {
            const ShiftJisPair twin = ibmTwins().of(lead, trail);
            lead = twin.lead;
            trail = twin.trail;
        }
        uint8_t j1, j2;
        if (!shiftJisToJis(lead, trail, j1, j2))
            return UnmappableUnit;
        return {GraphicSet::Kanji, 2, {j1, j2}};
    }
    const uint8_t b = code[0];
    if (b < HighBit)
        return asciiUnit(b);
    if (b >= RawKanaFirst && b <= RawKanaLast)
        return {GraphicSet::Kana, 1, {uint8_t(b - HighBit), 0}};
    return UnmappableUnit;
}

// The character that starts at text[i]; used says how many UTF-16 units it took (2 for a
// surrogate pair, which has no code page 932 form and so becomes one "?").
JisUnit unitOfText(QStringView text, qsizetype i, qsizetype& used)
{
    used = 1;
    const char16_t c = text[i].unicode();
    if (c < HighBit)  // code page 932 keeps ASCII as it is
        return asciiUnit(uint8_t(c));
    uint8_t code[2];
    if (const int length = CodePage932::EncodeUnit(c, code)) {
        JisUnit unit = unitOfCodePage932(code, length);
        // Code page 932 writes ¥ and ‾ as the backslash and the tilde, which is what ASCII readers see.
        unit.carried = unit.carried && !(length == 1 && code[0] < HighBit);
        return unit;
    }
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
        used = 2;
    return UnmappableUnit;
}

// Writes ISO-2022-JP, switching sets only when needed and ending in ASCII.
class JisWriter {
public:
    explicit JisWriter(char* out) : m_o(out) {}

    void put(const JisUnit& unit)
    {
        enter(unit.set);
        *m_o++ = char(unit.bytes[0]);
        if (unit.length == 2)
            *m_o++ = char(unit.bytes[1]);
    }

    char* finish()
    {
        enter(GraphicSet::Ascii);
        return m_o;
    }

    // What one input unit can cost at most: a designation and a pair.
    static constexpr qsizetype MaxPerUnit = 5;
    static constexpr qsizetype MaxFinish = 3;
    static constexpr qsizetype DesignationBytes = 3;

private:
    void enter(GraphicSet set)
    {
        if (set == m_set)
            return;
        m_set = set;
        *m_o++ = char(Esc);
        switch (set) {
        case GraphicSet::Kanji:
            *m_o++ = '$';
            *m_o++ = 'B';
            break;
        case GraphicSet::Kana:
            *m_o++ = '(';
            *m_o++ = 'I';
            break;
        default:
            *m_o++ = '(';
            *m_o++ = 'B';
            break;
        }
    }

    char* m_o;
    GraphicSet m_set = GraphicSet::Ascii;
};

// Every input byte gives at most one output byte or UTF-16 unit; a pair can give two bytes.
constexpr qsizetype MaxDecodedPerByte = 2;

} // namespace

QByteArray JisToShiftJis(QByteArrayView jis)
{
    QByteArray out(jis.size() * MaxDecodedPerByte, Qt::Uninitialized);
    ShiftJisSink sink{out.data()};
    decodeJisInto(jis, sink);
    out.resize(sink.o - out.constData());
    return out;
}

void DecodeJis(QByteArrayView jis, QString& out)
{
    const qsizetype start = out.size();
    out.resize(start + jis.size());
    UnicodeSink sink{out.data() + start};
    decodeJisInto(jis, sink);
    out.resize(sink.o - out.constData());
}

void DecodeJisWithUtf8(QByteArrayView jis, QString& out)
{
    const qsizetype start = out.size();
    out.resize(start + jis.size());
    UnicodeSink sink{out.data() + start};
    decodeJisInto<HighBytes::Utf8InAscii>(jis, sink);
    out.resize(sink.o - out.constData());
}

bool HoldsDesignation(QByteArrayView jis)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(jis.data());
    const uint8_t* const end = p + jis.size();
    while ((p = static_cast<const uint8_t*>(std::memchr(p, Esc, size_t(end - p))))) {
        GraphicSet set = GraphicSet::OtherDouble;
        if (readDesignation(p, end, set) && set != GraphicSet::OtherDouble)
            return true;
        ++p;
    }
    return false;
}

QByteArray ShiftJisToJis(QByteArrayView sjis)
{
    QByteArray out(sjis.size() * JisWriter::MaxPerUnit + JisWriter::MaxFinish, Qt::Uninitialized);
    JisWriter writer(out.data());
    const uint8_t* p = reinterpret_cast<const uint8_t*>(sjis.data());
    const uint8_t* const end = p + sjis.size();
    while (p < end) {
        const int length = CodePage932::IsLeadByte(*p) && p + 1 < end && isTrail(p[1]) ? 2 : 1;
        writer.put(unitOfCodePage932(p, length));
        p += length;
    }
    out.resize(writer.finish() - out.constData());
    return out;
}

void EncodeJis(QStringView text, QByteArray& out)
{
    out.resize(text.size() * JisWriter::MaxPerUnit + JisWriter::MaxFinish);
    JisWriter writer(out.data());
    qsizetype used = 1;
    for (qsizetype i = 0; i < text.size(); i += used)
        writer.put(unitOfText(text, i, used));
    out.resize(writer.finish() - out.constData());
}

EncodedSizes::EncodedSizes(QStringView text)
{
    units_.resize(size_t(text.size()) + 1);
    uint32_t bytes = 0, switches = 0, uncarried = 0;
    GraphicSet previous = GraphicSet::Ascii;
    qsizetype used = 1;
    for (qsizetype i = 0; i < text.size(); i += used) {
        const JisUnit unit = unitOfText(text, i, used);
        switches += unit.set != previous ? 1 : 0;
        units_[size_t(i)] = {bytes, switches, uncarried, uint8_t(unit.set)};
        bytes += unit.length;
        uncarried += unit.carried ? 0 : 1;
        if (used == 2) // a piece that ends inside the pair still holds its "?"
            units_[size_t(i + 1)] = {bytes, switches, uncarried, uint8_t(unit.set)};
        previous = unit.set;
    }
    units_.back() = {bytes, switches, uncarried, uint8_t(GraphicSet::Ascii)};
}

bool EncodedSizes::carries(qsizetype start, qsizetype end) const
{
    return end <= start || units_[size_t(end)].uncarriedBefore == units_[size_t(start)].uncarriedBefore;
}

qsizetype EncodedSizes::of(qsizetype start, qsizetype end) const
{
    if (end <= start)
        return 0;
    const Unit& first = units_[size_t(start)];
    const Unit& last = units_[size_t(end - 1)];
    // A piece starts in ASCII, designates again at every change of set inside it, and ends in ASCII.
    const qsizetype designations = (first.set != uint8_t(GraphicSet::Ascii)) + (last.switchesBefore - first.switchesBefore)
        + (last.set != uint8_t(GraphicSet::Ascii));
    return qsizetype(units_[size_t(end)].bytesBefore - first.bytesBefore) + designations * JisWriter::DesignationBytes;
}

} // namespace JisTranscoder
