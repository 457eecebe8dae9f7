// What a chat line holds beyond its characters: IRC formatting codes, web addresses, the user's nickname.
#pragma once

#include "platform/LineMarks.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace Markup {

constexpr char16_t Bold = 0x02;
constexpr char16_t Colour = 0x03;
constexpr char16_t Reset = 0x0F;
constexpr char16_t Reverse = 0x16;
constexpr char16_t Italic = 0x1D;
constexpr char16_t Underline = 0x1F;

constexpr int NoColour = -1;
constexpr int StandardColours = 16;

// The 0xRRGGBB of one of the 16 standard colours; LineMark::NoColour for any other number.
uint32_t ColourRgb(int index);

struct Style {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool reverse = false;
    int foreground = NoColour; // 0 to 15
    int background = NoColour;

    bool operator==(const Style&) const = default;
};

// A stretch of text in one style.
struct Span {
    qsizetype start = 0;
    qsizetype length = 0;
    Style style;

    bool operator==(const Span&) const = default;
};

// A text with its formatting codes taken out: the text as drawn, where each of its characters
// stands in the original, and the styles over it (plain stretches included).
struct Formatted {
    QString text;
    std::vector<qsizetype> origin;
    std::vector<Span> spans;
};

Formatted ParseFormatting(QStringView text);
// The text as drawn, for places that cannot show styles.
QString StripFormatting(QStringView text);

struct Range {
    qsizetype start = 0;
    qsizetype length = 0;

    bool operator==(const Range&) const = default;
};

// The http:// and https:// addresses, without the punctuation that ends a sentence or a
// bracket around them.
std::vector<Range> FindLinks(QStringView text);
// Where nick stands as a word, letter case ignored.
std::vector<Range> FindNick(QStringView text, QStringView nick);
// A line that names the user: its text as drawn holds the nickname as a word.
bool MentionsNick(QStringView text, QStringView nick);

// Which dressings are on; each can be switched off on its own.
struct Switches {
    bool links = true;
    bool formatting = true;
    bool mentions = true;

    bool Any() const { return links || formatting || mentions; }
};

// The marks of one log line. lead is what the line shows before its text (time and sender field),
// which is never searched; ownNick is empty for lines that cannot be mentions.
LineMarks MarkLine(QStringView lead, QStringView text, QStringView ownNick, const Switches& switches);

} // namespace Markup
