// Reads the conversion vectors: tab-separated files of name, input_hex, expected_hex.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// Loads the vectors a test loops over, decoding the hex columns to bytes.
struct Vector {
    QString name;
    QByteArray input;
    QByteArray expected;
};

inline QList<Vector> ReadVectors(const QString& file)
{
    QList<Vector> rows;
    QFile f(QStringLiteral(PARLAVO_TEST_DATA "/") + file);
    // An unopened file gives the same empty list as one without rows.
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    f.readLine();  // the column names
    while (!f.atEnd()) {
        QByteArray line = f.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> cols = line.split('\t');
        // Blank lines and rows without an input column are passed over; a missing third column
        // leaves expected empty.
        if (cols.size() < 2)
            continue;
        rows.append({QString::fromUtf8(cols[0]), QByteArray::fromHex(cols[1]),
                     cols.size() > 2 ? QByteArray::fromHex(cols[2]) : QByteArray()});
    }
    return rows;
}
