// Our converter against the nkf command, byte for byte, over every cell, every code page 932
// character and generated chat lines (nkf -Js -m0 decodes, nkf -Sjx -m0 encodes).
#include "jisconv/JisConv.h"
#include "jisconv/JisTranscoder.h"
#include "platform/CodePage932.h"

#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <random>

namespace {

const QChar LineEnd = QChar(0);
constexpr int GeneratedLines = 4000;

QString Hex(QByteArrayView bytes) { return QString::fromLatin1(bytes.toByteArray().toHex()); }

// Runs nkf once over all lines, one per LF-ended line; an empty list when nkf cannot run.
QList<QByteArray> Nkf(const QStringList& options, const QList<QByteArray>& lines)
{
    QTemporaryFile input;
    if (!input.open())
        return {};
    for (const QByteArray& line : lines)
        input.write(line + '\n');
    input.close();
    QProcess nkf;
    nkf.setStandardInputFile(input.fileName());
    nkf.start(QStringLiteral("nkf"), options + QStringList{QStringLiteral("-m0")});
    if (!nkf.waitForFinished(60000) || nkf.exitCode() != 0)
        return {};
    QList<QByteArray> out = nkf.readAllStandardOutput().split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

QList<QByteArray> NkfDecode(const QList<QByteArray>& lines) { return Nkf({QStringLiteral("-Js")}, lines); }
QList<QByteArray> NkfEncode(const QList<QByteArray>& lines) { return Nkf({QStringLiteral("-Sjx")}, lines); }

class NkfDifferential : public testing::Test {
protected:
    void SetUp() override
    {
        // nkf comes with scripts/install-deps --test; without it these tests cannot say anything.
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("nkf")).isEmpty())
            << "the nkf command is missing: run scripts/install-deps --test";
    }

    // Decodes every line with nkf and with us and compares the text. nkf writes rows 89-92 as
    // their IBM twins where we keep the arithmetic code: code page 932 reads both to the same
    // characters. Where nkf's bytes are no code page 932 text (unassigned cells), the bytes are compared.
    static void ExpectSameDecoding(const QList<QByteArray>& jisLines)
    {
        const QList<QByteArray> nkf = NkfDecode(jisLines);
        ASSERT_EQ(nkf.size(), jisLines.size());
        int differences = 0;
        for (qsizetype i = 0; i < jisLines.size() && differences < 20; ++i) {
            const QByteArray& line = jisLines[i];
            const QByteArray sjis = JisTranscoder::JisToShiftJis(line);
            const QString text = CodePage932::ToUnicode(nkf[i]);
            bool same;
            if (text.contains(QChar(0xFFFD)))
                same = sjis == nkf[i];
            else if (line.size() < 2)
                same = CodePage932::ToUnicode(sjis) == text;
            else
                same = JisToUnicode(line) == text + LineEnd;
            if (!same) {
                ++differences;
                ADD_FAILURE() << "decoding " << Hex(line).toStdString() << ": ours "
                              << Hex(JisToUnicode(line).toUtf8()).toStdString() << " (" << Hex(sjis).toStdString()
                              << "), nkf " << Hex(text.toUtf8()).toStdString() << " (" << Hex(nkf[i]).toStdString()
                              << ")";
            }
        }
    }

    // Encodes every text with nkf (from its code page 932 form) and with us; returns nkf's lines.
    static QList<QByteArray> ExpectSameEncoding(const QList<QString>& texts)
    {
        QList<QByteArray> sjis;
        for (const QString& text : texts)
            sjis.append(CodePage932::FromUnicode(text));
        QList<QByteArray> nkf = NkfEncode(sjis);
        EXPECT_EQ(nkf.size(), texts.size());
        int differences = 0;
        for (qsizetype i = 0; i < texts.size() && i < nkf.size() && differences < 20; ++i) {
            QByteArray ours;
            UnicodeToJis(texts[i], ours);
            const QByteArray viaShiftJis = JisTranscoder::ShiftJisToJis(sjis[i]);
            if (ours != nkf[i] || viaShiftJis != nkf[i]) {
                ++differences;
                ADD_FAILURE() << "encoding " << Hex(texts[i].toUtf8()).toStdString() << ": ours "
                              << Hex(ours).toStdString() << " / " << Hex(viaShiftJis).toStdString() << ", nkf "
                              << Hex(nkf[i]).toStdString();
            }
        }
        return nkf;
    }
};

