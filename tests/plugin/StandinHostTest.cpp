// The stand-in host program: prints what the plug-in registers, sends OPTION on Enter, closes on "close".
#include "platform/CodePage932.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

namespace {

constexpr int WaitMs = 5000;

// Reads the host's stdout until a line matching pattern shows; returns that line.
QString WaitForLine(QProcess& host, const QString& pattern, QString& seen)
{
    const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
    for (;;) {
        const auto m = re.match(seen);
        if (m.hasMatch())
            return m.captured(0);
        if (!host.waitForReadyRead(WaitMs))
            return {};
        seen += QString::fromUtf8(host.readAllStandardOutput());
    }
}

TEST(StandinHost, RegistersShowsAndCloses)
{
    QProcess host;
    host.start(PARLAVO_BUILD_DIR "/standin-host", {"--port", "0"});
    ASSERT_TRUE(host.waitForStarted(WaitMs));
    QString seen;
    const QString listening = WaitForLine(host, "^listening on 127.0.0.1:(\\d+)$", seen);
    ASSERT_FALSE(listening.isEmpty()) << seen.toStdString();
    EXPECT_TRUE(seen.contains("Enter")) << "a usage line says what Enter does";
    const quint16 port = listening.section(':', -1).toUShort();

    QTcpSocket plugin;
    plugin.connectToHost("127.0.0.1", port);
    ASSERT_TRUE(plugin.waitForConnected(WaitMs));
    // The registration in two pieces, split inside a double-byte character.
    const QByteArray line = CodePage932::FromUnicode(u"JOIN BBS 雑談プラグイン\r\n");
    plugin.write(line.first(10));
    plugin.flush();
    plugin.waitForBytesWritten(WaitMs);
    plugin.write(line.sliced(10));
    plugin.waitForBytesWritten(WaitMs);
    EXPECT_FALSE(WaitForLine(host, "^registered: JOIN BBS 雑談プラグイン$", seen).isEmpty()) << seen.toStdString();

    host.write("\n");
    ASSERT_TRUE(host.waitForBytesWritten(WaitMs));
    ASSERT_TRUE(plugin.waitForReadyRead(WaitMs));
    EXPECT_EQ(plugin.readAll(), "OPTION\r\n");

    host.write("close\n");
    ASSERT_TRUE(host.waitForBytesWritten(WaitMs));
    EXPECT_TRUE(plugin.state() == QAbstractSocket::UnconnectedState || plugin.waitForDisconnected(WaitMs));

    EXPECT_FALSE(host.waitForFinished(200)) << "closing the link does not end the host";

    // End of input leaves the host serving.
    host.closeWriteChannel();
    QTcpSocket again;
    again.connectToHost("127.0.0.1", port);
    EXPECT_TRUE(again.waitForConnected(WaitMs));
    host.kill();
    host.waitForFinished(WaitMs);
}

// What the desktop scenarios and benchmarks need of it: any bytes sent, and what arrived byte for byte.
TEST(StandinHost, SendsEscapedBytesAndPrintsWhatArrivesInHex)
{
    QProcess host;
    host.start(PARLAVO_BUILD_DIR "/standin-host", {"--port", "0", "--bytes"});
    ASSERT_TRUE(host.waitForStarted(WaitMs));
    QString seen;
    const QString listening = WaitForLine(host, "^listening on 127.0.0.1:(\\d+)$", seen);
    ASSERT_FALSE(listening.isEmpty()) << seen.toStdString();

    QTcpSocket plugin;
    plugin.connectToHost("127.0.0.1", listening.section(':', -1).toUShort());
    ASSERT_TRUE(plugin.waitForConnected(WaitMs));
    EXPECT_FALSE(WaitForLine(host, "^connected: 127.0.0.1:\\d+$", seen).isEmpty()) << seen.toStdString();
    plugin.write("JOIN \x8e\x47\r\nhalf");
    ASSERT_TRUE(plugin.waitForBytesWritten(WaitMs));
    EXPECT_FALSE(WaitForLine(host, "^bytes: 4a4f494e208e470d0a68616c66$", seen).isEmpty()) << seen.toStdString();
    EXPECT_FALSE(WaitForLine(host, "^registered: JOIN 雑$", seen).isEmpty()) << seen.toStdString();

    // A line end, a piece of a line, a byte by its number, a backslash; a lone one at the end stays.
    host.write("send opti\\r\\nOP\\x8E\\\\\\xZZ\\\n");
    ASSERT_TRUE(host.waitForBytesWritten(WaitMs));
    QByteArray got;
    while (got.size() < 14 && plugin.waitForReadyRead(WaitMs))
        got += plugin.readAll();
    EXPECT_EQ(got, QByteArray("opti\r\nOP\x8E\\xZZ\\"));
    host.kill();
    host.waitForFinished(WaitMs);
}

} // namespace
