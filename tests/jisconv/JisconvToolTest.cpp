// The jisconv command: line by line both ways, and a clear failure on bad use.
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Runs the built jisconv program as a child process and checks its exit code, output and error
// text. Each test hands arguments and input to one helper, which returns everything the process
// produced. A process that did not start, finish in time or exit normally shows up as exit code
// -1.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun Jisconv(const QStringList& args, const QByteArray& input, const QString& inputFile = {})
{
    QProcess p;
    if (!inputFile.isEmpty())
        p.setStandardInputFile(inputFile);
    p.start(QStringLiteral(PARLAVO_BUILD_DIR "/jisconv"), args);
    if (!p.waitForStarted())
        return {};
    if (inputFile.isEmpty()) {
        p.write(input);
        // Gives the child its end of input; without it a program that reads to the end would wait
        // until the timeout.
        p.closeWriteChannel();
    }
    if (!p.waitForFinished(30000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

TEST(JisconvTool, DecodesLineByLine)
{
    // The empty line survives, and the last line gains no LF because it came without one.
    const ToolRun r = Jisconv({"--decode"}, "\x1B$B$\"\x1B(B\nabc\n\n\xE6\x97\xA5x\nlast");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QByteArray("\xE3\x81\x82\nabc\n\n\xE6\x97\xA5x\nlast"));
    EXPECT_TRUE(r.err.isEmpty());
}

TEST(JisconvTool, EncodesLineByLine)
{
    // The final character is a surrogate pair in UTF-16 and yet becomes a single "?".
    const ToolRun r = Jisconv({"--encode"}, "\xE3\x81\x82\n\nabc\n\xF0\x9F\x98\x80\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QByteArray("\x1B$B$\"\x1B(B\n\nabc\n?\n"));
}

TEST(JisconvTool, BadUseFailsWithOneLine)
{
    const QList<QStringList> bad = {{}, {"--bogus"}, {"--decode", "--encode"}, {"decode"}};
    for (const QStringList& args : bad) {
        const ToolRun r = Jisconv(args, "abc\n");
        EXPECT_NE(r.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
}

TEST(JisconvTool, UnreadableInputFails)
{
    const ToolRun r = Jisconv({"--encode"}, {}, QStringLiteral("/"));  // a folder cannot be read as a file
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.startsWith("jisconv: cannot read")) << r.err.toStdString();
}

} // namespace
