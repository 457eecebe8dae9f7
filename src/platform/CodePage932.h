// Code page 932 (Shift_JIS as Windows extends it) <-> Unicode, with glibc iconv's mapping.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>

namespace CodePage932 {

// A character without a code page 932 form becomes one "?" (a surrogate pair is one character).
QByteArray FromUnicode(QStringView text);

// A byte or a pair without a Unicode form becomes U+FFFD; a lead byte followed by an
// ASCII byte that makes no pair costs only the lead byte.
QString ToUnicode(QByteArrayView bytes);

// The form of one UTF-16 unit: returns its length, 1 or 2, with the bytes in out,
// or 0 when it has none (surrogates included).
int EncodeUnit(char16_t unit, uint8_t out[2]);

// The Unicode form of one byte (single) or one pair; U+FFFD when there is none.
char16_t DecodeSingle(uint8_t byte);
char16_t DecodePair(uint8_t lead, uint8_t trail);

constexpr bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

} // namespace CodePage932
