// Every line of the log on disk, a file a day, for a user who asked for it (LogFiles=1).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>

class DailyLog {
public:
    // folder: where the day files go, made (0700) at the first line.
    explicit DailyLog(QString folder);

    // Appends "hh:mm:ss nick text" and LF, in UTF-8, to the file of the line's own day
    // (YYYY-MM-DD.log, made 0600); the text on one line, its U+0000 left out. False when the
    // file could not be written.
    bool Append(const QDateTime& time, const QString& nick, const QString& text);
    // What Append has buffered goes to the file.
    void Flush();
    QString PathOf(const QDate& day) const;

private:
    QString folder_;
    QFile file_;
    QDate day_;
};
