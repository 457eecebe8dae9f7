// The line converters against the vectors, the rules of a line, and malformed input.
#include "Vectors.h"
#include "jisconv/JisConv.h"
#include "jisconv/JisTranscoder.h"
#include "platform/CodePage932.h"

#include <gtest/gtest.h>

namespace {

const QChar LineEnd = QChar(0);

QString T(const char16_t* text) { return QString::fromUtf16(text); }

QString Hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

// The decoded text without the trailing U+0000, as UTF-8; checks that the U+0000 is there.
QByteArray DecodedUtf8(const QByteArray& line)
{
    const QString text = JisToUnicode(line);
    if (line.size() < 2) {
        EXPECT_TRUE(text.isEmpty()) << Hex(line).toStdString();
        return text.toUtf8();
    }
    EXPECT_TRUE(text.endsWith(LineEnd)) << Hex(line).toStdString();
    EXPECT_EQ(text.count(LineEnd), line.count('\0') + 1) << Hex(line).toStdString();
    return text.chopped(1).toUtf8();
}

QByteArray Encoded(const QByteArray& utf8)
{
    QByteArray out;
    UnicodeToJis(QString::fromUtf8(utf8), out);
    return out;
}

class DecodeVectors : public testing::TestWithParam<const char*> {};
class EncodeVectors : public testing::TestWithParam<const char*> {};

TEST_P(DecodeVectors, GiveTheExpectedText)
{
    const QList<Vector> rows = ReadVectors(GetParam());
    ASSERT_FALSE(rows.isEmpty());
    for (const Vector& v : rows)
        EXPECT_EQ(Hex(DecodedUtf8(v.input)), Hex(v.expected)) << v.name.toStdString();
}

TEST_P(EncodeVectors, GiveTheExpectedBytes)
{
    const QList<Vector> rows = ReadVectors(GetParam());
    ASSERT_FALSE(rows.isEmpty());
    for (const Vector& v : rows)
        EXPECT_EQ(Hex(Encoded(v.input)), Hex(v.expected)) << v.name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeVectors, testing::Values("decode.tsv", "decode-decided.tsv"));
INSTANTIATE_TEST_SUITE_P(Files, EncodeVectors, testing::Values("encode.tsv", "encode-decided.tsv"));

TEST(JisToUnicode, ShortLinesGiveEmptyTextAndOthersEndInU0000)
{
    EXPECT_TRUE(JisToUnicode(QByteArray()).isEmpty());
    EXPECT_TRUE(JisToUnicode(QByteArray("A")).isEmpty());
    EXPECT_TRUE(JisToUnicode(QByteArray("\xB1")).isEmpty());
    EXPECT_EQ(JisToUnicode(QByteArray("AB")), T(u"AB") + LineEnd);
    EXPECT_EQ(JisToUnicode(QByteArray("\x1B$B$\"\x1B(B")), T(u"\u3042") + LineEnd);
    // A line of nothing but escapes still is a line: it gives the U+0000 alone.
    EXPECT_EQ(JisToUnicode(QByteArray("\x1B(B")), QString(LineEnd));
}

TEST(JisToUnicode, InvalidUtf8GoesTheCodePage932Way)
{
    // None of these holds a half-width katakana byte, so code page 932 alone says what they are.
    const QByteArray lines[] = {
        QByteArray("\xE3\x81"),              // あ cut short
        QByteArray("\xED\xA0\x80x"),         // an encoded surrogate
        QByteArray("\xF4\x90\x80\x80"),      // above U+10FFFF
        QByteArray("ok \x82\xA0 \xE3\x81\x82"),  // code page 932 あ beside UTF-8 あ
        QByteArray("\x80\x80"),
    };
    for (const QByteArray& line : lines)
        EXPECT_EQ(JisToUnicode(line), CodePage932::ToUnicode(line) + LineEnd) << Hex(line).toStdString();
    // Overlong forms are not UTF-8 either: C0 is half-width ﾀ there, widened.
    EXPECT_EQ(JisToUnicode(QByteArray("\xC0\x80")), T(u"\u30BF\uFFFD") + LineEnd);
}

TEST(JisToUnicode, Utf8LineWithADesignationIsJisWithUtf8Runs)
{
    // UTF-8 あ, then ESC $ B and JIS あ: both are read.
    EXPECT_EQ(JisToUnicode(QByteArray("\xE3\x81\x82\x1B$B$\"")), T(u"\u3042\u3042") + LineEnd);
    // An escape that designates nothing we know leaves a UTF-8 line UTF-8, escape and all.
    EXPECT_EQ(JisToUnicode(QByteArray("\xE3\x81\x82\x1B$A$\"")), T(u"\u3042\x1B$A$\"") + LineEnd);
    EXPECT_EQ(JisToUnicode(QByteArray("\xE3\x81\x82\x1B&@")), T(u"\u3042\x1B&@") + LineEnd);
}

TEST(JisToUnicode, MalformedInputKeepsTheTextAroundIt)
{
    const struct {
        const char* name;
        QByteArray line;
        QString text;
    } cases[] = {
        {"stray ESC", "ab\x1B" "cd", T(u"ab\x1B" "cd")},
        {"ESC at the end", "abc\x1B", T(u"abc\x1B")},
        {"unknown designation", "a\x1B$A$\"b", T(u"a\x1B$A$\"b")},
        {"JIS X 0212 pairs", "a\x1B$(D+!0!\x1B(Bb", T(u"a\uFFFD\uFFFDb")},
        {"odd byte in kanji", "\x1B$B$\"a", T(u"\u3042\uFFFD")},
        {"kanji cut by a control", "\x1B$B$\x01$\"", T(u"\uFFFD\x01\u3042")},
        {"no katakana at 0x60-0x7E", "\x1B(I1`2", T(u"\u30A2\uFFFD\u30A4")},
        {"lone lead byte", "a\x82", T(u"a\uFFFD")},
        {"SO without kana", "\x0E" "abc", T(u"\x0E" "abc")},
        {"SI outside SO", "\x1B(I1\x0F" "2", T(u"\u30A2\x0F\u30A4")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JisToUnicode(c.line), c.text + LineEnd) << c.name;
}

TEST(JisToUnicode, OpenCasesNeverFail)
{
    const QList<Vector> rows = ReadVectors("decode-open.tsv");
    ASSERT_FALSE(rows.isEmpty());
    for (const Vector& v : rows) {
        const QString text = JisToUnicode(v.input);
        EXPECT_EQ(text.isEmpty(), v.input.size() < 2) << v.name.toStdString();
        EXPECT_TRUE(text.isEmpty() || text.endsWith(LineEnd)) << v.name.toStdString();
        EXPECT_TRUE(text.isValidUtf16()) << v.name.toStdString();
    }
}

TEST(UnicodeToJis, EmptyTextLeavesOutAlone)
{
    QByteArray out("kept");
    UnicodeToJis(QStringView(), out);
    EXPECT_EQ(out, QByteArray("kept"));
    UnicodeToJis(QString(""), out);
    EXPECT_EQ(out, QByteArray("kept"));
}

TEST(UnicodeToJis, StopsAtTheFirstU0000)
{
    QByteArray out("old");
    UnicodeToJis(T(u"abc") + LineEnd + T(u"def"), out);
    EXPECT_EQ(out, QByteArray("abc"));
    UnicodeToJis(T(u"\u3042") + LineEnd, out);
    EXPECT_EQ(out, QByteArray("\x1B$B$\"\x1B(B"));
    out = "old";
    UnicodeToJis(QString(LineEnd) + T(u"abc"), out);
    EXPECT_TRUE(out.isEmpty());
}

TEST(UnicodeToJis, CharactersWithoutAFormBecomeOneQuestionMark)
{
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"), "??"},  // one "?" per pair, not per unit
        {QString(QChar(0xD800)) + T(u"a"), "?a"},                         // a lone surrogate
        {T(u"\u3042") + QChar(0xDC00) + T(u"\u3044"), "\x1B$B$\"\x1B(B?\x1B$B$$\x1B(B"},
        {T(u"\u00E9\u00E8"), "??"},
    };
    for (const auto& c : cases) {
        QByteArray out;
        UnicodeToJis(c.text, out);
        EXPECT_EQ(out, c.bytes) << Hex(c.bytes).toStdString();
    }
}

TEST(UnicodeToJis, LongLinesComeOutWhole)
{
    QString text;
    for (int i = 0; i < 700; ++i)
        text += u"漢a";
    QByteArray out;
    UnicodeToJis(text, out);
    EXPECT_EQ(out.size(), 700 * (3 + 2 + 3 + 1));
    EXPECT_TRUE(out.endsWith("a"));
    EXPECT_EQ(JisToUnicode(out), text + LineEnd);
}

TEST(UnicodeToJis, EveryCodePage932CharacterComesBack)
{
    // What decoding gives back is what code page 932 holds for the character.
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString text{QChar(char16_t(c))};
        uint8_t code[2];
        const int length = CodePage932::EncodeUnit(char16_t(c), code);
        const bool userDefined = length == 2 && code[0] >= 0xF0 && code[0] <= 0xF9;
        const bool halfWidth = length == 1 && code[0] >= 0xA1 && code[0] <= 0xDF;  // widened: the vectors check them
        if (length == 0 || userDefined || halfWidth)
            continue;
        QByteArray jis;
        UnicodeToJis(text, jis);
        const QString back = JisToUnicode(jis + "  ").chopped(3);
        const QString held = CodePage932::ToUnicode(QByteArrayView(reinterpret_cast<const char*>(code), length));
        ASSERT_EQ(back, held) << "U+" << std::hex << uint32_t(c);
    }
}

