// CTCP framing that sending and receiving share: the mark, and actions ("/me waves").
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

constexpr QChar CtcpMark(0x01);
// A typed line that starts with this is sent as an action.
inline const QString ActionCommand = QStringLiteral("/me ");

// U+0001 "ACTION " text U+0001, as the wire carries an action.
QString CtcpAction(QStringView text);
// The text of a received CTCP ACTION (the request word in any letter case, the closing U+0001
// optional, the line's final U+0000 left out), or nothing when the message is no action.
std::optional<QStringView> ActionText(QStringView message);
