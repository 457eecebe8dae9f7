// The channel's state from the server's lines, one short handler per command word.
#include "irc/IrcChannel.h"

#include "irc/ChannelList.h"
#include "irc/IrcRouter.h"

#include <QRegularExpression>

namespace {

// A server's last word of a line keeps the line's final U+0000; our events carry none.
QString Plain(QStringView text)
{
    return (text.endsWith(QChar(0)) ? text.chopped(1) : text).toString();
}

// In a parsed line words[0] is the prefix, words[1] the command and parameters start at 2. A word
// the line does not have reads as empty, so handlers can ask for optional ones.
QString Word(const IrcLine& parsed, qsizetype i)
{
    return parsed.has(i) ? Plain(parsed.words[i]) : QString();
}

QString Text(const IrcLine& parsed)
{
    return Plain(parsed.trailing);
}

// What follows a command word: a middle word, or the trailing text ("JOIN :#Ostrova").
QString Argument(const IrcLine& parsed, qsizetype i)
{
    const QString word = Word(parsed, i);
    return word.isEmpty() ? Text(parsed) : word;
}

// The words of the head from i on that say something, and the trailing text last when asked.
QStringList WordsFrom(const IrcLine& parsed, qsizetype i, bool withText = true)
{
    QStringList words;
    for (; i < parsed.words.size(); ++i) {
        const QString word = Plain(parsed.words[i]);
        if (!word.isEmpty())
            words.append(word);
    }
    if (withText && parsed.hasTrailing && !Text(parsed).isEmpty())
        words.append(Text(parsed));
    return words;
}

// Matches the numeric replies 400 to 599, the range IRC uses for errors.
bool IsErrorReply(const QString& command)
{
    return command.size() == 3 && (command[0] == u'4' || command[0] == u'5') && command[1].isDigit() && command[2].isDigit();
}

} // namespace

bool IsSplitMessage(QStringView message)
{
    // Two names with a single space between them, each with at least one dot and no empty part:
    // "a.example b.example" fits, "Bye now" does not. Servers give such a pair as the quit message
    // when the link between the two breaks.
    static const QRegularExpression split(QStringLiteral("^[^ .]+(\\.[^ .]+)+ [^ .]+(\\.[^ .]+)+$"));
    return split.match(message).hasMatch();
}

// Each row holds the command, the fewest parameters it needs, whether it needs a trailing text,
// and its handler. Parameters are counted without the trailing text, so join has 0: "JOIN
// :#Ostrova" has to reach OnJoin. Words are in lower case and compared exactly, so Handle must be
// given the command that way.
const std::array<IrcChannel::Command, 23> IrcChannel::Commands = {{
    {u"005", 1, false, &IrcChannel::OnSupport},
    {u"353", 1, false, &IrcChannel::OnNames},
    {u"366", 0, false, &IrcChannel::OnEndOfNames},
    {u"join", 0, false, &IrcChannel::OnJoin},
    {u"part", 1, false, &IrcChannel::OnPart},
    {u"quit", 0, false, &IrcChannel::OnQuit},
    {u"kick", 2, false, &IrcChannel::OnKick},
    {u"nick", 0, false, &IrcChannel::OnNick},
    {u"mode", 2, false, &IrcChannel::OnMode},
    {u"topic", 1, false, &IrcChannel::OnTopic},
    {u"331", 2, false, &IrcChannel::OnNoTopic},
    {u"332", 2, false, &IrcChannel::OnTopicReply},
    {u"333", 3, false, &IrcChannel::OnTopicSetBy},
    {u"301", 2, false, &IrcChannel::OnAway},
    {u"305", 0, false, &IrcChannel::OnUnaway},
    {u"306", 0, false, &IrcChannel::OnNowAway},
    {u"311", 4, false, &IrcChannel::OnWhoisUser},
    {u"312", 3, false, &IrcChannel::OnWhoisServer},
    {u"313", 2, false, &IrcChannel::OnWhoisOperator},
    {u"317", 3, false, &IrcChannel::OnWhoisIdle},
    {u"319", 2, false, &IrcChannel::OnWhoisChannels},
    {u"318", 0, false, &IrcChannel::OnEndOfWhois},
    {u"401", 2, false, &IrcChannel::OnNoSuchNick},
}};

IrcChannel::IrcChannel(IrcConnection& connection, IrcEvents& events, QString& myNick)
    : connection_(connection), events_(events), myNick_(myNick)
{
}

void IrcChannel::Reset()
{
    // Quits still held back belong to the connection that ended, so they are reported before its
    // state is dropped.
    FlushSplit();
    support_ = {};
    // The member list needs the defaults too, or it would go on with the rules of the previous
    // server.
    members_.SetSupport(support_);
    inChannel_ = false;
    awayNotes_.clear();
}