TEST(EncodedSizes, EveryPieceMeasuresAsItsEncoding)
{
    // ASCII, kanji, half-width kana, an IBM kanji (髙) and NEC row 13 (①), characters without a
    // form (é, a private-use one, a surrogate pair, a lone surrogate) and set changes of every kind.
    const QString text = T(u"ab 漢字ｶﾀｶﾅ\u9AD9①x\u00E9\uE000") + QString::fromUtf8("\xF0\x9F\x98\x80") + QChar(0xD800)
        + T(u"ｱ漢 ｲ a");
    const JisTranscoder::EncodedSizes sizes(text);
    for (qsizetype start = 0; start <= text.size(); ++start) {
        if (start > 0 && start < text.size() && text[start].isLowSurrogate() && text[start - 1].isHighSurrogate())
            continue;
        for (qsizetype end = start; end <= text.size(); ++end) {
            QByteArray out;
            JisTranscoder::EncodeJis(QStringView(text).sliced(start, end - start), out);
            ASSERT_EQ(sizes.of(start, end), out.size()) << start << ".." << end;
        }
    }
}

TEST(EncodeForWire, JisWhereItCarriesTheTextElseUtf8)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        QString text;
        bool carried;
    } cases[] = {
        {T(u"hello, world?"), true},           // a typed "?" is no lost character
        {T(u"漢字とかな、カナ"), true},
        {T(u"ｶﾀｶﾅ"), true},                    // JIS X 0201 katakana, as today
        {T(u"①\u9AD9"), true},                 // NEC row 13 and an IBM kanji by its NEC twin
        {T(u"\u301C\u2014\u00A2"), true},       // JIS X 0208 has them; code page 932 names them otherwise
        {T(u"絵文字") + emoji + T(u"とשלום"), false},
        {T(u"caf\u00E9"), false},
        {T(u"\u00A5100"), false},               // ¥ would go out as a backslash
        {T(u"over\u203E"), false},              // ‾ as a tilde
        {T(u"a") + QChar(0xD800) + T(u"b"), false},
        {T(u"\uE000"), false},                  // user-defined: beyond JIS X 0208
        {T(u"ok") + LineEnd + emoji, true},    // nothing after a U+0000 goes out
    };
    for (const auto& c : cases) {
        const std::string name = c.text.toStdString();
        EXPECT_EQ(JisCarries(c.text), c.carried) << name;
        QByteArray jis, wire;
        UnicodeToJis(c.text, jis);
        EncodeForWire(c.text, wire);
        if (c.carried) {
            EXPECT_EQ(Hex(wire), Hex(jis)) << name;
        } else {
            EXPECT_EQ(Hex(wire), Hex(c.text.toUtf8())) << name;
            EXPECT_EQ(JisToUnicode(wire), QString(c.text).replace(QChar(0xD800), u'?') + LineEnd) << name;
        }
    }
    QByteArray out("kept");
    EncodeForWire(QString(), out);
    EXPECT_EQ(out, QByteArray("kept"));
    EncodeForWire(emoji + LineEnd + T(u"x"), out);
    EXPECT_EQ(out, emoji.toUtf8());
}

