// Fuzzes UnicodeToJis with any UTF-16 text; the bytes must be 7-bit, end in ASCII and decode cleanly.
#include "FuzzCheck.h"
#include "jisconv/JisConv.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size / 2 * 2);
    QByteArray out("untouched");
    UnicodeToJis(text, out);
    if (text.isEmpty()) {
        Check(out == "untouched");
        return 0;
    }
    for (const char c : out)
        Check(uint8_t(c) < 0x80 && c != 0);
    const qsizetype lastEsc = out.lastIndexOf('\x1B');
    const bool typedEscapes = text.contains(QChar(0x1B)) || text.contains(QChar(0x0E));
    Check(typedEscapes || lastEsc < 0 || out.mid(lastEsc, 3) == "\x1B(B");
    // Our own output holds nothing the decoder cannot read, unless the text typed escapes itself.
    Check(typedEscapes || out.size() < 2 || !JisToUnicode(out).contains(QChar(0xFFFD)));

    // The wire takes those same bytes when ISO-2022-JP carries the text, else UTF-8 of it.
    QByteArray wire("untouched");
    EncodeForWire(text, wire);
    const qsizetype stop = text.indexOf(QChar(0));
    const QStringView line = stop < 0 ? QStringView(text) : QStringView(text).first(stop);
    Check(JisCarries(text) ? wire == out : wire == line.toUtf8());
    return 0;
}