bool IrcChannel::Handle(const QString& command, const IrcLine& parsed)
{
    // Quits of a split are gathered only while they follow one another. Any other command ends the
    // run, and flushing before its handler keeps the events in the order the lines came.
    if (command != u"quit")
        FlushSplit();
    for (const Command& c : Commands) {
        if (command != c.word)
            continue;
        // The 2 stands for prefix and command. A line too short for its handler is dropped but
        // still counts as handled, so the handlers can read words[0] and their required parameters
        // without checking.
        if (parsed.words.size() - 2 >= c.minParams && (parsed.hasTrailing || !c.needsTrailing))
            (this->*c.handler)(parsed);
        return true;
    }
    // Other replies of a whois, and the refusals of what the user's commands asked for.
    static const QSet<QString> whoisOthers = {"320", "330", "338", "378", "671", "276"};
    // These replies carry the nick in word 3; one without it falls through and is returned as not
    // handled.
    if (whoisOthers.contains(command) && parsed.has(3)) {
        OnOtherReply(parsed);
        return true;
    }
    // Checked after the table, so 401 goes to OnNoSuchNick instead. Before the welcome, errors
    // concern the login and are left to the caller. Word 2 is our own nick, hence the words from
    // 3.
    if (IsErrorReply(command) && connection_.Session.welcomed) {
        events_.Report(IrcEvent::ServerRefused{command, WordsFrom(parsed, 3, false), Text(parsed)});
        return true;
    }
    return false;
}

bool IrcChannel::IsMe(const QString& nick) const
{
    // Both sides are folded by the rules in support_, so the comparison follows the current server
    // and not Qt's idea of letter case.
    return support_.Fold(nick) == support_.Fold(myNick_);
}

bool IrcChannel::IsOurChannel(const QString& channel) const
{
    return support_.Fold(channel) == support_.Fold(ChannelList);
}

void IrcChannel::ReportCount()
{
    // Outside the channel there is no count to show, so callers need not check for themselves.
    if (inChannel_)
        events_.Report(IrcEvent::MembersChanged{int32_t(members_.Count())});
}

void IrcChannel::Welcomed(const IrcLine& parsed)
{
    const QString nick = Word(parsed, 2);
    // An exact comparison, so a nick that the server changed only in letter case is still taken
    // over.
    if (nick.isEmpty() || nick == myNick_)
        return;
    myNick_ = nick;
    // The false says that no /nick of the user's led to this change; OnNick passes true when one
    // did.
    events_.Report(IrcEvent::OwnNickChanged{nick, false});
}

void IrcChannel::OnSupport(const IrcLine& parsed)
{
    // Words 0 to 2 are the prefix, 005 and our nick; tokens follow. A server may send several 005
    // lines, so support_ grows from line to line and is handed to the member list after each one.
    for (qsizetype i = 3; i < parsed.words.size(); ++i)
        support_.ReadToken(Plain(parsed.words[i]));
    members_.SetSupport(support_);
    connection_.Session.nickLength = support_.nickLength;
}

void IrcChannel::OnNames(const IrcLine& parsed)
{
    // "353 me = #Ostrova :names", or without the "=" on older servers: the channel is the
    // last word of the head that names one.
    QString channel;
    for (qsizetype i = 3; i < parsed.words.size(); ++i)
        if (!Word(parsed, i).isEmpty() && QStringView(u"#&!+").contains(Word(parsed, i)[0]))
            channel = Word(parsed, i);
    if (!IsOurChannel(channel))
        return;
    members_.AddNames(Text(parsed));
    // While we are in the channel our own nick belongs in the list, even if this part of the names
    // lacks it.
    if (inChannel_)
        members_.Join(myNick_);
    ReportCount();
}

void IrcChannel::OnEndOfNames(const IrcLine&)
{
    members_.EndNames();
    // The exchange clears the request, so the names are reported once for each time they were
    // asked for. The listing that follows a join only updates the members.
    if (std::exchange(connection_.Session.namesAsked, false))
        events_.Report(IrcEvent::NamesListed{ChannelList, members_.Shown()});
}

void IrcChannel::OnJoin(const IrcLine& parsed)
{
    if (!IsOurChannel(Argument(parsed, 2)))
        return;
    const QString nick = NickFromPrefix(parsed.words[0]);
    if (IsMe(nick)) {
        // Our own echo: the prefix the server puts in front of everything we say.
        connection_.Session.ownPrefix = parsed.words[0];
        connection_.Session.outsideChannel = false;
        // Must be set before ReportCount, which says nothing while it is false.
        inChannel_ = true;
        // Drops what an earlier stay left behind. We are the first member again, and the names
        // reply fills in the others.
        members_.Clear();
        members_.Join(nick);
        events_.Report(IrcEvent::OwnJoined{ChannelList});
        ReportCount();
        return;
    }
    // Before our own JOIN the list is not ours to keep.
    if (inChannel_ && members_.Join(nick)) {
        events_.Report(IrcEvent::Joined{nick});
        ReportCount();
    }
}

