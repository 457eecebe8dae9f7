// What the presenter needs of the window around it.
#pragma once

#include "base/LogKind.h"

#include <QString>

class ChatWindow {
public:
    virtual ~ChatWindow() = default;
    virtual void AddLog(const QString& nick, const QString& text, LogKind kind) = 0;
    virtual void SetStatus(const QString& text) = 0;     // the text after "[状態]"
    virtual void SetCaption(const QString& caption) = 0; // the main window's caption
    // Shown and not minimised: what is logged is in front of the user.
    virtual bool WindowVisible() const = 0;
    virtual void TrayModify(int iconIndex, const QString& text) = 0;
    virtual void AddDebugLine(const QString& line) = 0; // lDebug: keeps the newest 20
    // The window manager's hint that the window wants a look, for a shown window not in front.
    virtual void RequestAttention() {}
    // The user's /nick was taken by the server: it becomes the stored nickname.
    virtual void StoreNick(const QString& nick) = 0;
};
