// The message box's commands, one table of words, usages and what each does.
#include "irc/Commands.h"

#include "irc/ChannelList.h"

#include <array>
#include <optional>

namespace {

using Kind = TypedCommand::Kind;

// What "/away" alone says: away, for no reason given.
const QString DefaultAwayText = QStringLiteral("離席中");

// What the rest of the line holds for a command: its words one by one, then the text that is left.
class Arguments {
public:
    explicit Arguments(QStringView rest) : rest_(rest) {}
    // Skips leading spaces and drops just one space behind the word, so "bob  hi" gives bob and
    // leaves " hi" with its own space.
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
    // Blanks alone count as empty here, unlike Text().isEmpty(), which is true only when no
    // character is left.
    bool Empty() const { return rest_.trimmed().isEmpty(); }
    // Reads from a copy, so the word stays in rest_ for the next Word().
    QStringView PeekWord() const { return Arguments(rest_).Word(); }

private:
    // A view into the typed line: the line must outlive this object and the words taken from it,
    // so results that are kept are copied with toString().
    QStringView rest_;
};

bool IsChannelName(QStringView word)
{
    return word.startsWith(u'#') || word.startsWith(u'&') || word.startsWith(u'!') || word.startsWith(u'+');
}

bool IsOurChannel(QStringView word)
{
    // Compares by Unicode letter case, without the folding rules a server announces; those are
    // IrcChannel's matter.
    return word.compare(ChannelList, Qt::CaseInsensitive) == 0;
}

// A name goes out as one word of the line: no control character may hide in it.
bool IsCleanWord(QStringView word)
{
    // Word() already ends at a space, so control characters are what is left to find. CR or LF
    // among them would end the line on the wire and begin another.
    for (const QChar c : word)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return !word.isEmpty();
}

using Problem = TypedCommand::Problem;
using Parsed = TypedCommand;

// The word must be in lower case, because ParseTypedLine lowers the typed one before comparing.
// parse gets what follows the word and its one space.
struct Command {
    QStringView word;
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
    return Make(kind, std::move(text), std::move(target));
}

Parsed Refuse(Problem problem, QStringView word = {})
{
    TypedCommand c = Make(Kind::Refused);
    c.problem = problem;
    c.word = word.toString();
    return c;
}

Parsed Raw(QString line) { return Do(Kind::Raw, std::move(line)); }
Parsed NeedsUsage() { return Refuse(Problem::Usage); }
Parsed BadWord(QStringView word) { return Refuse(Problem::BadName, word); }
Parsed NotOurChannel(QStringView word) { return Refuse(Problem::OtherChannel, word); }

// "[#Ostrova]" in front of the rest: absent, ours, or refused.
std::optional<Parsed> SkipOurChannel(Arguments& args)
{
    // A value returned here is a refusal. Nothing means go on, either because no channel was named
    // or because ours was taken off: "#ostrova hello" leaves "hello" in args.
    const QStringView first = args.PeekWord();
    if (!IsChannelName(first))
        return std::nullopt;
    if (!IsOurChannel(first))
        return NotOurChannel(first);
    args.Word();
    return std::nullopt;
}

// Shared by /msg, /query and /notice: the first word is the target and the rest, inner spaces
// kept, is the text. textNeeded separates /query, which may come without a text, from the other
// two.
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
        // A private message to our channel is ordinary channel text, so it becomes Say; a notice
        // stays a notice. ChannelList replaces the typed spelling.
        return Do(kind == Kind::Private ? Kind::Say : kind, args.Text().toString(), ChannelList);
    }
    // Only /query gets here without a text, since textNeeded has refused the others above.
    if (args.Text().isEmpty())
        return Do(Kind::Query, QString(), target.toString());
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
    // Exactly one word is allowed: "/nick a b" shows the usage instead of dropping the b.
    if (nick.isEmpty() || !args.Empty())
        return NeedsUsage();
    if (!IsCleanWord(nick))
        return BadWord(nick);
    // The bare name travels in target beside the ready line, so the receiver need not cut it out
    // of the text again.
    return Do(Kind::Raw, QStringLiteral("NICK ") + nick.toString(), nick.toString());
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
    // Without a text the line is "TOPIC #Ostrova", which asks for the topic; with one, " :" makes
    // all that follows a single parameter, spaces included. For PART that parameter is the parting
    // message.
    return Raw(args.Empty() ? line : line + QStringLiteral(" :") + args.Text().toString());
}

Parsed ParseTopic(Arguments& args) { return ForTheChannel(u"TOPIC", args); }

Parsed ParseAway(Arguments& args)
{
    // In IRC an AWAY without a text marks the user as back, which is what ParseBack sends. A blank
    // argument therefore has to get the default text here.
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
    return Do(Kind::Raw, QStringLiteral("WHOIS ") + nick.toString(), nick.toString());
}

Parsed ParseJoin(Arguments& args)
{
    // Anything still left after our channel is refused as another channel, with or without a
    // channel sign: "/join foo" is refused with foo as the word.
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
    // The text goes on as typed, without splitting it into words or adding a colon.
    return Raw(args.Text().toString());
}

Parsed ParseHelp(Arguments&)
{
    return Do(Kind::Help);
}

// CommandWords lists the rows in this order. The size must equal the number of rows: a larger one
// would add rows with an empty word and a null parse, and a lone "/" would match them.
const std::array<Command, 15> Commands = {{
    {u"me", ParseMe},
    {u"msg", ParseMsg},
    {u"query", ParseQuery},
    {u"notice", ParseNotice},
    {u"nick", ParseNick},
    {u"names", ParseNames},
    {u"topic", ParseTopic},
    {u"away", ParseAway},
    {u"back", ParseBack},
    {u"whois", ParseWhois},
    {u"join", ParseJoin},
    {u"part", ParsePart},
    {u"quote", ParseQuote},
    {u"raw", ParseQuote},
    {u"help", ParseHelp},
}};

} // namespace

TypedCommand ParseTypedLine(const QString& line)
{
    if (!line.startsWith(u'/'))
        return Make(Kind::Say, line, ChannelList);
    // Has to come before the command lookup: "//away" turns into the text "/away".
    if (line.startsWith(QStringLiteral("//")))
        return Make(Kind::Say, line.sliced(1), ChannelList);
    const qsizetype space = line.indexOf(u' ');
    // For "/me hi" the space is at 3, so the word is the 2 characters from 1, "me", and the
    // arguments start at 4. Without a space the word runs to the end and the arguments are empty.
    const QStringView word = QStringView(line).sliced(1, (space < 0 ? line.size() : space) - 1);
    Arguments args(space < 0 ? QStringView() : QStringView(line).sliced(space + 1));
    const QString command = word.toString().toLower();
    for (const Command& c : Commands) {
        if (command == c.word) {
            TypedCommand result = c.parse(args);
            // Set here for the whole table, so the parse functions need not know which word called
            // them; /quote and /raw share one.
            result.command = command;
            return result;
        }
    }
    TypedCommand unknown = Refuse(Problem::Unknown, word);
    // An unknown word keeps its letter case, while a known one is reported lowered.
    unknown.command = word.toString();
    return unknown;
}

QStringList CommandWords()
{
    QStringList words;
    for (const Command& c : Commands)
        words.append(c.word.toString());
    return words;
}
