// jisconv --decode | --encode: converts standard input line by line, as the chat program does.
#include "jisconv/JisConv.h"

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitIo = 1;
constexpr char Usage[] =
    "usage: jisconv --decode | --encode\n"
    "  --decode  ISO-2022-JP lines on standard input to UTF-8 (lines of one byte decode to nothing)\n"
    "  --encode  UTF-8 lines on standard input to ISO-2022-JP\n";

// fread returns 0 both at the end of input and on an error; ferror tells the two apart. Bytes read
// before an error stay in data.
bool readAll(std::FILE* in, QByteArray& data)
{
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        data.append(chunk, qsizetype(n));
    return !std::ferror(in);
}

// Appends to result and never clears it, so the caller can gather all lines in one buffer. The
// line comes without its line feed, which main puts back.
void convertLine(bool decode, QByteArrayView line, QByteArray& result)
{
    if (decode) {
        QString text = JisToUnicode(line);
        if (!text.isEmpty())
            text.chop(1);  // the line terminator the program keeps on every decoded line
        result.append(text.toUtf8());
        return;
    }
    // A fresh buffer for each line keeps UnicodeToJis away from the lines already in result.
    QByteArray bytes;
    UnicodeToJis(QString::fromUtf8(line), bytes);
    result.append(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(Usage, stdout);
        return 0;
    }
    const bool decode = argc == 2 && std::strcmp(argv[1], "--decode") == 0;
    const bool encode = argc == 2 && std::strcmp(argv[1], "--encode") == 0;
    if (!decode && !encode) {
        std::fprintf(stderr, "jisconv: %s; usage: jisconv --decode | --encode\n",
                     argc < 2 ? "no option given" : argc > 2 ? "exactly one option expected" : "unknown option");
        return ExitUsage;
    }

    QByteArray input;
    if (!readAll(stdin, input)) {
        std::fprintf(stderr, "jisconv: cannot read standard input: %s\n", std::strerror(errno));
        return ExitIo;
    }

    QByteArray output;
    output.reserve(input.size() * 2);
    qsizetype start = 0;
    // For input of a, line feed, b, the first round ends with start at 2; the second finds no line
    // feed, takes b up to the end and adds none. A final line feed thus produces no extra empty
    // line, and empty input gives empty output.
    while (start < input.size()) {
        qsizetype stop = input.indexOf('\n', start);
        const bool lineFeed = stop >= 0;
        if (!lineFeed)
            stop = input.size();
        convertLine(decode, QByteArrayView(input).sliced(start, stop - start), output);
        if (lineFeed)
            output.append('\n');
        start = stop + 1;
    }

    // fwrite may only fill the stdio buffer, so a full disk can first show up at fflush; both must
    // succeed before 0 is returned.
    if (std::fwrite(output.constData(), 1, size_t(output.size()), stdout) != size_t(output.size())
        || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "jisconv: cannot write standard output: %s\n", std::strerror(errno));
        return ExitIo;
    }
    return 0;
}
