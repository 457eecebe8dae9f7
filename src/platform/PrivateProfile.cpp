// The private-profile stand-in: a line parser over the file's bytes and atomic rewrites.
#include "platform/PrivateProfile.h"

#include "platform/CodePage932.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace PrivateProfile {
namespace {

constexpr char LineEnd[] = "\r\n";

// Ends the last line of out if it is open; a CR already there becomes its CR LF.
void EndLastLine(QByteArray& out)
{
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += out.endsWith('\r') ? "\n" : LineEnd;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView Trimmed(QByteArrayView v)
{
    // Blanks are below every trail byte (0x40 and up), so trimming never cuts into a character.
    while (!v.isEmpty() && IsBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && IsBlank(v.back()))
        v.chop(1);
    return v;
}

// The text before the first NUL, as the system sees a C string.
QByteArrayView CString(QByteArrayView v)
{
    const qsizetype nul = v.indexOf('\0');
    return nul < 0 ? v : v.first(nul);
}

bool IsAscii(QByteArrayView v)
{
    return std::all_of(v.begin(), v.end(), [](char c) { return uint8_t(c) < 0x80; });
}

// Trail bytes run through ASCII letters, so names are compared as text, not as bytes; plain
// ASCII names, the usual ones, need no conversion for that.
bool SameName(QByteArrayView a, QByteArrayView b)
{
    using CodePage932::Unmapped;
    if (a == b)
        return true;
    if (IsAscii(a) && IsAscii(b))
        return a.compare(b, Qt::CaseInsensitive) == 0;
    return CodePage932::ToUnicode(a, Unmapped::Keep).compare(CodePage932::ToUnicode(b, Unmapped::Keep), Qt::CaseInsensitive) == 0;
}

enum class Kind { Other, Section, Key };

struct Line {
    qsizetype begin = 0;    // first byte of the line
    qsizetype eol = 0;      // end of its text (before CR LF)
    qsizetype next = 0;     // first byte of the next line
    Kind kind = Kind::Other;
    QByteArrayView name;    // section or key name, trimmed
    QByteArrayView value;   // key value, trimmed
    qsizetype valueAt = 0;  // for a key: the byte after its "="
};

// A "]" may be the trail byte of a double-byte character, so the header is scanned by character.
QByteArrayView SectionName(QByteArrayView afterBracket)
{
    qsizetype i = 0;
    while (i < afterBracket.size()) {
        const auto b = uint8_t(afterBracket[i]);
        if (CodePage932::IsLeadByte(b) && i + 1 < afterBracket.size()) {
            i += 2;
            continue;
        }
        if (b == ']')
            break;
        ++i;
    }
    return Trimmed(afterBracket.first(i));
}

std::vector<Line> Parse(QByteArrayView content)
{
    std::vector<Line> lines;
    lines.reserve(size_t(content.count('\n')) + 1);
    qsizetype pos = 0;
    while (pos < content.size()) {
        Line line;
        line.begin = pos;
        const qsizetype lf = content.indexOf('\n', pos);
        line.next = lf < 0 ? content.size() : lf + 1;
        line.eol = lf < 0 ? content.size() : lf;
        if (line.eol > pos && content[line.eol - 1] == '\r')
            --line.eol;
        const QByteArrayView text = content.sliced(pos, line.eol - pos);
        const QByteArrayView trimmed = Trimmed(text);
        if (trimmed.startsWith('[')) {
            line.kind = Kind::Section;
            line.name = SectionName(trimmed.sliced(1));
        } else if (!trimmed.startsWith(';')) {
            // "=" lies below every trail byte, so a plain search finds the real one.
            const qsizetype eq = text.indexOf('=');
            if (eq >= 0) {
                line.kind = Kind::Key;
                line.name = Trimmed(text.first(eq));
                line.value = Trimmed(text.sliced(eq + 1));
                line.valueAt = pos + eq + 1;
            }
        }
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

QByteArrayView Unquoted(QByteArrayView v)
{
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\''))
        return v.sliced(1, v.size() - 2);
    return v;
}

// Where the section's lines are: index of its header and one past its last line.
struct SectionSpan {
    size_t header = 0;
    size_t end = 0;
};

std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, QByteArrayView section)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != Kind::Section || !SameName(lines[i].name, section))
            continue;
        size_t end = i + 1;
        while (end < lines.size() && lines[end].kind != Kind::Section)
            ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

