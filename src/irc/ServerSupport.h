// What the server's 005 lines say about names: NICKLEN, PREFIX, CHANMODES, CASEMAPPING.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

struct ServerSupport {
    enum class CaseMapping { Ascii, Rfc1459, StrictRfc1459 };

    int nickLength = 0; // 0 while the server has not said
    // PREFIX=(ov)@+: the mode letters that give a member a prefix, highest first, and their marks.
    QString prefixModes = QStringLiteral("ov");
    QString prefixMarks = QStringLiteral("@+");
    // CHANMODES=A,B,C,D: the modes of kinds A, B and C take a parameter (C only when set).
    QString listModes = QStringLiteral("beI");
    QString alwaysParameterModes = QStringLiteral("k");
    QString setParameterModes = QStringLiteral("l");
    CaseMapping caseMapping = CaseMapping::Rfc1459;

    // The parameters of one 005 line, between the nickname and the trailing text; tokens it
    // does not know or cannot read change nothing.
    void Read(const QStringList& tokens);
    void ReadToken(QStringView token);

    // The nickname as the server compares it.
    QString Fold(QStringView nick) const;
};
