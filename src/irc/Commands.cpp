// The message box's commands, one table of words, usages and what each does.
#include "irc/Commands.h"

#include "irc/ChannelList.h"
#include "irc/ShownText.h"

#include <array>
#include <optional>

namespace {

using Kind = TypedCommand::Kind;

const QString DefaultAwayText = QStringLiteral("離席中");
const QString UnknownCommand = QStringLiteral("エラー:/%1 というコマンドはありません(/help で一覧を表示します)。");
const QString UsageLine = QStringLiteral("エラー:使い方: %1");
const QString BadNameLine = QStringLiteral("エラー:/%1 の「%2」は名前に使えません。");
const QString OtherChannelLine = QStringLiteral("エラー:参加できるチャンネルは %1 だけです(%2)。");
const QString NoQueryWindow = QStringLiteral("個人宛ての窓はありません。%1 宛ての発言は /msg %1 本文 で送ります。");

// What the rest of the line holds for a command: its words one by one, then the text that is left.
class Arguments {
public:
    explicit Arguments(QStringView rest) : rest_(rest) {}
    QStringView Word()
    {
        while (rest_.startsWith(u' '))
            rest_ = rest_.sliced(1);
        const qsizetype space = rest_.indexOf(u' ');
        const QStringView word = space < 0 ? rest_ : rest_.first(space);
        rest_ = space < 0 ? QStringView() : rest_.sliced(space + 1);
        return word;
    }
    // Everything behind the words taken, spaces inside kept.
    QStringView Text() const { return rest_; }
    bool Empty() const { return rest_.trimmed().isEmpty(); }
    QStringView PeekWord() const { return Arguments(rest_).Word(); }

private:
    QStringView rest_;
};

bool IsChannelName(QStringView word)
{
    return word.startsWith(u'#') || word.startsWith(u'&') || word.startsWith(u'!') || word.startsWith(u'+');
}

bool IsOurChannel(QStringView word)
{
    return word.compare(ChannelList, Qt::CaseInsensitive) == 0;
}

// A name goes out as one word of the line: no control character may hide in it.
bool IsCleanWord(QStringView word)
{
    for (const QChar c : word)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return !word.isEmpty();
}

// A command's reading of its arguments: what to do, or what is wrong with them.
struct Parsed {
    enum class Problem { None, Usage, BadName, OtherChannel };
    TypedCommand command;
    Problem problem = Problem::None;
    QString word; // the argument at fault
};

struct Command {
    QStringView word;
    QStringView usage;
    QStringView help;
    Parsed (*parse)(Arguments& args);
};

TypedCommand Make(Kind kind, QString text = QString(), QString target = QString())
{
    TypedCommand c;
    c.kind = kind;
    c.text = std::move(text);
    c.target = std::move(target);
    return c;
}

Parsed Do(Kind kind, QString text = QString(), QString target = QString())
{
    return {Make(kind, std::move(text), std::move(target)), Parsed::Problem::None, {}};
}

Parsed Raw(QString line) { return Do(Kind::Raw, std::move(line)); }
Parsed NeedsUsage() { return {{}, Parsed::Problem::Usage, {}}; }
Parsed BadWord(QStringView word) { return {{}, Parsed::Problem::BadName, word.toString()}; }
Parsed NotOurChannel(QStringView word) { return {{}, Parsed::Problem::OtherChannel, word.toString()}; }

// "[#Ostrova]" in front of the rest: absent, ours, or refused.
std::optional<Parsed> SkipOurChannel(Arguments& args)
{
    const QStringView first = args.PeekWord();
    if (!IsChannelName(first))
        return std::nullopt;
    if (!IsOurChannel(first))
        return NotOurChannel(first);
    args.Word();
    return std::nullopt;
}

Parsed ToSomeone(Arguments& args, Kind kind, bool textNeeded)
{
    const QStringView target = args.Word();
    if (target.isEmpty() || (textNeeded && args.Text().isEmpty()))
        return NeedsUsage();
    if (!IsCleanWord(target))
        return BadWord(target);
    if (IsChannelName(target)) {
        if (!IsOurChannel(target))
            return NotOurChannel(target);
        return Do(kind == Kind::Private ? Kind::Say : kind, args.Text().toString(), ChannelList);
    }
    if (args.Text().isEmpty())
        return Do(Kind::Info, NoQueryWindow.arg(target));
    return Do(kind, args.Text().toString(), target.toString());
}

Parsed ParseMe(Arguments& args)
{
    if (args.Text().isEmpty())
        return NeedsUsage();
    return Do(Kind::Action, args.Text().toString(), ChannelList);
}

Parsed ParseMsg(Arguments& args) { return ToSomeone(args, Kind::Private, true); }
Parsed ParseQuery(Arguments& args) { return ToSomeone(args, Kind::Private, false); }
Parsed ParseNotice(Arguments& args) { return ToSomeone(args, Kind::Notice, true); }

Parsed ParseNick(Arguments& args)
{
    const QStringView nick = args.Word();
    if (nick.isEmpty() || !args.Empty())
        return NeedsUsage();
    if (!IsCleanWord(nick))
        return BadWord(nick);
    return Raw(QStringLiteral("NICK ") + nick.toString());
}

Parsed ParseNames(Arguments& args)
{
    if (auto refused = SkipOurChannel(args))
        return *refused;
    return args.Empty() ? Raw(QStringLiteral("NAMES ") + ChannelList) : NeedsUsage();
}

// "COMMAND #Ostrova", with " :" and the text when there is one.
Parsed ForTheChannel(QStringView command, Arguments& args)
{
    if (auto refused = SkipOurChannel(args))
        return *refused;
    const QString line = command.toString() + u' ' + ChannelList;
    return Raw(args.Empty() ? line : line + QStringLiteral(" :") + args.Text().toString());
}

Parsed ParseTopic(Arguments& args) { return ForTheChannel(u"TOPIC", args); }

Parsed ParseAway(Arguments& args)
{
    const QString text = args.Empty() ? DefaultAwayText : args.Text().toString();
    return Raw(QStringLiteral("AWAY :") + text);
}

Parsed ParseBack(Arguments& args)
{
    return args.Empty() ? Raw(QStringLiteral("AWAY")) : NeedsUsage();
}

Parsed ParseWhois(Arguments& args)
{
    const QStringView nick = args.Word();
    if (nick.isEmpty() || !args.Empty())
        return NeedsUsage();
    if (!IsCleanWord(nick))
        return BadWord(nick);
    return Raw(QStringLiteral("WHOIS ") + nick.toString());
}

Parsed ParseJoin(Arguments& args)
{
    if (auto refused = SkipOurChannel(args))
        return *refused;
    // The same line as the join after the welcome.
    return args.Empty() ? Raw(QStringLiteral("join ") + ChannelList) : NotOurChannel(args.Word());
}

Parsed ParsePart(Arguments& args) { return ForTheChannel(u"PART", args); }

Parsed ParseQuote(Arguments& args)
{
    if (args.Empty())
        return NeedsUsage();
    return Raw(args.Text().toString());
}

Parsed ParseHelp(Arguments&)
{
    return Do(Kind::Help);
}

const std::array<Command, 15> Commands = {{
    {u"me", u"/me 動作", u"動作として発言します", ParseMe},
    {u"msg", u"/msg 名前 本文", u"その人だけに送ります", ParseMsg},
    {u"query", u"/query 名前 [本文]", u"/msg と同じです", ParseQuery},
    {u"notice", u"/notice 名前 本文", u"その人に通知(NOTICE)を送ります", ParseNotice},
    {u"nick", u"/nick 新しい名前", u"名前を変えます(設定にも保存します)", ParseNick},
    {u"names", u"/names", u"チャンネルにいる人を表示します", ParseNames},
    {u"topic", u"/topic [話題]", u"話題を表示します。話題を書くと変えます", ParseTopic},
    {u"away", u"/away [理由]", u"離席中にします", ParseAway},
    {u"back", u"/back", u"離席中をやめます", ParseBack},
    {u"whois", u"/whois 名前", u"その人の情報を表示します", ParseWhois},
    {u"join", u"/join [#Ostrova]", u"チャンネルに参加します", ParseJoin},
    {u"part", u"/part [理由]", u"チャンネルから退出します", ParsePart},
    {u"quote", u"/quote 行", u"サーバにそのまま送ります", ParseQuote},
    {u"raw", u"/raw 行", u"/quote と同じです", ParseQuote},
    {u"help", u"/help", u"この一覧を表示します", ParseHelp},
}};

} // namespace

