// ISO-2022-JP <-> Shift_JIS (code page 932) transcoder: our stand-in for the kanji conversion library.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace JisTranscoder {

// ISO-2022-JP in, code page 932 out, as the "Js" option does: JIS X 0208 by arithmetic,
// half-width katakana widened with voiced marks merged. Shift_JIS has no replacement
// character, so what the Unicode decoder shows as U+FFFD is left out here.
QByteArray JisToShiftJis(QByteArrayView jis);

// Code page 932 in, ISO-2022-JP out, as the "jx" option does: half-width katakana stay
// JIS X 0201 katakana, IBM extensions go out as their NEC-selected twins, the result ends
// in ASCII. A byte or pair without an ISO-2022-JP form becomes "?".
QByteArray ShiftJisToJis(QByteArrayView sjis);

// The same two conversions with code page 932 <-> Unicode fused in, so a line costs one
// pass and one allocation. DecodeJis appends to out; EncodeJis replaces out's content.
void DecodeJis(QByteArrayView jis, QString& out);
void EncodeJis(QStringView text, QByteArray& out);

// Whether the bytes designate a JIS X 0208, JIS X 0201 or ASCII set anywhere.
bool HoldsDesignation(QByteArrayView jis);
// DecodeJis, except that a well-formed UTF-8 sequence where ASCII is designated is read as
// UTF-8: a line that mixes the two, as some clients send, keeps both.
void DecodeJisWithUtf8(QByteArrayView jis, QString& out);

// The size EncodeJis gives any piece of one text, from one pass over the whole text; a
// piece is measured as if encoded alone (it starts and ends in ASCII). A piece may end inside a
// surrogate pair but not start there.
class EncodedSizes {
public:
    explicit EncodedSizes(QStringView text);
    // The bytes of text[start, end).
    qsizetype of(qsizetype start, qsizetype end) const;
    // Whether those bytes read back as text[start, end): no character became "?" or a look-alike.
    bool carries(qsizetype start, qsizetype end) const;

private:
    struct Unit {
        uint32_t bytesBefore = 0;    // character bytes of the text in front of this unit
        uint32_t switchesBefore = 0; // changes of set in front of and at this unit
        uint32_t uncarriedBefore = 0; // characters in front of this unit that the bytes do not carry
        uint8_t set = 0;
    };
    std::vector<Unit> units_; // one per UTF-16 unit, and one for the end
};

} // namespace JisTranscoder
