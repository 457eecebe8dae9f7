// Fuzzes the marks of a log line: any line gives marks in order, inside the text as the view reads it back.
#include "FuzzCheck.h"
#include "platform/RtfReader.h"
#include "view/ChatLog.h"
#include "view/LineMarkup.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the switches, the second the nickname's length; the rest is UTF-8 text.
    const Markup::Switches switches{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const QString nick = all.left(data[1] % 12);
    const QString text = all.mid(nick.size());
    const QString lead = QStringLiteral("09:05:03|") + nick.left(9).leftJustified(9, u' ') + u'|';

    const Markup::Formatted f = Markup::ParseFormatting(text);
    Check(f.origin.size() == size_t(f.text.size()));
    qsizetype covered = 0;
    for (const Markup::Span& span : f.spans) {
        Check(span.start == covered && span.length > 0);
        covered += span.length;
    }
    Check(covered == f.text.size());
    for (const Markup::Range& r : Markup::FindLinks(f.text))
        Check(r.start >= 0 && r.length > 0 && r.start + r.length <= f.text.size());

    const LineMarks marks = Markup::MarkLine(lead, text, nick, switches);
    const Rtf::Document read = Rtf::Read(QStringLiteral("{\\rtf1 ") + RtfEscape(lead) + RtfEscape(text) + u'}');
    int paragraph = 0;
    qsizetype end = 0;
    for (const LineMark& m : marks) {
        Check(m.length > 0 && m.paragraph >= paragraph && m.paragraph < int(read.paragraphs.size()));
        if (m.paragraph > paragraph)
            end = 0;
        paragraph = m.paragraph;
        Check(m.start >= end && m.start + m.length <= read.paragraphs[size_t(m.paragraph)].Text().size());
        end = m.start + m.length;
    }
    return 0;
}
