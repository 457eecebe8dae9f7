// Japanese text on the IRC wire: one line at a time between Unicode text and ISO-2022-JP bytes.
#pragma once

#include "jisconv/JisTranscoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// One received line (CR LF already cut off) to text. A line of 0 or 1 bytes gives "";
// every other line gives its text followed by one U+0000.
QString JisToUnicode(QByteArrayView line);

// One outgoing line (no CR LF) to ISO-2022-JP, ending in the ASCII set. Encoding stops at
// the first U+0000; an empty text leaves out exactly as it was.
void UnicodeToJis(QStringView text, QByteArray& out);

// The size UnicodeToJis gives each piece of one text free of U+0000, all measured in one pass.
using JisSizes = JisTranscoder::EncodedSizes;
