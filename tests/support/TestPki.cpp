// The test authority: openssl req for the authority, openssl ca (which takes any validity) for servers.
#include "support/TestPki.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// Runs the openssl program as a small certificate authority inside one folder. The constructor
// writes the files that openssl ca works from and makes the self-signed authority; Issue then has
// a key and a request made for a server and has the authority sign it. Both go through run, which
// blocks until openssl ends and keeps its complaint in error_. After a failed construction ok_
// stays false and Issue returns nothing.
constexpr int OpensslWaitMs = 20000;

bool WriteText(const QString& path, const QByteArray& text)
{
    // Opening with WriteOnly empties an existing file, so a second Issue under the same name
    // starts its extensions afresh.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

QString OpensslTime(const QDateTime& t)
{
    // The Z is only appended text, so the time must be UTC first: 09:30:00 at UTC+9 gives a string
    // ending in 003000Z.
    return t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + u'Z';
}

void ReadableByAll(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
}

} // namespace

TestPki::TestPki(QString folder) : folder_(std::move(folder))
{
    // The policy asks for a commonName and nothing else, which is all that Issue puts in a
    // subject. With unique_subject = no the same name can be issued again.
    const QByteArray config = "[ca]\ndefault_ca = test\n"
                              "[test]\ndatabase = " + folder_.toLocal8Bit() + "/index.txt\n"
                              "new_certs_dir = " + folder_.toLocal8Bit() + "\n"
                              "serial = " + folder_.toLocal8Bit() + "/serial\n"
                              "default_md = sha256\npolicy = any\nunique_subject = no\n"
                              "[any]\ncommonName = supplied\n";
    // The order matters: openssl ca needs index.txt, even empty, and a first serial number. The
    // chain stops at the first step that fails.
    ok_ = QDir().mkpath(folder_) && WriteText(folder_ + "/ca.cnf", config) && WriteText(folder_ + "/index.txt", "")
        && WriteText(folder_ + "/serial", "1000\n")
        && run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                folder_ + "/ca.key", "-out", caFile(), "-days", "3", "-subj", "/CN=parlavo test authority"});
    if (ok_)
        ReadableByAll(caFile());
}

std::optional<TestPki::Issued> TestPki::Issue(const QString& name, const QStringList& altNames, const QDateTime& from,
                                              const QDateTime& until)
{
    if (!ok_)
        return std::nullopt;
    const QString base = folder_ + u'/' + name;
    const Issued issued{base + ".pem", base + ".key"};
    const QString extensions = base + ".ext";
    if (!WriteText(extensions, "subjectAltName = " + altNames.join(u',').toLocal8Bit() + "\n"
                                   "basicConstraints = CA:FALSE\nextendedKeyUsage = serverAuth\n"))
        return std::nullopt;
    // The validity is given in the second step, because the request made by the first carries no
    // dates.
    if (!run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", issued.keyFile,
              "-out", base + ".csr", "-subj", "/CN=" + name})
        || !run({"ca", "-batch", "-notext", "-config", folder_ + "/ca.cnf", "-cert", caFile(), "-keyfile",
                 folder_ + "/ca.key", "-in", base + ".csr", "-out", issued.certFile, "-startdate", OpensslTime(from),
                 "-enddate", OpensslTime(until), "-extfile", extensions}))
        return std::nullopt;
    ReadableByAll(issued.certFile);
    ReadableByAll(issued.keyFile);
    return issued;
}

bool TestPki::run(const QStringList& arguments)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    // waitForFinished is also false when openssl could not be started, so a missing program ends
    // here like a timeout does.
    if (!openssl.waitForFinished(OpensslWaitMs) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        error_ = QStringLiteral("openssl %1: %2").arg(arguments.join(u' '), QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    return true;
}
