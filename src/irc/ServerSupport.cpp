// Reading the server's 005 tokens.
#include "irc/ServerSupport.h"

namespace {

constexpr int MaxNickLengthSaid = 512; // a longer one means nothing on a 512-byte line

// A PREFIX value: "(modes)marks" of equal length, or "" (no prefixes at all).
bool ReadPrefix(QStringView value, ServerSupport& support)
{
    if (value.isEmpty()) {
        support.prefixModes.clear();
        support.prefixMarks.clear();
        return true;
    }
    // For "(ov)@+" close is 3, giving modes "ov" and marks "@+"; the mode and its mark share an
    // index, hence the equal lengths.
    const qsizetype close = value.indexOf(u')');
    if (!value.startsWith(u'(') || close < 0)
        return false;
    const QStringView modes = value.sliced(1, close - 1);
    const QStringView marks = value.sliced(close + 1);
    if (modes.size() != marks.size())
        return false;
    // A letter or digit as a mark could not be told from the start of a nickname.
    for (const QChar c : marks)
        if (c.isLetterOrNumber() || c.isSpace() || c == u',')
            return false;
    // Both fields are set only after every check has passed, so a bad value leaves the old pair
    // whole.
    support.prefixModes = modes.toString();
    support.prefixMarks = marks.toString();
    return true;
}

} // namespace

void ServerSupport::Read(const QStringList& tokens)
{
    for (const QString& token : tokens)
        ReadToken(token);
}

void ServerSupport::ReadToken(QStringView token)
{
    // A token without "=" gets an empty value: a bare PREFIX therefore clears both prefix fields,
    // while a bare NICKLEN fails the number conversion and changes nothing.
    const qsizetype equals = token.indexOf(u'=');
    const QStringView name = equals < 0 ? token : token.first(equals);
    const QStringView value = equals < 0 ? QStringView() : token.sliced(equals + 1);
    if (name == u"NICKLEN") {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (ok && n > 0 && n <= MaxNickLengthSaid)
            nickLength = n;
    } else if (name == u"PREFIX") {
        ReadPrefix(value, *this);
    } else if (name == u"CHANMODES") {
        const QList<QStringView> kinds = value.split(u',');
        // "b,k,l,imnt" fills the three fields with "b", "k" and "l"; the fourth kind takes no
        // parameter and is not kept. Fewer than three kinds change nothing.
        if (kinds.size() >= 3) {
            listModes = kinds[0].toString();
            alwaysParameterModes = kinds[1].toString();
            setParameterModes = kinds[2].toString();
        }
    } else if (name == u"CASEMAPPING") {
        if (value == u"ascii")
            caseMapping = CaseMapping::Ascii;
        else if (value == u"rfc1459")
            caseMapping = CaseMapping::Rfc1459;
        else if (value == u"strict-rfc1459")
            caseMapping = CaseMapping::StrictRfc1459;
    }
}

// Depends on caseMapping at the time of the call, so names folded before and after a CASEMAPPING
// change may not compare equal. "Nick[~]" gives "nick{^}" under Rfc1459, "nick{~}" under
// StrictRfc1459 and "nick[~]" under Ascii. Letters outside ASCII stay as they are.
QString ServerSupport::Fold(QStringView nick) const
{
    QString folded = nick.toString();
    for (QChar& c : folded) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            c = QChar(char16_t(u + 32));
        else if (caseMapping != CaseMapping::Ascii && (u == u'[' || u == u']' || u == u'\\'))
            c = QChar(char16_t(u + 32)); // { } |
        else if (caseMapping == CaseMapping::Rfc1459 && u == u'~')
            c = QChar(u'^');
    }
    return folded;
}
