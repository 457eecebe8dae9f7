// Code page 932 tables against facts of the code page.
#include "platform/CodePage932.h"
#include "platform/gen/CodePage932Iconv.h"

#include <gtest/gtest.h>

#include <memory>

TEST(CodePage932, RoundTripsKanaKanjiAndAscii)
{
    const QString text = QStringLiteral("abc あ漢ｱ～−髙①");
    const QByteArray bytes = CodePage932::FromUnicode(text);
    EXPECT_EQ(bytes.left(4), QByteArray("abc "));
    EXPECT_EQ(bytes.mid(4, 2), QByteArray("\x82\xA0"));   // あ
    EXPECT_EQ(bytes.mid(8, 1), QByteArray("\xB1"));       // half-width ｱ
    EXPECT_EQ(bytes.mid(9, 2), QByteArray("\x81\x60"));   // ～ FULLWIDTH TILDE
    EXPECT_EQ(bytes.mid(11, 2), QByteArray("\x81\x7C"));  // − MINUS SIGN
    EXPECT_EQ(bytes.mid(15, 2), QByteArray("\x87\x40"));  // ① NEC row 13
    // Code page 932 reads 81 7C back as FULLWIDTH HYPHEN-MINUS: a one-way mapping of iconv's.
    EXPECT_EQ(CodePage932::ToUnicode(bytes), QString(text).replace(u'\u2212', u'\uFF0D'));
}

TEST(CodePage932, CharactersWithoutAFormBecomeOneQuestionMarkEach)
{
    EXPECT_EQ(CodePage932::FromUnicode(u"a\u00E9b"), QByteArray("a?b"));
    EXPECT_EQ(CodePage932::FromUnicode(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y"));
    EXPECT_EQ(CodePage932::FromUnicode(QString(QChar(0xD800)) + "z"), QByteArray("?z"));
    uint8_t out[2];
    EXPECT_EQ(CodePage932::EncodeUnit(u'\u00E9', out), 0);
    EXPECT_EQ(CodePage932::EncodeUnit(u'\u3042', out), 2);
    EXPECT_EQ(CodePage932::EncodeUnit(u'A', out), 1);
    EXPECT_EQ(CodePage932::EncodeUnit(u'\0', out), 1);
}

TEST(CodePage932, BadBytesBecomeReplacementWithoutEatingAscii)
{
    EXPECT_EQ(CodePage932::ToUnicode(QByteArray("\x82" "A")), QStringLiteral("\uFFFDA"));
    EXPECT_EQ(CodePage932::ToUnicode(QByteArray("a\x82")), QStringLiteral("a\uFFFD"));
    EXPECT_EQ(CodePage932::ToUnicode(QByteArray("\x85\x80z")), QStringLiteral("\uFFFDz"));
}

TEST(CodePage932, BytesWithoutACharacterCanBeKept)
{
    // iconv gives these five single bytes no character; kept, they read as U+0080 and
    // private-use code points and write back to themselves. Lone lead bytes and bad pairs stay lossy.
    using CodePage932::Unmapped;
    const QByteArray bytes("a\x80" "b\xA0\xFD\xFE\xFF" "c\x85\x40");
    const QString text = CodePage932::ToUnicode(bytes, Unmapped::Keep);
    EXPECT_EQ(text, QStringLiteral("a\u0080b\uF8F0\uF8F1\uF8F2\uF8F3c\uFFFD@"));
    EXPECT_EQ(CodePage932::FromUnicode(text, Unmapped::Keep), QByteArray("a\x80" "b\xA0\xFD\xFE\xFF" "c?@"));
    // Kanji and half-width kana next to them are unchanged; other private-use points have no form.
    EXPECT_EQ(CodePage932::FromUnicode(u"漢\uF8F0ｱ\uF8F4", Unmapped::Keep), QByteArray("\x8A\xBF\xA0\xB1?"));
    EXPECT_EQ(CodePage932::ToUnicode(QByteArray("\x8A\xBF\xA0\xB1"), Unmapped::Keep), QStringLiteral("漢\uF8F0ｱ"));
    // Replaced, as everywhere else.
    EXPECT_EQ(CodePage932::ToUnicode(bytes), QStringLiteral("a\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFDc\uFFFD@"));
    EXPECT_EQ(CodePage932::FromUnicode(text), QByteArray("a?b????c?@"));
}

TEST(CodePage932, TheBuiltTablesAreIconvsOnThisSystem)
{
    const auto iconv = std::make_unique<CodePage932::IconvTables>();
    int differences = 0;
    for (uint32_t c = 0; c < 0x10000; ++c) {
        uint8_t bytes[2] = {0, 0};
        const int n = CodePage932::EncodeUnit(char16_t(c), bytes);
        const uint16_t want = iconv->encode[c];
        const uint16_t got = n == 0 ? CodePage932::NoForm : n == 1 ? bytes[0] : uint16_t(bytes[0] << 8 | bytes[1]);
        if (got != want && ++differences < 5)
            ADD_FAILURE() << "encode U+" << std::hex << c << ": " << got << " instead of " << want;
    }
    for (int b = 0; b < 0x100; ++b)
        if (CodePage932::DecodeSingle(uint8_t(b)) != iconv->single[size_t(b)] && ++differences < 10)
            ADD_FAILURE() << "byte " << std::hex << b;
    for (int lead = 0x80; lead < 0x100; ++lead)
        for (int trail = 0; trail < 0x100; ++trail)
            if (CodePage932::DecodePair(uint8_t(lead), uint8_t(trail)) != iconv->pair[size_t((lead - 0x80) << 8 | trail)] &&
                ++differences < 15)
                ADD_FAILURE() << "pair " << std::hex << lead << " " << trail;
    EXPECT_EQ(differences, 0);
}
