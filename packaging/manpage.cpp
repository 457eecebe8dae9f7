// Makes parlavo.1 from its template and the program's table of settings: manpage TEMPLATE OUTPUT.
#include "app/CommandLine.h"

#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TEMPLATE OUTPUT\n", argv[0]);
        return 2;
    }
    QFile in(QFile::decodeName(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const QByteArray page = ManPage(QString::fromUtf8(in.readAll())).toUtf8();
    // ManPage leaves placeholders it does not know as they are, so a leftover "@" ends the run
    // before the output is opened. A literal "@" in the template would do the same.
    if (page.contains('@')) {
        std::fprintf(stderr, "%s: a placeholder is left in %s\n", argv[0], argv[1]);
        return 1;
    }
    QFile out(QFile::decodeName(argv[2]));
    // A short write counts as a failure, and flush brings out errors of buffered data while they
    // can still set the exit status.
    if (!out.open(QIODevice::WriteOnly) || out.write(page) != page.size() || !out.flush()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