TypedCommand ParseTypedLine(const QString& line)
{
    if (!line.startsWith(u'/'))
        return Make(Kind::Say, line, ChannelList);
    if (line.startsWith(QStringLiteral("//")))
        return Make(Kind::Say, line.sliced(1), ChannelList);
    const qsizetype space = line.indexOf(u' ');
    const QStringView word = QStringView(line).sliced(1, (space < 0 ? line.size() : space) - 1);
    Arguments args(space < 0 ? QStringView() : QStringView(line).sliced(space + 1));
    const QString command = word.toString().toLower();
    for (const Command& c : Commands) {
        if (command != c.word)
            continue;
        const Parsed parsed = c.parse(args);
        // The typed words come back in an error line: shown, never able to break it.
        TypedCommand result = parsed.command;
        switch (parsed.problem) {
        case Parsed::Problem::None:
            break;
        case Parsed::Problem::Usage:
            result = Make(Kind::Error, UsageLine.arg(c.usage));
            break;
        case Parsed::Problem::BadName:
            result = Make(Kind::Error, BadNameLine.arg(command, ShownText(parsed.word)));
            break;
        case Parsed::Problem::OtherChannel:
            result = Make(Kind::Error, OtherChannelLine.arg(ChannelList, ShownText(parsed.word)));
            break;
        }
        result.command = command;
        return result;
    }
    TypedCommand unknown = Make(Kind::Error, UnknownCommand.arg(ShownText(word)));
    unknown.command = command;
    return unknown;
}

QStringList CommandHelp()
{
    QStringList lines;
    for (const Command& c : Commands)
        lines.append(c.usage.toString() + QStringLiteral(" … ") + c.help.toString());
    lines.append(QStringLiteral("//本文 … / で始まる本文を送ります"));
    return lines;
}
