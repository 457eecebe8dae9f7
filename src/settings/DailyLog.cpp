// The day files: one open at a time, appended to, flushed with the session.
#include "settings/DailyLog.h"

#include "settings/Settings.h"

#include <utility>

DailyLog::DailyLog(QString folder) : folder_(std::move(folder)) {}

QString DailyLog::PathOf(const QDate& day) const
{
    return folder_ + '/' + day.toString(u"yyyy-MM-dd") + QStringLiteral(".log");
}

bool DailyLog::Append(const QDateTime& time, const QString& nick, const QString& text)
{
    const QDate day = time.date();
    // A file that failed to open is still closed at the next line, so every later Append tries
    // again.
    if (day != day_ || !file_.isOpen()) {
        // Closing writes out what the old day's file still had buffered, and QFile needs to be
        // closed before it takes a new name.
        file_.close();
        day_ = day;
        MakePrivateFolder(folder_);
        file_.setFileName(PathOf(day));
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QString line = time.time().toString(u"HH:mm:ss") + u' ' + nick + u' ';
    line.reserve(line.size() + text.size() + 1);
    for (const QChar c : text) {
        // Each CR and each LF becomes one space, so "a", CR, LF, "b" is written with two spaces
        // between the letters.
        if (c == u'\r' || c == u'\n')
            line += u' ';
        else if (c != QChar(0))
            line += c;
    }
    line += u'\n';
    return file_.write(line.toUtf8()) >= 0;
}

void DailyLog::Flush()
{
    if (file_.isOpen())
        file_.flush();
}