// Every character that code page 932 holds, as text, user-defined area left out (nkf drops
// those; we send "?", see encode-decided.tsv).
QList<QString> CodePage932Characters(bool withControls)
{
    QList<QString> chars;
    for (int b = 0; b < 0x100; ++b) {
        const char16_t c = CodePage932::DecodeSingle(uint8_t(b));
        // NUL ends a line, LF separates them, 0x0E/0x0F/ESC are shift and escape codes to nkf.
        const bool special = b == 0x00 || b == 0x0A || b == 0x0E || b == 0x0F || b == 0x1B;
        if (c != 0xFFFD && !special && (withControls || b >= 0x20))
            chars.append(QString(QChar(c)));
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!CodePage932::IsLeadByte(uint8_t(lead)) || (lead >= 0xF0 && lead <= 0xF9))
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const char16_t c = CodePage932::DecodePair(uint8_t(lead), uint8_t(trail));
            if (c != 0xFFFD)
                chars.append(QString(QChar(c)));
        }
    }
    return chars;
}

TEST_F(NkfDifferential, EveryJisX0208Cell)
{
    QList<QByteArray> lines;
    for (int j1 = 0x21; j1 <= 0x7E; ++j1)
        for (int j2 = 0x21; j2 <= 0x7E; ++j2)
            lines.append(QByteArray("\x1B$B") + char(j1) + char(j2) + QByteArray("\x1B(B"));
    ExpectSameDecoding(lines);
}

TEST_F(NkfDifferential, EveryShiftJisPairEncodes)
{
    // Raw pairs, NEC-selected and IBM codes among them, straight into the transcoder.
    QList<QByteArray> pairs;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!CodePage932::IsLeadByte(uint8_t(lead)) || (lead >= 0xF0 && lead <= 0xF9))
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if (CodePage932::DecodePair(uint8_t(lead), uint8_t(trail)) != 0xFFFD)
                pairs.append(QByteArray() + char(lead) + char(trail));
    }
    const QList<QByteArray> nkf = NkfEncode(pairs);
    ASSERT_EQ(nkf.size(), pairs.size());
    int differences = 0;
    for (qsizetype i = 0; i < pairs.size() && differences < 20; ++i) {
        const QByteArray ours = JisTranscoder::ShiftJisToJis(pairs[i]);
        if (ours != nkf[i]) {
            ++differences;
            ADD_FAILURE() << Hex(pairs[i]).toStdString() << ": ours " << Hex(ours).toStdString() << ", nkf "
                          << Hex(nkf[i]).toStdString();
        }
    }
}

TEST_F(NkfDifferential, EveryCodePage932CharacterBothWays)
{
    const QList<QString> chars = CodePage932Characters(true);
    ASSERT_GT(chars.size(), 7000);
    const QList<QByteArray> jis = ExpectSameEncoding(chars);
    ExpectSameDecoding(jis);
}

TEST_F(NkfDifferential, GeneratedChatLinesBothWays)
{
    const QList<QString> chars = CodePage932Characters(false);
    std::mt19937 random(20240601);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    QList<QString> lines;
    for (char16_t kana = 0xFF61; kana <= 0xFF9F; ++kana)  // every kana before each mark: the merges
        lines.append(QString(QChar(kana)) + QChar(0xFF9E) + QChar(kana) + QChar(0xFF9F));
    for (int i = 0; i < GeneratedLines; ++i) {
        QString line;
        const int length = pick(60);
        for (int k = 0; k < length; ++k) {
            const int kind = pick(100);
            if (kind < 35)
                line += QChar(char16_t(0x20 + pick(0x5F)));       // ASCII
            else if (kind < 38)
                line += QChar(char16_t("\x01\x02\x03\x09\x0D\x16\x1D\x1F\x7F"[pick(9)]));  // IRC codes
            else if (kind < 60)
                line += QChar(char16_t(0xFF61 + pick(0x3F)));     // half-width katakana
            else
                line += chars[pick(int(chars.size()))];
        }
        lines.append(line);
    }
    const QList<QByteArray> jis = ExpectSameEncoding(lines);
    ExpectSameDecoding(jis);
}

} // namespace
