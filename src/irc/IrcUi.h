// What the IRC client needs of the window around it.
#pragma once

#include "base/LogKind.h"

#include <QString>

// The program's name as the window's caption shows it; the member count follows in parentheses.
inline const QString ProgramCaption = QStringLiteral("Quivera 雑談プラグイン");

class IrcUi {
public:
    virtual ~IrcUi() = default;
    virtual void AddLog(const QString& nick, const QString& text, LogKind kind) = 0;
    virtual void SetStatus(const QString& text) = 0;         // the text after "[状態]"
    virtual void SetCaption(const QString& caption) = 0;     // the main window's caption
    virtual bool WindowVisible() const = 0;
    virtual void TrayModify(int iconIndex, const QString& text) = 0;
    virtual void AddDebugLine(const QString& line) = 0;      // lDebug: keeps the newest 20
    // A line from someone else was logged as a channel message: the window may tell the desktop.
    virtual void ChannelMessage(const QString& nick, const QString& text) = 0;
};
