// The two line converters: the rules of a line around the ISO-2022-JP transcoder.
#include "jisconv/JisConv.h"

#include "jisconv/JisTranscoder.h"

#include <QStringDecoder>
#include <cstdint>
#include <cstring>

namespace {

constexpr qsizetype MinDecodedLength = 2;  // shorter lines decode to ""
constexpr QChar LineEnd = QChar(0);

// Modern clients send UTF-8. ISO-2022-JP is 7-bit, so a line with 8-bit bytes that is valid
// UTF-8 as a whole is taken as UTF-8, unless it designates a JIS set somewhere: then it is
// ISO-2022-JP with UTF-8 runs in its ASCII stretches. Returns false (out unchanged) for a line
// that is neither.
bool decodeUtf8Line(QByteArrayView line, QString& out)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(line.data());
    const uint8_t* const end = p + line.size();
    const uint8_t* first = p;
    constexpr uint64_t HighBits = 0x8080808080808080u;
    for (uint64_t word; end - first >= qsizetype(sizeof word); first += sizeof word) {
        std::memcpy(&word, first, sizeof word);
        if (word & HighBits)
            break;
    }
    while (first < end && *first < 0x80)
        ++first;
    if (first == end)
        return false;
    if (JisTranscoder::HoldsDesignation(line)) {
        JisTranscoder::DecodeJisWithUtf8(line, out);
        return true;
    }

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(line);
    if (utf8.hasError())
        return false;
    out.append(text);
    return true;
}

} // namespace

QString JisToUnicode(QByteArrayView line)
{
    if (line.size() < MinDecodedLength)
        return {};
    QString text;
    text.reserve(line.size() + 1);
    if (!decodeUtf8Line(line, text))
        JisTranscoder::DecodeJis(line, text);
    text.append(LineEnd);
    return text;
}

void UnicodeToJis(QStringView text, QByteArray& out)
{
    if (text.isEmpty())
        return;
    const qsizetype stop = text.indexOf(LineEnd);
    JisTranscoder::EncodeJis(stop < 0 ? text : text.first(stop), out);
}

bool JisCarries(QStringView text)
{
    const qsizetype stop = text.indexOf(LineEnd);
    const QStringView line = stop < 0 ? text : text.first(stop);
    return JisSizes(line).carries(0, line.size());
}

void EncodeForWire(QStringView text, QByteArray& out)
{
    if (text.isEmpty())
        return;
    const qsizetype stop = text.indexOf(LineEnd);
    const QStringView line = stop < 0 ? text : text.first(stop);
    if (JisCarries(line))
        JisTranscoder::EncodeJis(line, out);
    else
        out = line.toUtf8();
}

WireSizes::WireSizes(QStringView text) : jis_(text), utf8Before_(size_t(text.size()) + 1)
{
    uint32_t bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        utf8Before_[size_t(i)] = bytes;
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(text[i - 1].unicode()))
            bytes += 3; // with its high half's 1, the pair's 4
        else if (QChar::isSurrogate(c))
            bytes += 1; // a lone half goes out as "?", and so does a pair cut after its high half
        else
            bytes += 3;
    }
    utf8Before_.back() = bytes;
}

qsizetype WireSizes::of(qsizetype start, qsizetype end) const
{
    if (end <= start)
        return 0;
    return jis_.carries(start, end) ? jis_.of(start, end) : qsizetype(utf8Before_[size_t(end)] - utf8Before_[size_t(start)]);
}
