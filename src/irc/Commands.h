// The message box's commands: a typed line turned into what to send, or the line that says why not.
#pragma once

#include <QString>
#include <QStringList>

struct TypedCommand {
    enum class Kind {
        Say,     // text to the channel
        Action,  // "/me": an action in the channel
        Private, // "/msg", "/query": a message to target
        Notice,  // "/notice": a notice to target
        Raw,     // one ready line for the server; text is the line
        Help,    // the list of commands
        Info,    // nothing is sent; text is a system line
        Error,   // nothing is sent; text is the error line
    };
    Kind kind = Kind::Say;
    QString target;
    QString text;
    // The command word as typed, lower case ("nick" for "/NICK bob"); empty for text.
    QString command;
};

// A line that starts with "/" is a command, "//" sends the rest with one "/" as text, any
// other line is text for the channel.
TypedCommand ParseTypedLine(const QString& line);

// What "/help" shows, one entry a line.
QStringList CommandHelp();