TEST(WireSizes, EveryPieceMeasuresAsItsEncoding)
{
    // Pieces that ISO-2022-JP carries and pieces it does not, a pair cut after its high half,
    // and characters of every UTF-8 length.
    const QString text = T(u"ab 漢字ｶﾀ\u00E9x") + QString::fromUtf8("\xF0\x9F\x98\x80") + QChar(0xD800)
        + T(u"ｱ漢 \u05E9\u00A5 a");
    const WireSizes sizes(text);
    for (qsizetype start = 0; start <= text.size(); ++start) {
        if (start > 0 && start < text.size() && text[start].isLowSurrogate() && text[start - 1].isHighSurrogate())
            continue;
        for (qsizetype end = start; end <= text.size(); ++end) {
            QByteArray out;
            EncodeForWire(QStringView(text).sliced(start, end - start), out);
            ASSERT_EQ(sizes.of(start, end), out.size()) << start << ".." << end;
        }
    }
}

TEST(UnicodeToJis, UserDefinedCharactersHaveNoJisForm)
{
    // Code page 932 puts U+E000.. at F040..F9FC, beyond the 94 rows of JIS X 0208.
    EXPECT_EQ(JisTranscoder::ShiftJisToJis(QByteArray("a\xF0\x40" "b\xF9\xFC")), QByteArray("a?b?"));
}

TEST(JisTranscoder, ShiftJisLevelAgreesWithTheUnicodeLevel)
{
    const QByteArray line("x\x1B$B$\"-!|b\x1B(I6^\x1B(Bz\xB1\x82\xA0");
    const QByteArray sjis = JisTranscoder::JisToShiftJis(line);
    EXPECT_EQ(CodePage932::ToUnicode(sjis) + LineEnd, JisToUnicode(line));
    EXPECT_EQ(Hex(JisTranscoder::ShiftJisToJis(sjis)),
              Hex(QByteArray("x\x1B$B$\"-!|b%,\x1B(Bz\x1B$B%\"$\"\x1B(B")));
}

} // namespace
