// The message box's commands as a table of typed lines and what each becomes; received text made safe to show.
#include "irc/Commands.h"
#include "irc/ShownText.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

using Kind = TypedCommand::Kind;

// Runs typed lines through ParseTypedLine() and received text through ShownText(), comparing each
// result with a table row. The parser turns one line into a kind, a target and a text, or into a
// refusal with a problem, the command and the offending word. ShownText() works the other way, on
// text that arrives, and replaces the characters that would break or hide part of a displayed
// line. Neither test keeps state between rows, so rows can be added or reordered freely.
TEST(CommandsTest, TypedLines)
{
    // One space ends the command word and one ends the target; further spaces before the text
    // belong to the text. So "/msg  kenta  two  spaces" gives the target "kenta" and the text "
    // two  spaces". Command words and the channel name match in any case, but the channel goes out
    // in its own spelling: "/names #ostrova" becomes "NAMES #Ostrova".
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
        {"/nick taro2", Kind::Raw, "taro2", "NICK taro2"},
        {"/names", Kind::Raw, "", "NAMES #Ostrova"},
        {"/names #ostrova", Kind::Raw, "", "NAMES #Ostrova"},
        {"/topic", Kind::Raw, "", "TOPIC #Ostrova"},
        {"/topic 今日の話題: 猫", Kind::Raw, "", "TOPIC #Ostrova :今日の話題: 猫"},
        {"/topic #Ostrova new", Kind::Raw, "", "TOPIC #Ostrova :new"},
        {"/away lunch", Kind::Raw, "", "AWAY :lunch"},
        {"/away", Kind::Raw, "", "AWAY :離席中"},
        {"/back", Kind::Raw, "", "AWAY"},
        {"/whois kenta", Kind::Raw, "kenta", "WHOIS kenta"},
        {"/join", Kind::Raw, "", "join #Ostrova"},
        {"/join #Ostrova", Kind::Raw, "", "join #Ostrova"},
        {"/part", Kind::Raw, "", "PART #Ostrova"},
        {"/part see you", Kind::Raw, "", "PART #Ostrova :see you"},
        {"/part #Ostrova see you", Kind::Raw, "", "PART #Ostrova :see you"},
        {"/quote MODE #Ostrova +t", Kind::Raw, "", "MODE #Ostrova +t"},
        {"/raw PRIVMSG bob :x", Kind::Raw, "", "PRIVMSG bob :x"},
        {"/help", Kind::Help, "", ""},
        {"/query kenta", Kind::Query, "kenta", ""},
    };
    for (const auto& c : cases) {
        // The typed line names the failing row, since the expectations below are shared by the
        // whole table.
        SCOPED_TRACE(c.typed.toStdString());
        const TypedCommand command = ParseTypedLine(c.typed);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.target, c.target);
        EXPECT_EQ(command.text, c.text);
    }
}

// A refusal carries what an error message needs. For an unknown command, command and word both
// hold what was typed, case included; for wrong usage word is empty; for a bad name or another
// channel it holds that argument.
TEST(CommandsTest, RefusedLinesSayWhy)
{
    using Problem = TypedCommand::Problem;
    // Only a space ends a word, so a carriage return stays inside it: "/nick a\rQUIT" is one bad
    // name and not a name followed by a second command. A trailing space does not count as text,
    // which is why "/msg kenta " is wrong usage. "/names everyone" is wrong usage too, whereas
    // "/names #other" is recognised as a channel and refused as another one.
    const struct {
        QString typed;
        Problem problem;
        QString command;
        QString word;
    } cases[] = {
        {"/frobnicate the thing", Problem::Unknown, "frobnicate", "frobnicate"},
        {"/FrobNicate", Problem::Unknown, "FrobNicate", "FrobNicate"},
        {"/", Problem::Unknown, "", ""},
        {"/bad\rSYSTEMMSG", Problem::Unknown, "bad\rSYSTEMMSG", "bad\rSYSTEMMSG"},
        {"/msg", Problem::Usage, "msg", ""},
        {"/msg kenta", Problem::Usage, "msg", ""},
        {"/msg kenta ", Problem::Usage, "msg", ""},
        {"/me", Problem::Usage, "me", ""},
        {"/me ", Problem::Usage, "me", ""}, // an empty action says nothing
        {"/notice kenta", Problem::Usage, "notice", ""},
        {"/nick", Problem::Usage, "nick", ""},
        {"/nick two words", Problem::Usage, "nick", ""},
        {"/whois", Problem::Usage, "whois", ""},
        {"/quote", Problem::Usage, "quote", ""},
        {"/raw   ", Problem::Usage, "raw", ""},
        {"/back now", Problem::Usage, "back", ""},
        {"/names everyone", Problem::Usage, "names", ""},
        {"/nick a\rQUIT", Problem::BadName, "nick", "a\rQUIT"},
        {"/msg ke\nnta hi", Problem::BadName, "msg", "ke\nnta"},
        {"/whois x\x01y", Problem::BadName, "whois", "x\x01y"},
        {"/join #other", Problem::OtherChannel, "join", "#other"},
        {"/join elsewhere", Problem::OtherChannel, "join", "elsewhere"},
        {"/part #other bye", Problem::OtherChannel, "part", "#other"},
        {"/msg #other hi", Problem::OtherChannel, "msg", "#other"},
        {"/names #other", Problem::OtherChannel, "names", "#other"},
        {"/topic &local x", Problem::OtherChannel, "topic", "&local"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const TypedCommand command = ParseTypedLine(c.typed);
        EXPECT_EQ(command.kind, TypedCommand::Kind::Refused);
        EXPECT_EQ(command.problem, c.problem);
        EXPECT_EQ(command.command, c.command);
        EXPECT_EQ(command.word, c.word);
    }
}

// Ties the published word list to the parser: a word added to CommandWords() without a matching
// branch in the parser fails here.
TEST(CommandsTest, EveryCommandWordIsACommand)
{
    const QStringList words = CommandWords();
    // The count has to be changed together with the list when a command is added or removed.
    EXPECT_EQ(words.size(), 15);
    for (const QString& word : words) {
        SCOPED_TRACE(word.toStdString());
        const TypedCommand c = ParseTypedLine(u'/' + word);
        // A bare word may well be refused for wrong usage, as "/msg" is; only the verdict Unknown
        // means that the parser does not know it.
        EXPECT_FALSE(c.kind == TypedCommand::Kind::Refused && c.problem == TypedCommand::Problem::Unknown);
    }
}

TEST(ShownTextTest, BreaksAndControlsOfReceivedText)
{
    // A NUL has to be appended as a QChar, because a C string literal would end at it. A NUL at
    // the very end is kept, while one inside the text is shown as U+2400.
    const QChar nul(0);
    // Line breaks and tabs become one space, so a sender cannot start a second line that looks
    // like a log entry. Other C0 controls map to the picture at U+2400 plus their code, such as
    // 0x07 to U+2407; DEL becomes U+2421, and the C1 control U+0085 becomes U+FFFD. Literals such
    // as "\x02" "bold" are split because the b would otherwise be read as another hex digit.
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
