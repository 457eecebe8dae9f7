// Japanese text on the IRC wire: one line at a time between Unicode text and ISO-2022-JP bytes.
#pragma once

#include "jisconv/JisTranscoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

// One received line (CR LF already cut off) to text. A line of 0 or 1 bytes gives "";
// every other line gives its text followed by one U+0000.
QString JisToUnicode(QByteArrayView line);

// One outgoing line (no CR LF) to ISO-2022-JP, ending in the ASCII set. Encoding stops at
// the first U+0000; an empty text leaves out exactly as it was.
void UnicodeToJis(QStringView text, QByteArray& out);

// The size UnicodeToJis gives each piece of one text free of U+0000, all measured in one pass.
using JisSizes = JisTranscoder::EncodedSizes;

// Whether ISO-2022-JP carries text up to its first U+0000: every character has a form there that
// reads back as that character (half-width katakana included), none becomes "?" or a look-alike.
bool JisCarries(QStringView text);

// One outgoing line (no CR LF) as the wire takes it: what UnicodeToJis gives when ISO-2022-JP
// carries the text, byte for byte, else UTF-8, which every current client reads. Stops at the
// first U+0000; an empty text leaves out exactly as it was.
void EncodeForWire(QStringView text, QByteArray& out);

// The size EncodeForWire gives each piece of one text free of U+0000, all measured in one pass.
// A piece may end inside a surrogate pair but not start there.
class WireSizes {
public:
    explicit WireSizes(QStringView text);
    qsizetype of(qsizetype start, qsizetype end) const;

private:
    JisSizes jis_;
    std::vector<uint32_t> utf8Before_; // UTF-8 bytes of the text in front of each unit, and of all
};
