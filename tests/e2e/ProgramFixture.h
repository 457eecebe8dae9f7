// The whole program in the test's own event loop: the window made as main() makes it, with a fake
// tray, a stand-in host, and what the tests look at in its log and status.
#pragma once

#include "E2eSupport.h"
#include "support/FakeNotificationService.h"
#include "support/FakeTrayService.h"

#include "app/fMain.h"
#include "jisconv/JisConv.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

inline QString Caption(int members) { return MainCaption + "(" + QString::number(members) + "人)"; }

class ProgramFixture : public ::testing::Test {
protected:
    // Creates the window and runs its start-up; nick writes a Parlavo.ini first.
    void StartProgram(const std::optional<QString>& nick)
    {
        if (nick)
            WriteIni(dir.path(), *nick);
        window = std::make_unique<fMain>(fMainServices{
            .tray = &tray,
            .settingsFolder = dir.path(),
            .endNow = [this](const char* why) { endings.push_back(why); },
            .notifications = &notifications,
        });
        window->Load();
    }

    bool WaitStatus(const QString& status, int timeoutMs = 5000)
    {
        return WaitUntil([&] { return window->lStatus->text() == status; }, timeoutMs);
    }

    bool WaitCaption(const QString& caption, int timeoutMs = 5000)
    {
        return WaitUntil([&] { return window->windowTitle() == caption; }, timeoutMs);
    }

    // Index of the newest log entry with this sender and text, -1 when there is none.
    int FindLog(const QString& nick, const QString& text) const
    {
        for (int i = 0; i < ChatLog::LogEntriesCount; ++i) {
            const LogEntry& e = window->chatLog().Entry(i);
            if (e.nick.trimmed() == nick && e.text == text)
                return i;
        }
        return -1;
    }

    // The status and the log, oldest line first, for failure messages.
    std::string Dump() const
    {
        QString out = "status " + window->lStatus->text() + "\n";
        for (int i = ChatLog::LogEntriesCount - 1; i >= 0; --i) {
            const LogEntry& e = window->chatLog().Entry(i);
            if (!e.text.isEmpty())
                out += e.time.toString("hh:mm:ss.zzz ") + e.nick + " " + e.text + "\n";
        }
        return out.toStdString();
    }

    int CountLog(const QString& nick, const QString& text) const
    {
        int n = 0;
        for (int i = 0; i < ChatLog::LogEntriesCount; ++i) {
            const LogEntry& e = window->chatLog().Entry(i);
            n += e.nick.trimmed() == nick && e.text == text;
        }
        return n;
    }

    int CountKind(LogKind kind) const
    {
        int n = 0;
        for (int i = 0; i < ChatLog::LogEntriesCount; ++i) {
            const LogEntry& e = window->chatLog().Entry(i);
            n += !e.text.isEmpty() && e.kind == kind;
        }
        return n;
    }

    bool DebugLinesContain(const QString& piece) const
    {
        QListWidget* list = window->DebugList();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().contains(piece))
                return true;
        return false;
    }

    // The host's show request, then the settings panel opened as the user does.
    void OpenSettingsPanel()
    {
        host.Send("OPTI\r\n");
        ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }, 2000));
        if (!window->fOption->isVisible())
            QTest::mouseClick(window->lLvSetting, Qt::LeftButton);
        ASSERT_TRUE(window->fOption->isVisible());
    }

    void TypeLine(const QString& text)
    {
        window->tSend->setText(text);
        QTest::keyClick(window->tSend, Qt::Key_Return);
    }

    bool WaitLog(const QString& nick, const QString& text, int timeoutMs = 5000)
    {
        return WaitUntil([&] { return FindLog(nick, text) >= 0; }, timeoutMs);
    }

    // A peer in the channel, logged in and joined, and seen joining by a program in the channel.
    std::unique_ptr<RawPeer> JoinedPeer(const QByteArray& nick)
    {
        auto peer = std::make_unique<RawPeer>();
        EXPECT_TRUE(peer->Login(nick));
        EXPECT_TRUE(peer->Join("#Ostrova"));
        if (window && window->irc().receiver().channel().InChannel()) {
            EXPECT_TRUE(WaitUntil([&] { return window->irc().members().Contains(QString::fromUtf8(nick)); }, 3000));
        }
        return peer;
    }

    // The text of the lines the peer got that hold head, decoded and joined in order, until
    // wanted characters have come or the time is up.
    static QString Heard(RawPeer& peer, const QByteArray& head, qsizetype wanted, int timeoutMs)
    {
        QString arrived;
        QElapsedTimer clock;
        clock.start();
        while (arrived.size() < wanted && clock.elapsed() < timeoutMs) {
            const auto line = peer.WaitContaining(head, int(timeoutMs - clock.elapsed()));
            if (!line)
                break;
            const QByteArray piece = line->sliced(line->indexOf(head) + head.size());
            arrived += JisToUnicode(piece).chopped(1);
        }
        return arrived;
    }

    // members: who is in the channel once the program is, the program included.
    void StartLoggedIn(const QString& nick = QStringLiteral("alice"), int members = 1)
    {
        StartProgram(nick);
        ASSERT_TRUE(WaitStatus(QStringLiteral("[状態]ログインしました。"))) << Dump();
        ASSERT_TRUE(WaitCaption(Caption(members))) << Dump();
    }

    SharedTempDir dir;
    StandinHost host;
    FakeTrayService tray;
    FakeNotificationService notifications;
    std::vector<std::string> endings;
    std::unique_ptr<fMain> window;
};
