// The INI profile classes over the private-profile functions, with code page 932 at the boundary.
#include "settings/Profile.h"

#include "platform/CodePage932.h"
#include "platform/PrivateProfile.h"

namespace {

// Bytes without a character keep their place, so a value the program did not write comes back as it was.
QByteArray Ansi(const QString& text) { return CodePage932::FromUnicode(text, CodePage932::Unmapped::Keep); }

// The system's buffer ends at its first NUL.
QString FromAnsi(const QByteArray& bytes)
{
    const QString text = CodePage932::ToUnicode(bytes, CodePage932::Unmapped::Keep);
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.first(nul);
}

} // namespace

void cProfileSection::internalInitialize(const QString& ProfileName, const QString& sectionName)
{
    if (bound_)
        return;
    bound_ = true;
    profilePath_ = ProfileName;
    sectionName_ = sectionName;
}

QString cProfileSection::StringValue(const QString& keyName, const QString& defaultValue) const
{
    return FromAnsi(PrivateProfile::GetString(Ansi(sectionName_), Ansi(keyName), Ansi(defaultValue),
                                              StringBufferSize, profilePath_));
}

void cProfileSection::StringValue(const QString& keyName, const QString&, const QString& newValue)
{
    // Failures are not reported: a write that cannot be made is lost.
    PrivateProfile::WriteString(Ansi(sectionName_), Ansi(keyName), Ansi(newValue), profilePath_);
}

int cProfileSection::StringValues(const std::vector<std::pair<QString, QString>>& keysAndValues)
{
    std::vector<QByteArray> bytes;
    bytes.reserve(keysAndValues.size() * 2);
    for (const auto& [key, value] : keysAndValues) {
        bytes.push_back(Ansi(key));
        bytes.push_back(Ansi(value));
    }
    std::vector<PrivateProfile::Entry> entries;
    for (size_t i = 0; i < bytes.size(); i += 2)
        entries.push_back({bytes[i], bytes[i + 1]});
    return PrivateProfile::WriteStrings(Ansi(sectionName_), entries, profilePath_).error;
}

int32_t cProfileSection::LongValue(const QString& keyName, int32_t defaultValue) const
{
    return PrivateProfile::GetInt(Ansi(sectionName_), Ansi(keyName), defaultValue, profilePath_);
}

void cProfileSection::LongValue(const QString& keyName, int32_t, int32_t newValue)
{
    StringValue(keyName, QString(), QString::number(newValue));
}

cProfileSection cProfile::Section(const QString& Name) const
{
    if (profilePath_.isEmpty())
        throw ProfileError(ProfileError::EmptyPath);
    cProfileSection section;
    section.internalInitialize(profilePath_, Name);
    return section;
}

cProfile OpenProfile(const QString& path)
{
    cProfile profile;
    profile.Name(path);
    return profile;
}