void IrcChannel::Left()
{
    // Typed lines are refused until we join again; the connect button or /join does.
    connection_.Session.outsideChannel = true;
    // Also silences ReportCount, so OnPart and OnKick report our leaving as an event of its own
    // and no count after it.
    inChannel_ = false;
    members_.Clear();
}

void IrcChannel::OnPart(const IrcLine& parsed)
{
    if (!IsOurChannel(Word(parsed, 2)))
        return;
    const QString nick = NickFromPrefix(parsed.words[0]);
    if (IsMe(nick)) {
        Left();
        events_.Report(IrcEvent::OwnParted{ChannelList});
        return;
    }
    // Remove is false for a nick the list does not hold; then there is neither an event nor a new
    // count.
    if (members_.Remove(nick)) {
        events_.Report(IrcEvent::Parted{nick, Text(parsed)});
        ReportCount();
    }
}

void IrcChannel::OnQuit(const IrcLine& parsed)
{
    const QString nick = NickFromPrefix(parsed.words[0]);
    // QUIT names no channel, so being in the member list is what makes it concern us.
    if (!members_.Remove(nick))
        return;
    // The count changes at once, even when the quit itself is held back as part of a split.
    ReportCount();
    const QString message = Argument(parsed, 2);
    if (!IsSplitMessage(message)) {
        // An ordinary quit can follow the quits of a split directly, and Handle does not flush for
        // quits; the earlier ones have to be reported first.
        FlushSplit();
        events_.Report(IrcEvent::Quit{nick, message});
        return;
    }
    // One group holds one pair of servers. If two quits name "a.example b.example" and the next
    // names "a.example c.example", the first two are reported and the third starts a new group.
    if (split_.servers != message)
        FlushSplit();
    split_.servers = message;
    split_.nicks.append(nick);
}

void IrcChannel::FlushSplit()
{
    if (split_.nicks.isEmpty())
        return;
    // Empties split_ before anything is reported, so a flush reached from within Report finds
    // nothing to report twice.
    IrcEvent::NetSplit split = std::exchange(split_, {});
    // One nick alone is no crowd worth a split event: it is shown as a normal quit with the server
    // pair as its message.
    if (split.nicks.size() == 1)
        events_.Report(IrcEvent::Quit{split.nicks[0], split.servers});
    else
        events_.Report(split);
}

void IrcChannel::OnKick(const IrcLine& parsed)
{
    if (!IsOurChannel(Word(parsed, 2)))
        return;
    // Word 3 is who was kicked; the prefix is who did it.
    const QString nick = Word(parsed, 3);
    const QString by = NickFromPrefix(parsed.words[0]);
    if (IsMe(nick)) {
        // No rejoin of our own: a ban would make it a loop.
        Left();
        events_.Report(IrcEvent::Kicked{by, Word(parsed, 2), Text(parsed), true, nick});
        return;
    }
    if (members_.Remove(nick)) {
        events_.Report(IrcEvent::Kicked{by, Word(parsed, 2), Text(parsed), false, nick});
        ReportCount();
    }
}

void IrcChannel::OnNick(const IrcLine& parsed)
{
    const QString from = NickFromPrefix(parsed.words[0]);
    const QString to = Argument(parsed, 2);
    if (to.isEmpty())
        return;
    // Has to be decided before myNick_ changes, or our old nick would no longer be known as ours.
    if (IsMe(from)) {
        myNick_ = to;
        members_.Rename(from, to);
        // A pending /nick is used up here, so a later change forced by the server is not taken for
        // the user's own.
        const bool asked = !std::exchange(connection_.Session.askedNick, QString()).isEmpty();
        events_.Report(IrcEvent::OwnNickChanged{to, asked});
        ReportCount(); // the same count, other names
        return;
    }
    if (members_.Rename(from, to)) {
        events_.Report(IrcEvent::NickChanged{from, to});
        ReportCount();
    }
}

void IrcChannel::OnMode(const IrcLine& parsed)
{
    if (!IsOurChannel(Word(parsed, 2)))
        return;
    // Mode letters first, then their arguments, the last of which may come as trailing text: "MODE
    // #Ostrova +o bob" gives "+o" and a list with bob.
    const QStringList words = WordsFrom(parsed, 3);
    if (!words.isEmpty() && members_.ApplyModes(words[0], words.mid(1)))
        ReportCount();
}

