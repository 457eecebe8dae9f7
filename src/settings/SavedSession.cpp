// The session file: JSON, written whole through a temporary file and a rename.
#include "settings/SavedSession.h"

#include "platform/PrivateProfile.h"
#include "settings/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Turns a session into compact JSON and back, and carries it to and from disk. Saving goes from
// WriteSession through ToJson to one whole-file replacement; loading goes from ReadSession through
// FromJson, which puts each line through AddLine, so the limits on line count and text length hold
// for loaded data too. Damage to the document or another version number discards the whole
// session, while a bad line drops only itself.
constexpr int FormatVersion = 1;
constexpr unsigned PrivateFileMode = 0600;

} // namespace

void SavedSession::AddLine(SavedLine line)
{
    if (line.text.size() > MaxTextChars)
        line.text.truncate(MaxTextChars);
    lines_.push_back(std::move(line));
    while (qsizetype(lines_.size()) > MaxLines)
        lines_.pop_front();
}

QByteArray SavedSession::ToJson() const
{
    QJsonArray lines;
    for (const SavedLine& line : lines_)
        lines.append(QJsonObject{{QStringLiteral("time"), line.time.toString(Qt::ISODateWithMs)},
                                 {QStringLiteral("nick"), line.nick},
                                 {QStringLiteral("kind"), int(line.kind)},
                                 {QStringLiteral("text"), line.text}});
    // The geometry is binary and a JSON string holds text, hence the base64.
    const QJsonObject root{{QStringLiteral("version"), FormatVersion},
                           {QStringLiteral("geometry"), QString::fromLatin1(geometry.toBase64())},
                           {QStringLiteral("lines"), lines}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<SavedSession> SavedSession::FromJson(QByteArrayView json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // A missing or non-numeric version reads as 0, so it is refused like a wrong one.
    if (root.value(QStringLiteral("version")).toInt() != FormatVersion)
        return std::nullopt;
    SavedSession session;
    session.geometry = QByteArray::fromBase64(root.value(QStringLiteral("geometry")).toString().toLatin1());
    for (const QJsonValue& value : root.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject o = value.toObject();
        const QJsonValue nick = o.value(QStringLiteral("nick")), text = o.value(QStringLiteral("text"));
        // The default of -1 makes a missing, textual or fractional kind fail the range test below.
        const int kind = o.value(QStringLiteral("kind")).toInt(-1);
        const QDateTime time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        // LogKindRefresh is an order to rebuild the log, not a kind of line. An array element that
        // is no object has become an empty one, so it fails here on its nick.
        if (!nick.isString() || !text.isString() || kind < 0 || kind > 0xFF || kind == LogKindRefresh || !time.isValid())
            continue;
        session.AddLine({nick.toString(), LogKind(kind), text.toString(), time});
    }
    return session;
}

QString StateHome()
{
    return XdgBaseDirectory("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

QString SessionPath(const QString& stateHome)
{
    return stateHome + QStringLiteral("/parlavo/session.json");
}

std::optional<SavedSession> ReadSession(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > SavedSession::MaxFileBytes)
        return std::nullopt;
    // The read has its own bound because the file can grow after its size was tested.
    return SavedSession::FromJson(file.read(SavedSession::MaxFileBytes + 1));
}

int WriteSession(const QString& path, const SavedSession& session)
{
    MakePrivateFolder(QFileInfo(path).path());
    return PrivateProfile::ReplaceContent(path, session.ToJson(), PrivateFileMode);
}
