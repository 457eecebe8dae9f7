// Code page 932 (Shift_JIS as Windows extends it) <-> Unicode, with glibc iconv's mapping.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>

namespace CodePage932 {

// The single bytes 80, A0, FD, FE and FF have no character in the code page. Replace reads them
// as U+FFFD; Keep reads them as U+0080 and U+F8F0 to U+F8F3 and writes those back as the bytes,
// so a file's bytes survive a load and a save. EncodeUnit and the Decode functions replace.
enum class Unmapped { Replace, Keep };

// A character without a code page 932 form becomes one "?" (a surrogate pair is one character).
QByteArray FromUnicode(QStringView text, Unmapped unmapped = Unmapped::Replace);

// A byte or a pair without a Unicode form becomes U+FFFD; a lead byte followed by an
// ASCII byte that makes no pair costs only the lead byte.
QString ToUnicode(QByteArrayView bytes, Unmapped unmapped = Unmapped::Replace);

// The form of one UTF-16 unit: returns its length, 1 or 2, with the bytes in out,
// or 0 when it has none (surrogates included).
int EncodeUnit(char16_t unit, uint8_t out[2]);

// The Unicode form of one byte (single) or one pair; U+FFFD when there is none.
char16_t DecodeSingle(uint8_t byte);
char16_t DecodePair(uint8_t lead, uint8_t trail);

constexpr bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

} // namespace CodePage932
