// The built-in channel list: joined after the welcome, the filter of shown messages, the target of typed lines.
#pragma once

#include <QString>

inline const QString ChannelList = QStringLiteral("#Ostrova");
