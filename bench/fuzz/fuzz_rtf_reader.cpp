// Fuzzes the RTF reader: any text reads without a crash, counts the same whole or in pieces, and survives a write.
#include "FuzzCheck.h"
#include "platform/RtfReader.h"

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte says where to cut the text into pieces; the rest is UTF-8 text.
    const size_t cut = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const Rtf::Document doc = Rtf::Read(text);
    const qsizetype length = Rtf::PlainLength(text);
    Check(length == doc.PlainLength());

    const qsizetype at = std::min<qsizetype>(qsizetype(cut), text.size());
    static Rtf::PieceCounter counter; // keeps what it learnt across inputs, as the view does
    Check(counter.PlainLength({text.left(at), text.mid(at, 1), text.mid(at + 1)}) == length);

    // Read in pieces, it reads as it does whole.
    if (text.startsWith(u"{\\rtf")) {
        Rtf::PieceReader reader;
        Rtf::Document pieces;
        reader.Read(text.left(at), pieces);
        reader.Read(text.mid(at), pieces);
        reader.Finish(pieces);
        Check(pieces == doc);
    }

    // Escaped text after an open prologue adds what it is counted as.
    if (const std::optional<qsizetype> prologue = Rtf::OpenPrologueLength(text.left(at))) {
        QString appended = text.left(at);
        Rtf::AppendEscaped(appended, QStringView(text).sliced(at));
        appended.append(u'}');
        Check(Rtf::PlainLength(appended) == *prologue + Rtf::EscapedPlainLength(QStringView(text).sliced(at)));
    }

    // Writing keeps the text's length; a second round changes nothing.
    const Rtf::Document once = Rtf::Read(Rtf::Write(doc, QStringLiteral("F"), 18));
    Check(once.PlainLength() == length);
    const Rtf::Document twice = Rtf::Read(Rtf::Write(once, QStringLiteral("F"), 18));
    Check(twice == once);
    return 0;
}
