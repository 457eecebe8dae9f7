// The message box's commands as a table of typed lines and what each becomes; received text made safe to show.
#include "irc/Commands.h"
#include "irc/ShownText.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

using Kind = TypedCommand::Kind;

TEST(CommandsTest, TypedLines)
{
    const struct {
        QString typed;
        Kind kind;
        QString target;
        QString text;
    } cases[] = {
        {"hello", Kind::Say, "#Ostrova", "hello"},
        {"", Kind::Say, "#Ostrova", ""},
        {"//etc/passwd is a path", Kind::Say, "#Ostrova", "/etc/passwd is a path"},
        {"/me waves", Kind::Action, "#Ostrova", "waves"},
        {"/ME  waves twice", Kind::Action, "#Ostrova", " waves twice"},
        {"/msg kenta this was meant to be private", Kind::Private, "kenta", "this was meant to be private"},
        {"/msg  kenta  two  spaces", Kind::Private, "kenta", " two  spaces"},
        {"/query kenta やあ", Kind::Private, "kenta", "やあ"},
        {"/msg #Ostrova to all", Kind::Say, "#Ostrova", "to all"},
        {"/notice kenta psst", Kind::Notice, "kenta", "psst"},
        {"/nick taro2", Kind::Raw, "", "NICK taro2"},
        {"/names", Kind::Raw, "", "NAMES #Ostrova"},
        {"/names #ostrova", Kind::Raw, "", "NAMES #Ostrova"},
        {"/topic", Kind::Raw, "", "TOPIC #Ostrova"},
        {"/topic 今日の話題: 猫", Kind::Raw, "", "TOPIC #Ostrova :今日の話題: 猫"},
        {"/topic #Ostrova new", Kind::Raw, "", "TOPIC #Ostrova :new"},
        {"/away lunch", Kind::Raw, "", "AWAY :lunch"},
        {"/away", Kind::Raw, "", "AWAY :離席中"},
        {"/back", Kind::Raw, "", "AWAY"},
        {"/whois kenta", Kind::Raw, "", "WHOIS kenta"},
        {"/join", Kind::Raw, "", "join #Ostrova"},
        {"/join #Ostrova", Kind::Raw, "", "join #Ostrova"},
        {"/part", Kind::Raw, "", "PART #Ostrova"},
        {"/part see you", Kind::Raw, "", "PART #Ostrova :see you"},
        {"/part #Ostrova see you", Kind::Raw, "", "PART #Ostrova :see you"},
        {"/quote MODE #Ostrova +t", Kind::Raw, "", "MODE #Ostrova +t"},
        {"/raw PRIVMSG bob :x", Kind::Raw, "", "PRIVMSG bob :x"},
        {"/help", Kind::Help, "", ""},
        {"/query kenta", Kind::Info, "", "個人宛ての窓はありません。kenta 宛ての発言は /msg kenta 本文 で送ります。"},

        {"/frobnicate the thing", Kind::Error, "", "エラー:/frobnicate というコマンドはありません(/help で一覧を表示します)。"},
        {"/", Kind::Error, "", "エラー:/ というコマンドはありません(/help で一覧を表示します)。"},
        {"/bad\rSYSTEMMSG", Kind::Error, "", "エラー:/bad SYSTEMMSG というコマンドはありません(/help で一覧を表示します)。"},
        {"/msg", Kind::Error, "", "エラー:使い方: /msg 名前 本文"},
        {"/msg kenta", Kind::Error, "", "エラー:使い方: /msg 名前 本文"},
        {"/msg kenta ", Kind::Error, "", "エラー:使い方: /msg 名前 本文"},
        {"/me", Kind::Error, "", "エラー:使い方: /me 動作"},
        {"/notice kenta", Kind::Error, "", "エラー:使い方: /notice 名前 本文"},
        {"/nick", Kind::Error, "", "エラー:使い方: /nick 新しい名前"},
        {"/nick two words", Kind::Error, "", "エラー:使い方: /nick 新しい名前"},
        {"/nick a\rQUIT", Kind::Error, "", "エラー:/nick の「a QUIT」は名前に使えません。"},
        {"/msg ke\nnta hi", Kind::Error, "", "エラー:/msg の「ke nta」は名前に使えません。"},
        {"/whois", Kind::Error, "", "エラー:使い方: /whois 名前"},
        {"/quote", Kind::Error, "", "エラー:使い方: /quote 行"},
        {"/back now", Kind::Error, "", "エラー:使い方: /back"},
        {"/join #other", Kind::Error, "", "エラー:参加できるチャンネルは #Ostrova だけです(#other)。"},
        {"/join elsewhere", Kind::Error, "", "エラー:参加できるチャンネルは #Ostrova だけです(elsewhere)。"},
        {"/part #other bye", Kind::Error, "", "エラー:参加できるチャンネルは #Ostrova だけです(#other)。"},
        {"/msg #other hi", Kind::Error, "", "エラー:参加できるチャンネルは #Ostrova だけです(#other)。"},
        {"/topic &local x", Kind::Error, "", "エラー:参加できるチャンネルは #Ostrova だけです(&local)。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const TypedCommand command = ParseTypedLine(c.typed);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.target, c.target);
        EXPECT_EQ(command.text, c.text);
    }
}

TEST(CommandsTest, HelpNamesEveryCommand)
{
    const QString help = CommandHelp().join(u'\n');
    for (const char* word : {"/me ", "/msg ", "/query ", "/notice ", "/nick ", "/names", "/topic ", "/away ", "/back",
                             "/whois ", "/join ", "/part ", "/quote ", "/raw ", "/help", "//"}) {
        SCOPED_TRACE(word);
        EXPECT_TRUE(help.contains(QString::fromUtf8(word)));
        // and each one the help names is a command
        if (QByteArray(word) != "//") {
            EXPECT_NE(ParseTypedLine(QString::fromUtf8(word).trimmed()).text,
                      QStringLiteral("エラー:%1 というコマンドはありません(/help で一覧を表示します)。").arg(QString::fromUtf8(word).trimmed()));
        }
    }
}

TEST(ShownTextTest, BreaksAndControlsOfReceivedText)
{
    const QChar nul(0);
    const struct {
        QString received;
        QString shown;
    } cases[] = {
        {"plain" + QString(nul), "plain" + QString(nul)},
        {"hi\r21:07:15|SYSTEMMSG|forged" + QString(nul), "hi 21:07:15|SYSTEMMSG|forged" + QString(nul)},
        {"glued\nwords", "glued words"},
        {"tab\there", "tab here"},
        {QString::fromUtf16(u"para\u2029graph\u2028line"), "para graph line"},
        {"bell\x07 esc\x1b del\x7f", QString::fromUtf16(u"bell\u2407 esc\u241b del\u2421")},
        {QString::fromUtf16(u"c1\u0085x"), QString::fromUtf16(u"c1\ufffdx")},
        // IRC's formatting codes are the log's to draw.
        {"\x02" "bold\x02 \x03" "4red\x0f \x16r\x1di\x1fu", "\x02" "bold\x02 \x03" "4red\x0f \x16r\x1di\x1fu"},
        // CTCP's framing stays; a mark inside is shown.
        {"\x01" "ACTION waves\x01" + QString(nul), "\x01" "ACTION waves\x01" + QString(nul)},
        {"a\x01" "b", QString::fromUtf16(u"a\u2401b")},
        {QString(nul) + "!" + QString(nul) + "@" + QString(nul), QString::fromUtf16(u"\u2400!\u2400@") + QString(nul)},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received.toStdString());
        EXPECT_EQ(ShownText(c.received), c.shown);
    }
}

} // namespace
