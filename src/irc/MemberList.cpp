// The member list.
#include "irc/MemberList.h"

#include <algorithm>
#include <utility>

// Holds the channel's members in a hash keyed by folded nickname, so spellings the server treats
// as equal meet in one entry. Names lines fill it through AddNames, and later events change single
// entries; each real change raises the revision. Order is not stored: Sorted works it out anew for
// Members and Shown. SetSupport does not refold keys already held, so it belongs before the names
// are read.
void MemberList::SetSupport(const ServerSupport& support)
{
    support_ = support;
}

void MemberList::Clear()
{
    if (!members_.isEmpty())
        ++revision_;
    members_.clear();
    inNames_ = false;
}

void MemberList::AddNames(QStringView names)
{
    if (!inNames_) {
        Clear();
        inNames_ = true;
    }
    for (QStringView word : names.split(u' ', Qt::SkipEmptyParts)) {
        QString modes;
        // Marks and modes pair up by index, so prefixModes must be at least as long as
        // prefixMarks. With marks "@+" and modes "ov", "@+bob" leaves "bob" holding "ov".
        while (!word.isEmpty() && support_.prefixMarks.contains(word.front())) {
            const QChar mode = support_.prefixModes[support_.prefixMarks.indexOf(word.front())];
            if (!modes.contains(mode))
                modes += mode;
            word = word.sliced(1);
        }
        // userhost-in-names: "bob!u@h"
        const qsizetype bang = word.indexOf(u'!');
        if (bang >= 0)
            word = word.first(bang);
        // A word that was nothing but marks is empty by now, and Insert turns it away.
        Insert(word, modes);
    }
}

// Adds a member or overwrites the one under the same folded key, spelling and modes both. False
// means refused or already identical, and the revision then stays put.
bool MemberList::Insert(QStringView nick, QString modes)
{
    if (nick.isEmpty() || nick.size() > MaxNickChars)
        return false;
    const QString key = support_.Fold(nick);
    auto it = members_.find(key);
    if (it == members_.end()) {
        // The limit stops new keys only; members already held can still be updated in a full list.
        if (members_.size() >= MaxMembers)
            return false;
        members_.insert(key, {nick.toString(), std::move(modes)});
        ++revision_;
        return true;
    }
    if (it->nick == nick && it->modes == modes)
        return false;
    it->nick = nick.toString();
    it->modes = std::move(modes);
    ++revision_;
    return true;
}

bool MemberList::Join(QStringView nick)
{
    // Without this check Insert would replace a present member's modes with none.
    if (Contains(nick))
        return false;
    return Insert(nick, QString());
}

bool MemberList::Remove(QStringView nick)
{
    if (members_.remove(support_.Fold(nick)) == 0)
        return false;
    ++revision_;
    return true;
}

bool MemberList::Rename(QStringView from, QStringView to)
{
    const auto it = members_.constFind(support_.Fold(from));
    if (it == members_.constEnd() || to.isEmpty() || to.size() > MaxNickChars)
        return false;
    // Copied out because the erase invalidates the iterator. The erase comes before the insert
    // because a change of letter case alone gives the same key, and erasing last would lose the
    // member.
    const QString modes = it->modes;
    members_.erase(it);
    // The new name may stand for someone the list already holds (a lost QUIT): one entry stays.
    members_.insert(support_.Fold(to), {to.toString(), modes});
    ++revision_;
    return true;
}

// Walks the letters with a cursor into the parameters, so even modes of no interest here must use
// up theirs. With "l" in setParameterModes and "o" a prefix mode, "+lo" with "50 bob" gives 50 to
// l and bob to o, while "-lo" with "bob" gives bob to o, since l takes nothing when removed.
bool MemberList::ApplyModes(QStringView modes, const QStringList& parameters)
{
    bool changed = false;
    bool adding = true;
    qsizetype next = 0;
    for (const QChar mode : modes) {
        if (mode == u'+' || mode == u'-') {
            adding = mode == u'+';
            continue;
        }
        const bool prefix = support_.prefixModes.contains(mode);
        const bool takesParameter = prefix || support_.listModes.contains(mode)
            || support_.alwaysParameterModes.contains(mode) || (adding && support_.setParameterModes.contains(mode));
        if (!takesParameter)
            continue;
        // Too few parameters end the walk; changes already made stand and are still reported.
        if (next >= parameters.size())
            break;
        const QString& parameter = parameters[next++];
        if (!prefix)
            continue;
        const auto it = members_.find(support_.Fold(parameter));
        if (it == members_.end())
            continue;
        QString held = it->modes;
        if (adding && !held.contains(mode))
            held += mode;
        else if (!adding)
            held.remove(mode);
        // In the server's order, so the highest stands first.
        std::sort(held.begin(), held.end(), [this](QChar a, QChar b) {
            return support_.prefixModes.indexOf(a) < support_.prefixModes.indexOf(b);
        });
        // Granting a mode already held, or taking one not held, leaves the text equal and the
        // revision alone.
        if (held != it->modes) {
            it->modes = held;
            ++revision_;
            changed = true;
        }
    }
    return changed;
}

bool MemberList::Contains(QStringView nick) const
{
    return members_.contains(support_.Fold(nick));
}

// Looks at the first letter only, so it relies on modes being kept highest first.
int MemberList::Rank(const Member& m) const
{
    // The highest prefix held; no prefix ranks last.
    const qsizetype at = m.modes.isEmpty() ? -1 : support_.prefixModes.indexOf(m.modes.front());
    return at < 0 ? int(support_.prefixModes.size()) : int(at);
}

// The pointers lead into the hash and hold only until the list next changes.
QList<const MemberList::Member*> MemberList::Sorted() const
{
    QList<const Member*> sorted;
    sorted.reserve(members_.size());
    for (const Member& m : members_)
        sorted.append(&m);
    std::sort(sorted.begin(), sorted.end(), [this](const Member* a, const Member* b) {
        const int ra = Rank(*a), rb = Rank(*b);
        if (ra != rb)
            return ra < rb;
        const int byName = a->nick.compare(b->nick, Qt::CaseInsensitive);
        // Names equal but for case are settled by exact comparison, so the hash's arbitrary order
        // never shows.
        return byName != 0 ? byName < 0 : a->nick < b->nick;
    });
    return sorted;
}

QStringList MemberList::Members() const
{
    QStringList names;
    for (const Member* m : Sorted())
        names.append(m->nick);
    return names;
}

QStringList MemberList::Shown() const
{
    QStringList shown;
    for (const Member* m : Sorted()) {
        const qsizetype rank = Rank(*m);
        // A member without a prefix ranks one past the last mode, which finds no mark when both
        // strings are equally long.
        shown.append(rank < support_.prefixMarks.size() ? support_.prefixMarks[rank] + m->nick : m->nick);
    }
    return shown;
}