void IrcChannel::OnTopic(const IrcLine& parsed)
{
    if (IsOurChannel(Word(parsed, 2)))
        events_.Report(IrcEvent::TopicChanged{NickFromPrefix(parsed.words[0]), Text(parsed)});
}

void IrcChannel::OnNoTopic(const IrcLine& parsed)
{
    // Numeric replies have our nick in word 2 and so the channel in word 3, while TOPIC itself has
    // the channel in word 2. The empty event stands for no topic.
    if (IsOurChannel(Word(parsed, 3)))
        events_.Report(IrcEvent::TopicShown{});
}

void IrcChannel::OnTopicReply(const IrcLine& parsed)
{
    if (IsOurChannel(Word(parsed, 3)))
        events_.Report(IrcEvent::TopicShown{Text(parsed)});
}

void IrcChannel::OnTopicSetBy(const IrcLine& parsed)
{
    if (!IsOurChannel(Word(parsed, 3)))
        return;
    bool ok = false;
    // The time may be a middle word or the trailing text. One that is no number, or not above 0,
    // is reported as 0.
    const qint64 when = Argument(parsed, 5).toLongLong(&ok);
    events_.Report(IrcEvent::TopicSetBy{NickFromPrefix(Word(parsed, 4)), ok && when > 0 ? when : 0});
}

void IrcChannel::OnAway(const IrcLine& parsed)
{
    const QString nick = Word(parsed, 3);
    const QString message = Text(parsed);
    // True while a whois for this very nick is under way; then the away message is part of the
    // answer and is shown even if it was seen before.
    const bool asked = !connection_.Session.whoisNick.isEmpty() && support_.Fold(connection_.Session.whoisNick) == support_.Fold(nick);
    // Servers answer every line to someone away; the message is worth reading once.
    if (awayNotes_.size() >= MaxAwayNotes)
        awayNotes_.clear();
    // A nick holds no space, so the first one separates it from the message and two different
    // pairs cannot give the same note. A changed message makes a new note and is shown.
    const QString note = support_.Fold(nick) + u' ' + message;
    const bool seen = awayNotes_.contains(note);
    awayNotes_.insert(note);
    if (asked || !seen)
        events_.Report(IrcEvent::AwayMessage{nick, message});
}

void IrcChannel::OnUnaway(const IrcLine&)
{
    events_.Report(IrcEvent::AwayChanged{false});
}

void IrcChannel::OnNowAway(const IrcLine&)
{
    events_.Report(IrcEvent::AwayChanged{true});
}

void IrcChannel::OnWhoisUser(const IrcLine& parsed)
{
    // Words 4 and 5 are the user name and the host, which the table's minimum of 4 parameters
    // guarantees; the trailing text is the real name.
    events_.Report(IrcEvent::WhoisReply{IrcEvent::WhoisReply::Field::User, Word(parsed, 3),
                                        {Word(parsed, 4), Word(parsed, 5), Text(parsed)}});
}

void IrcChannel::OnWhoisServer(const IrcLine& parsed)
{
    events_.Report(IrcEvent::WhoisReply{IrcEvent::WhoisReply::Field::Server, Word(parsed, 3), {Word(parsed, 4), Text(parsed)}});
}

void IrcChannel::OnWhoisOperator(const IrcLine& parsed)
{
    events_.Report(IrcEvent::WhoisReply{IrcEvent::WhoisReply::Field::Operator, Word(parsed, 3), {}});
}

void IrcChannel::OnWhoisIdle(const IrcLine& parsed)
{
    // Word 4 is the idle time in seconds, passed on as text; a sign-on time after it is not used.
    events_.Report(IrcEvent::WhoisReply{IrcEvent::WhoisReply::Field::Idle, Word(parsed, 3), {Word(parsed, 4)}});
}

void IrcChannel::OnWhoisChannels(const IrcLine& parsed)
{
    // The list of channels may end in a space, which is cut off here.
    events_.Report(IrcEvent::WhoisReply{IrcEvent::WhoisReply::Field::Channels, Word(parsed, 3), {Text(parsed).trimmed()}});
}

void IrcChannel::OnOtherReply(const IrcLine& parsed)
{
    // These replies differ in shape, so whatever follows the nick is joined into one readable
    // text.
    events_.Report(IrcEvent::WhoisReply{IrcEvent::WhoisReply::Field::Other, Word(parsed, 3), {WordsFrom(parsed, 4).join(u' ')}});
}

void IrcChannel::OnEndOfWhois(const IrcLine&)
{
    // Ends the whois that OnAway checks for; from here on a repeated away message of that nick is
    // kept quiet again.
    connection_.Session.whoisNick.clear();
}

void IrcChannel::OnNoSuchNick(const IrcLine& parsed)
{
    events_.Report(IrcEvent::NoSuchNick{Word(parsed, 3)});
}
