// A certificate authority of the test's own, made with openssl, and the server certificates it issues.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

class TestPki {
public:
    struct Issued {
        QString certFile;
        QString keyFile;
    };

    // Makes the authority's key and certificate in folder (made when missing); ok() says whether that worked.
    explicit TestPki(QString folder);
    bool ok() const { return ok_; }
    QString caFile() const { return folder_ + QStringLiteral("/ca.pem"); }
    // openssl's complaint about the last step that failed.
    const QString& error() const { return error_; }

    // A server certificate for the subjectAltName entries ("IP:127.0.0.1", "DNS:irc.test"),
    // valid from an hour ago for two days unless told otherwise. Files are readable by all, so
    // a server that drops to another user can read its key.
    std::optional<Issued> Issue(const QString& name, const QStringList& altNames,
                                const QDateTime& from = QDateTime::currentDateTimeUtc().addSecs(-3600),
                                const QDateTime& until = QDateTime::currentDateTimeUtc().addDays(2));

private:
    bool run(const QStringList& arguments);

    QString folder_;
    bool ok_ = false;
    QString error_;
};
