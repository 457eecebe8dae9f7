// INI files as the system's private-profile functions keep them: code page 932 bytes, CR LF lines.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <span>

// Section and key names match without regard to letter case; values are read trimmed of blanks
// (and of one pair of enclosing quotes). Text arguments end at their first NUL, as C strings do.
namespace PrivateProfile {

// The value of key in section, or nothing when the section or the key is missing.
std::optional<QByteArray> FindValue(QByteArrayView content, QByteArrayView section, QByteArrayView key);

// content with key in section set to value: in place when the key exists, else appended to its
// section, else in a new section at the end. Every other line is kept byte for byte.
QByteArray WithValue(QByteArrayView content, QByteArrayView section, QByteArrayView key, QByteArrayView value);

// The stored value, or defaultValue when the file, the section or the key is missing, cut to at
// most bufferSize - 1 bytes without splitting a double-byte character.
QByteArray GetString(QByteArrayView section, QByteArrayView key, QByteArrayView defaultValue,
                     int bufferSize, const QString& path);

// The integer at the start of the stored value (optional sign, decimal digits; 0 when there are
// none), or defaultValue when the key is missing or empty.
int GetInt(QByteArrayView section, QByteArrayView key, int defaultValue, const QString& path);

// What a write came to: error is 0 when the file holds the new content, else the errno that
// stopped it (the file then keeps its old content).
struct WriteResult {
    int error = 0;
    explicit operator bool() const { return error == 0; }
};

// Creates the file, the section and the key as needed. The new content goes to "<path>.saving"
// in the same folder, which is renamed over the old one, so a crash never leaves half a file; the
// next write takes over what a killed one left there. Where the folder takes no new file but the
// file itself is writable, the file is rewritten in place instead. A path that is a symbolic link
// stays one: the write goes to the file it points at, with the temporary file beside that.
// A CR or LF in value ends it there: the file has no way to hold a line break in a value.
WriteResult WriteString(QByteArrayView section, QByteArrayView key, QByteArrayView value, const QString& path);

struct Entry {
    QByteArrayView key;
    QByteArrayView value;
};
// The keys of one section set in order, as that many WriteString calls would set them, in one
// rewrite of the file: a crash leaves the old content or the new one, never a mix.
WriteResult WriteStrings(QByteArrayView section, std::span<const Entry> entries, const QString& path);

// A whole file's content replaced the way the writes above replace an INI's, with the file given mode
// (for a file that is no one else's business, 0600); 0 or the errno.
int ReplaceContent(const QString& path, const QByteArray& content, unsigned mode);

} // namespace PrivateProfile