const Line* FindKey(const std::vector<Line>& lines, SectionSpan span, QByteArrayView key)
{
    for (size_t i = span.header + 1; i < span.end; ++i)
        if (lines[i].kind == Kind::Key && SameName(lines[i].name, key))
            return &lines[i];
    return nullptr;
}

// At most limit bytes, ending on a character boundary.
QByteArray CutToBytes(QByteArrayView v, qsizetype limit)
{
    qsizetype i = 0;
    while (i < v.size()) {
        const qsizetype step = CodePage932::IsLeadByte(uint8_t(v[i])) && i + 1 < v.size() ? 2 : 1;
        if (i + step > limit)
            break;
        i += step;
    }
    return v.first(i).toByteArray();
}

std::optional<QByteArray> ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The one temporary name a save uses: a save killed before its rename leaves this file, and the
// next save takes it over, so nothing is ever left for good and no file of another name is touched.
QString TemporaryPath(const QString& path) { return path + QStringLiteral(".saving"); }

bool WriteAll(int fd, const QByteArray& content)
{
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Opens and locks the temporary file. The lock keeps two copies' saves apart; a lock won on a file
// that a finished save has since renamed onto the INI is let go and taken again on the new name.
int OpenTemporary(const QByteArray& temporary)
{
    for (int tries = 0; tries < 100; ++tries) {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0)
            return -1;
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::stat(temporary.constData(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            return fd;
        ::close(fd);
        ::usleep(10000);
    }
    errno = EBUSY;
    return -1;
}

int WriteInPlace(const QByteArray& native, const QByteArray& content)
{
    const int fd = ::open(native.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = WriteAll(fd, content) ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// 0, or the errno that kept content out of the file.
int Commit(const QString& path, const QByteArray& content, std::optional<unsigned> mode = std::nullopt)
{
    const QByteArray native = QFile::encodeName(path);
    const QByteArray temporary = QFile::encodeName(TemporaryPath(path));
    const bool exists = ::faccessat(AT_FDCWD, native.constData(), F_OK, 0) == 0;
    // A file the user may not write stays as it is, though the folder would let a rename replace it.
    if (exists && ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0)
        return EACCES;
    const int fd = OpenTemporary(temporary);
    if (fd < 0) {
        const int error = errno;
        // A folder that takes no new file (a program folder owned by root) with a file in it that
        // the user may write: rewrite the file in place. Not atomic, but the save is not lost.
        if (exists && (error == EACCES || error == EROFS || error == EPERM))
            return WriteInPlace(native, content);
        return error;
    }
    struct stat old {};
    const bool replacing = ::stat(native.constData(), &old) == 0;
    int error = 0;
    if ((mode && ::fchmod(fd, *mode) != 0) || ::ftruncate(fd, 0) != 0 || !WriteAll(fd, content) ||
        (replacing && !mode && ::fchmod(fd, old.st_mode & 07777) != 0) || ::fdatasync(fd) != 0 ||
        ::rename(temporary.constData(), native.constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary.constData());
    ::close(fd);
    return error;
}

// The file a path names once its symbolic links are followed: a save replaces what a link points
// at and the link stays. Nothing for a loop of links.
std::optional<QString> LinkTarget(const QString& path)
{
    constexpr int MaxLinks = 40; // as the kernel's own limit on a path
    QString current = path;
    for (int links = 0; links < MaxLinks; ++links) {
        const QString target = QFileInfo(current).symLinkTarget();
        if (target.isEmpty())
            return current;
        current = target;
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> FindValue(QByteArrayView content, QByteArrayView section, QByteArrayView key)
{
    const std::vector<Line> lines = Parse(content);
    const auto span = FindSection(lines, section);
    if (!span)
        return std::nullopt;
    const Line* line = FindKey(lines, *span, key);
    if (!line)
        return std::nullopt;
    return Unquoted(line->value).toByteArray();
}

QByteArray WithValue(QByteArrayView content, QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    // CR and LF lie below every trail byte, so the first one found is a real line break.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' || value[i] == '\n') {
            value = value.first(i);
            break;
        }
    }

    const std::vector<Line> lines = Parse(content);
    QByteArray out;
    out.reserve(content.size() + section.size() + key.size() + value.size() + 8);
    const auto span = FindSection(lines, section);
    if (!span) {
        out += content;
        EndLastLine(out);
        out += '[' + section.toByteArray() + ']' + LineEnd + key.toByteArray() + '=' + value.toByteArray() + LineEnd;
        return out;
    }
    if (const Line* line = FindKey(lines, *span, key)) {
        // Keep the key as the file spells it, with its spacing up to the "=".
        out += content.first(line->valueAt);
        out += value;
        out += LineEnd;
        out += content.sliced(line->next);
        return out;
    }
    // Append after the section's last non-blank line, so blank lines before the next header stay there.
    size_t last = span->header;
    for (size_t i = span->header + 1; i < span->end; ++i)
        if (!Trimmed(content.sliced(lines[i].begin, lines[i].eol - lines[i].begin)).isEmpty())
            last = i;
    const qsizetype at = lines[last].next;
    out += content.first(at);
    EndLastLine(out);
    out += key.toByteArray() + '=' + value.toByteArray() + LineEnd;
    out += content.sliced(at);
    return out;
}

QByteArray GetString(QByteArrayView section, QByteArrayView key, QByteArrayView defaultValue,
                     int bufferSize, const QString& path)
{
    if (bufferSize <= 0)
        return {};
    std::optional<QByteArray> value;
    if (const auto content = ReadFile(path))
        value = FindValue(*content, CString(section), CString(key));
    return CutToBytes(value ? QByteArrayView(*value) : CString(defaultValue), bufferSize - 1);
}

int GetInt(QByteArrayView section, QByteArrayView key, int defaultValue, const QString& path)
{
    const auto content = ReadFile(path);
    if (!content)
        return defaultValue;
    const auto value = FindValue(*content, CString(section), CString(key));
    if (!value || value->isEmpty())
        return defaultValue;
    qsizetype i = 0;
    bool negative = false;
    if (value->at(0) == '-' || value->at(0) == '+') {
        negative = value->at(0) == '-';
        ++i;
    }
    // Wraps on overflow, as 32-bit arithmetic does; no input can make it fail.
    uint32_t n = 0;
    for (; i < value->size() && value->at(i) >= '0' && value->at(i) <= '9'; ++i)
        n = n * 10u + uint32_t(value->at(i) - '0');
    return int(negative ? 0u - n : n);
}

WriteResult WriteString(QByteArrayView section, QByteArrayView key, QByteArrayView value, const QString& path)
{
    const Entry entry{key, value};
    return WriteStrings(section, std::span(&entry, 1), path);
}

WriteResult WriteStrings(QByteArrayView section, std::span<const Entry> entries, const QString& path)
{
    const std::optional<QString> target = LinkTarget(path);
    if (!target)
        return {ELOOP};
    QByteArray content;
    if (QFile::exists(*target)) {
        // A file that is there but cannot be read must not be replaced by one holding only these keys.
        const auto old = ReadFile(*target);
        if (!old)
            return {QFileInfo(*target).isReadable() ? EIO : EACCES};
        content = *old;
    }
    for (const Entry& entry : entries)
        content = WithValue(content, CString(section), CString(entry.key), CString(entry.value));
    return {Commit(*target, content)};
}

int ReplaceContent(const QString& path, const QByteArray& content, unsigned mode)
{
    return Commit(path, content, mode);
}

} // namespace PrivateProfile
