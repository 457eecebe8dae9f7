// The message box's commands: a typed line turned into what to send, or what is wrong with it.
#pragma once

#include "irc/IrcEvents.h"

#include <QString>
#include <QStringList>

struct TypedCommand {
    enum class Kind {
        Say,     // text to the channel
        Action,  // "/me": an action in the channel
        Private, // "/msg", "/query": a message to target
        Notice,  // "/notice": a notice to target
        Raw,     // one ready line for the server; text is the line, target the name of /nick or /whois
        Help,    // the list of commands
        Query,   // "/query" without a text: nothing to send to target
        Refused, // nothing is sent; problem and word say why
    };
    using Problem = IrcEvent::CommandRefused::Problem;

    Kind kind = Kind::Say;
    QString target;
    QString text;
    // The command word as typed, lower case ("nick" for "/NICK bob"); empty for text.
    QString command;
    Problem problem = Problem::Unknown;
    QString word; // the argument at fault, or the unknown command as typed
};

// A line that starts with "/" is a command, "//" sends the rest with one "/" as text, any
// other line is text for the channel.
TypedCommand ParseTypedLine(const QString& line);

// The command words, in the order the help lists them.
QStringList CommandWords();
