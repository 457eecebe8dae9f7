// Converts the same 10 MB of mixed chat lines one line at a time with our converters, and
// whole with the nkf and iconv commands, and prints MB/s for each.
#include "jisconv/JisConv.h"
#include "platform/CodePage932.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QTemporaryFile>
#include <cstdio>
#include <iconv.h>
#include <random>

namespace {

constexpr qsizetype TargetBytes = 10 * 1000 * 1000;
constexpr int Rounds = 3;  // the best of them counts
constexpr double Mega = 1e6;

// Chat lines as they come: a prefix, PRIVMSG, then Japanese prose with some ASCII and kana.
QList<QString> MakeTexts()
{
    // The mix decides what the converters meet: full-width kana and kanji, half-width katakana,
    // plain ASCII, and ① (NEC row 13) and 髙 (IBM kanji), which take more than the basic JIS X 0208
    // table.
    const QString words[] = {u"今日は"_qs, u"いい天気ですね"_qs, u"こんにちは"_qs, u"ありがとう"_qs, u"ｶﾀｶﾅ"_qs,
                             u"テスト"_qs, u"了解です"_qs, u"①"_qs, u"～"_qs, u"髙橋"_qs, u"lol"_qs, u"ok"_qs,
                             u"http://example.jp/"_qs, u"！"_qs, u"。"_qs, u"、"_qs, u"ﾊﾞｲﾄ"_qs, u"漢字変換"_qs};
    const QString nicks[] = {u"taro"_qs, u"hanako"_qs, u"suzuki_k"_qs, u"guest42"_qs};
    // The seed is fixed and the standard defines the sequence of mt19937, so each run converts the
    // same texts and its figures can be set beside an earlier run's.
    std::mt19937 random(7);
    QList<QString> texts;
    qsizetype bytes = 0;
    while (bytes < TargetBytes) {
        QString line = u":"_qs + nicks[random() % 4] + u"!~u@host.example.net PRIVMSG #Ostrova :"_qs;
        // Gives 3 to 14 words per line; a remainder of 0 makes 3 and a remainder of 11 makes 14.
        const int n = 3 + int(random() % 12);
        for (int i = 0; i < n; ++i) {
            line += words[random() % std::size(words)];
            if (random() % 3 == 0)
                line += u' ';
        }
        // Size is counted in encoded bytes, plus one for the newline that main puts after each
        // line, so the total matches jisFile. The line that crosses the target is kept, which
        // makes the file slightly larger than 10 MB.
        QByteArray jis;
        UnicodeToJis(line, jis);
        bytes += jis.size() + 1;
        texts.append(line);
    }
    return texts;
}

// Runs the work Rounds times and keeps the fastest, which is least disturbed by other load. The
// caller names the byte count, and every caller passes the ISO-2022-JP size, so encoders and
// decoders are rated against the same figure.
template <class F>
double BestMBps(qsizetype bytes, F&& run)
{
    double best = 0;
    for (int r = 0; r < Rounds; ++r) {
        QElapsedTimer t;
        t.start();
        run();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        best = std::max(best, double(bytes) / Mega / seconds);
    }
    return best;
}

// Times a whole process, its start included, reading from a file and writing to the null device. A
// command that cannot start, or is not done in ten minutes, makes the result 0.
double CommandMBps(qsizetype bytes, const QString& input, const QString& program, const QStringList& args)
{
    bool ok = true;
    const double mbps = BestMBps(bytes, [&] {
        QProcess p;
        p.setStandardInputFile(input);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program, args);
        ok = ok && p.waitForFinished(600000);
    });
    return ok ? mbps : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QList<QString> texts = MakeTexts();
    QList<QByteArray> lines;
    QByteArray jisFile, sjisFile;
    for (const QString& text : texts) {
        QByteArray jis;
        UnicodeToJis(text, jis);
        lines.append(jis);
        // The newline keeps the lines apart for the commands; the per-line loops get the same
        // lines without it.
        jisFile += jis + '\n';
        sjisFile += CodePage932::FromUnicode(text) + '\n';
    }
    const qsizetype bytes = jisFile.size();
    std::printf("%lld lines, %.1f MB of ISO-2022-JP\n", qlonglong(lines.size()), double(bytes) / Mega);

    qsizetype sink = 0;
    const double decode = BestMBps(bytes, [&] {
        for (const QByteArray& line : lines)
            sink += JisToUnicode(line).size();
    });
    const double encode = BestMBps(bytes, [&] {
        QByteArray out;
        for (const QString& text : texts) {
            UnicodeToJis(text, out);
            sink += out.size();
        }
    });

    // iconv(3) in this process, one line at a time, opened once: the fair per-line rival.
    iconv_t cd = iconv_open("UTF-8", "ISO-2022-JP");
    const double iconvLines = BestMBps(bytes, [&] {
        // Must hold any converted line, since the loop below takes every failure for an unreadable
        // byte. MakeTexts stays under 400 bytes in UTF-8: a prefix of at most 48, then up to 14
        // words of at most 21 bytes and a space.
        char out[8192];
        for (const QByteArray& line : lines) {
            // Null buffers put the descriptor back in its initial shift state, so no line starts
            // in the state the last one left.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char* in = const_cast<char*>(line.constData());
            size_t inLeft = size_t(line.size());
            char* o = out;
            size_t outLeft = sizeof out;
            while (inLeft > 0 && iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
                ++in;  // glibc refuses NEC row 13, IBM kanji and ESC ( I: skip a byte, as -c would
                --inLeft;
            }
            sink += qsizetype(sizeof out - outLeft);
        }
    });
    iconv_close(cd);

    QTemporaryFile jisTemp, sjisTemp;
    if (!jisTemp.open() || !sjisTemp.open() || jisTemp.write(jisFile) != bytes
        || sjisTemp.write(sjisFile) != sjisFile.size()) {
        std::fprintf(stderr, "bench_jisconv: cannot write the temporary files\n");
        return 1;
    }
    // The commands open the files by name, so buffered bytes must reach them first.
    jisTemp.flush();
    sjisTemp.flush();
    const double nkfDecode = CommandMBps(bytes, jisTemp.fileName(), "nkf", {"-Js", "-m0"});
    // The x keeps half-width katakana as they are; nkf would otherwise widen them.
    const double nkfEncode = CommandMBps(bytes, sjisTemp.fileName(), "nkf", {"-Sjx", "-m0"});
    const double iconvCommand = CommandMBps(bytes, jisTemp.fileName(), "iconv", {"-c", "-f", "ISO-2022-JP", "-t", "UTF-8"});

    std::printf("JisToUnicode, per line            %8.1f MB/s\n", decode);
    std::printf("UnicodeToJis, per line            %8.1f MB/s\n", encode);
    std::printf("nkf -Js -m0 (command, whole file)  %8.1f MB/s\n", nkfDecode);
    std::printf("nkf -Sjx -m0 (command, whole file) %8.1f MB/s\n", nkfEncode);
    std::printf("iconv -f ISO-2022-JP (command)     %8.1f MB/s\n", iconvCommand);
    std::printf("iconv(3) ISO-2022-JP, per line     %8.1f MB/s\n", iconvLines);
    std::printf("decode vs nkf %.1fx, vs iconv command %.1fx, vs iconv(3) %.1fx\n", decode / nkfDecode,
                decode / iconvCommand, decode / iconvLines);
    std::printf("encode vs nkf %.1fx\n", encode / nkfEncode);
    return sink == 0;  // keeps the loops from being optimised away
}
