// The member list: names lines as servers send them, the changes of JOIN, PART, QUIT, KICK, NICK and MODE, 005.
#include "irc/MemberList.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives MemberList and ServerSupport directly, without a connection, and compares what they give
// back. Names come in through AddNames and EndNames closes the burst; Join, Remove, Rename and
// ApplyModes then change the list in place. ServerSupport reads the tokens of 005 and is handed
// over with SetSupport before the names, since it decides which marks are prefixes and which
// letters are equal. Table rows run under SCOPED_TRACE, so a failure names its row.
TEST(MemberListTest, NamesLinesAsServersSendThem)
{
    const struct {
        const char* name;
        QStringList lines;      // the trailing texts of 353 lines, one burst
        QStringList shown;
    } cases[] = {
        {"ngircd", {"@parla bob carol"}, {"@parla", "bob", "carol"}},
        {"irc2 ends with a space", {"parla ivan "}, {"ivan", "parla"}},
        {"empty words", {"  a   b  "}, {"a", "b"}},
        {"only spaces", {QString(3000, u' ')}, {}},
        {"a mark alone is no one", {"@ + bob"}, {"bob"}},
        {"several marks (multi-prefix)", {"@+op +voice plain"}, {"@op", "+voice", "plain"}},
        {"userhost-in-names", {"@op!o@h.example plain!~u@10.0.0.1"}, {"@op", "plain"}},
        {"spread over several lines", {"a b", "c d e"}, {"a", "b", "c", "d", "e"}},
        {"a name twice counts once", {"bob Bob"}, {"Bob"}},
        {"operators, voiced, the rest, each alphabetical", {"zed +yan @xi +bo al @Ca"}, {"@Ca", "@xi", "+bo", "+yan", "al", "zed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemberList list;
        for (const QString& line : c.lines)
            list.AddNames(line);
        list.EndNames();
        EXPECT_EQ(list.Shown(), c.shown);
        // Catches entries that are counted but not shown: "@ + bob" has to count 1, not 3.
        EXPECT_EQ(list.Count(), c.shown.size());
    }
}

TEST(MemberListTest, ANewNamesReplyReplacesTheListAfterItsEnd)
{
    MemberList list;
    list.AddNames(u"a b c");
    list.AddNames(u"d");
    list.EndNames();
    ASSERT_EQ(list.Count(), 4);
    list.AddNames(u"a x"); // /names asked again: b, c and d left unseen
    // Read before EndNames: the first line of the new reply already drops the old four, so b, c
    // and d are gone without waiting for its end.
    EXPECT_EQ(list.Members(), (QStringList{"a", "x"}));
    // Without the end of names the next line goes on with the same list.
    list.AddNames(u"y");
    EXPECT_EQ(list.Members(), (QStringList{"a", "x", "y"}));
}

TEST(MemberListTest, ChangesOfTheChannel)
{
    // One list runs through all the steps, so each row starts from the shown list of the row
    // before; a row added or moved changes what the later ones must expect.
    MemberList list;
    list.AddNames(u"@op +voice me");
    list.EndNames();
    const struct {
        const char* name;
        std::function<bool(MemberList&)> change;
        // Checked twice: against what the change returns and against whether Revision() moved. The
        // two must agree.
        bool changed;
        // Only the highest mark is shown. In "+kl-b+iv" k takes "key", l "10", b the mask, i
        // nothing and v "boss": the list changes, yet the operator still reads "@boss".
        QStringList shown;
    } steps[] = {
        {"join", [](MemberList& l) { return l.Join(u"bob"); }, true, {"@op", "+voice", "bob", "me"}},
        {"join again", [](MemberList& l) { return l.Join(u"BOB"); }, false, {"@op", "+voice", "bob", "me"}},
        {"nick keeps the mode", [](MemberList& l) { return l.Rename(u"op", u"boss"); }, true, {"@boss", "+voice", "bob", "me"}},
        {"nick of a stranger", [](MemberList& l) { return l.Rename(u"ghost", u"spook"); }, false, {"@boss", "+voice", "bob", "me"}},
        {"nick to a case change", [](MemberList& l) { return l.Rename(u"bob", u"Bob"); }, true, {"@boss", "+voice", "Bob", "me"}},
        {"nick onto a name already there", [](MemberList& l) { return l.Rename(u"Bob", u"me"); }, true, {"@boss", "+voice", "me"}},
        {"part", [](MemberList& l) { return l.Remove(u"VOICE"); }, true, {"@boss", "me"}},
        {"part of a stranger", [](MemberList& l) { return l.Remove(u"nobody"); }, false, {"@boss", "me"}},
        {"op and voice", [](MemberList& l) { return l.ApplyModes(u"+ov", {"me", "me"}); }, true, {"@boss", "@me"}},
        {"deop keeps voice", [](MemberList& l) { return l.ApplyModes(u"-o", {"me"}); }, true, {"@boss", "+me"}},
        // k, l and b take parameters that are no nicknames; i and t take none.
        {"other modes skip their parameters", [](MemberList& l) { return l.ApplyModes(u"+kl-b+iv", {"key", "10", "x!*@*", "boss"}); },
         true, {"@boss", "+me"}},
        {"-l takes no parameter", [](MemberList& l) { return l.ApplyModes(u"-l+v", {"boss"}); }, false, {"@boss", "+me"}},
        {"too few parameters", [](MemberList& l) { return l.ApplyModes(u"+oo", {"me"}); }, true, {"@boss", "@me"}},
        {"kick", [](MemberList& l) { return l.Remove(u"boss"); }, true, {"@me"}},
        {"an empty name", [](MemberList& l) { return l.Join(u""); }, false, {"@me"}},
        {"a name too long to be anyone's", [](MemberList& l) { return l.Join(QString(65, u'x')); }, false, {"@me"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // Taken anew for each step, so the comparison sees this step's change alone.
        const uint64_t before = list.Revision();
        EXPECT_EQ(s.change(list), s.changed);
        EXPECT_EQ(list.Revision() != before, s.changed);
        EXPECT_EQ(list.Shown(), s.shown);
    }
}

TEST(MemberListTest, BoundedAgainstAFlood)
{
    MemberList list;
    // The numbers serve as distinct names; the last 50 joins come after the list is full and must
    // be turned away.
    for (int i = 0; i < MemberList::MaxMembers + 50; ++i)
        list.Join(QString::number(i));
    EXPECT_EQ(list.Count(), MemberList::MaxMembers);
    // "0" joined first and so is among those kept; removing it frees the one place the newcomer
    // needs.
    list.Remove(u"0");
    EXPECT_TRUE(list.Join(u"newcomer"));
}

TEST(ServerSupportTest, TokensOf005)
{
    ServerSupport s;
    // PREFIX pairs modes and marks by position, q with ~ through v with +. CHANMODES is cut at its
    // commas: the first group becomes listModes, the third setParameterModes.
    s.Read({"NICKLEN=30", "PREFIX=(qaohv)~&@%+", "CHANMODES=Ibe,k,fl,imnpst", "CASEMAPPING=ascii", "UNKNOWN=1", "NETWORK=x"});
    EXPECT_EQ(s.nickLength, 30);
    EXPECT_EQ(s.prefixModes, "qaohv");
    EXPECT_EQ(s.prefixMarks, "~&@%+");
    EXPECT_EQ(s.setParameterModes, "fl");
    // Under ascii only the letters fold; brackets and the tilde stay as they are.
    EXPECT_EQ(s.Fold(u"A[b]~"), "a[b]~");

    // What makes no sense leaves what was known.
    s.Read({"NICKLEN=abc", "NICKLEN=-3", "NICKLEN=0", "PREFIX=(ov)@", "PREFIX=ov@+", "PREFIX=(ov)a+", "CHANMODES=b"});
    // Each token of the second read is refused alone: no number, negative, zero, two modes for one
    // mark, no parentheses, a letter as a mark, a single CHANMODES group. The values of the first
    // read stand.
    EXPECT_EQ(s.nickLength, 30);
    EXPECT_EQ(s.prefixModes, "qaohv");
    EXPECT_EQ(s.listModes, "Ibe");

    // A fresh object that has read nothing folds by rfc1459, where the brackets, the backslash and
    // the tilde have lower-case forms too.
    ServerSupport rfc;
    EXPECT_EQ(rfc.Fold(u"Nick[]\\~"), "nick{}|^");
    rfc.ReadToken(u"CASEMAPPING=strict-rfc1459");
    // The strict variant still folds the bracket but leaves the tilde alone.
    EXPECT_EQ(rfc.Fold(u"[~"), "{~");
}

TEST(MemberListTest, PrefixesAndCaseMappingFromTheServer)
{
    ServerSupport s;
    s.Read({"PREFIX=(qaohv)~&@%+"});
    MemberList list;
    list.SetSupport(s);
    list.AddNames(u"~owner %half +v &admin plain");
    // The groups follow the order of PREFIX, not of arrival: "&admin" comes ahead of "%half"
    // though it was named later.
    EXPECT_EQ(list.Shown(), (QStringList{"~owner", "&admin", "%half", "+v", "plain"}));
    EXPECT_TRUE(list.ApplyModes(u"+h", {"plain"}));
    // The new mark also moves the member: "plain" passes "+v" and lands behind "%half".
    EXPECT_EQ(list.Shown().at(3), "%plain");

    // Under rfc1459, [ and { are one letter; PREFIX= without a value means no marks at all.
    ServerSupport none;
    none.Read({"PREFIX="});
    MemberList other;
    other.SetSupport(none);
    // With no marks known, @ is part of the name, and "a[1]" is shown as it was sent although it
    // is found as "A{1}".
    other.AddNames(u"@odd a[1]");
    EXPECT_TRUE(other.Contains(u"A{1}"));
    EXPECT_EQ(other.Shown(), (QStringList{"@odd", "a[1]"}));
}

} // namespace
