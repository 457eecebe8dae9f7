// Who is in the channel: the names from 353 and what JOIN, PART, QUIT, KICK, NICK and MODE change.
#pragma once

#include "irc/ServerSupport.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>

class MemberList {
public:
    // A hostile server cannot make the list grow without end; a longer name is no one's.
    static constexpr qsizetype MaxMembers = 10000;
    static constexpr qsizetype MaxNickChars = 64;

    // The prefixes and the case mapping in force; they apply to what is read from now on.
    void SetSupport(const ServerSupport& support);

    // The names of one 353 line's trailing text: words split at spaces, empty ones skipped,
    // mode marks in front taken off ("@+bob"), a user and host behind "!" too. The first 353
    // after an end of names (366) starts the list afresh.
    void AddNames(QStringView names);
    void EndNames() { inNames_ = false; }

    // Each true when it changed the list.
    bool Join(QStringView nick);
    bool Remove(QStringView nick); // PART, QUIT, KICK
    bool Rename(QStringView from, QStringView to);
    // A channel MODE line's mode word and its parameters: the prefix modes among them.
    bool ApplyModes(QStringView modes, const QStringList& parameters);
    void Clear();

    bool Contains(QStringView nick) const;
    qsizetype Count() const { return members_.size(); }
    // The nicknames, operators first, then voiced, then the rest, each group in alphabetical order.
    QStringList Members() const;
    // The same with each member's highest mark in front ("@bob").
    QStringList Shown() const;
    // Changes with every change of the list, so that a view can tell it is stale.
    uint64_t Revision() const { return revision_; }

private:
    struct Member {
        QString nick;
        QString modes; // the prefix mode letters held, in the server's order
    };

    bool Insert(QStringView nick, QString modes);
    QList<const Member*> Sorted() const;
    int Rank(const Member& m) const;

    QHash<QString, Member> members_; // by folded nickname
    ServerSupport support_;
    bool inNames_ = false;
    uint64_t revision_ = 0;
};
