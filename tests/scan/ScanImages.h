#pragma once

#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// The image rows `pdfimages -list` prints for PDF data: one list of
// columns per image ("page num type width height color comp bpc ...").
inline QList<QStringList> pdfImagesList(const QByteArray &pdf)
{
    const QString tool = ledrintest::requiredTool(QStringLiteral("pdfimages"));
    const QString path = QDir(ledrintest::makeTempDir(QStringLiteral("pdfimages"))).filePath(QStringLiteral("in.pdf"));
    if (tool.isEmpty() || !ledrintest::writeFile(path, pdf))
        return {};
    QProcess process;
    process.start(tool, {QStringLiteral("-list"), path});
    process.waitForFinished(ledrintest::hangBoundMs);
    QList<QStringList> rows;
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList columns = QString::fromUtf8(lines[i]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (columns.size() >= 8)
            rows.append(columns);
    }
    return rows;
}
