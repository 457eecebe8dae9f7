// How the view dresses one line of the log beyond what its RTF says: links, IRC formatting, mentions.
#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <vector>

// A stretch of a piece's text as the RTF reader reads it back: paragraph index within the piece
// and characters within that paragraph. Stretches never overlap and come in order.
struct LineMark {
    static constexpr uint32_t NoColour = 0xFFFFFFFFu;

    int paragraph = 0;
    qsizetype start = 0;
    qsizetype length = 0;
    bool hidden = false; // a formatting code: not drawn
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool reverse = false;      // foreground and background swapped
    bool mention = false;      // the line names the user
    uint32_t foreground = NoColour; // 0xRRGGBB; none: the line's colour
    uint32_t background = NoColour;
    QString link; // an address to open on a click

    bool operator==(const LineMark&) const = default;
};

using LineMarks = std::vector<LineMark>;
