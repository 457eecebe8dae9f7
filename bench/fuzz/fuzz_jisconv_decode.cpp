// Fuzzes JisToUnicode with any bytes as a received line; what it decodes must encode again.
#include "FuzzCheck.h"
#include "jisconv/JisConv.h"
#include "jisconv/JisTranscoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView line(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = JisToUnicode(line);
    Check(text.isEmpty() == (size < 2));
    Check(text.isEmpty() || (text.back() == QChar(0) && text.size() <= line.size() + 1));
    Check(JisTranscoder::JisToShiftJis(line).size() <= 2 * line.size());
    QByteArray out;
    UnicodeToJis(text, out);
    for (const char c : out)
        Check(uint8_t(c) < 0x80 && c != 0);
    return 0;
}
