#include "support/PdfTextTools.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace ledrintest {

namespace {

// Runs `tool` with `arguments` (where "IN" and "OUT" stand for the files)
// and answers what it wrote.
QString runExtractor(const QString &tool, QStringList arguments, const QByteArray &pdf, bool *available)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (available)
        *available = !program.isEmpty();
    if (program.isEmpty())
        return {};
    const QString dir = makeTempDir(tool);
    const QString in = dir + QStringLiteral("/in.pdf"), out = dir + QStringLiteral("/out.txt");
    if (!writeFile(in, pdf))
        return {};
    for (QString &argument : arguments) {
        if (argument == QLatin1String("IN"))
            argument = in;
        else if (argument == QLatin1String("OUT"))
            argument = out;
    }
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString textWithPdftotext(const QByteArray &pdf, int page, bool *available)
{
    const QString n = QString::number(page);
    return runExtractor(QStringLiteral("pdftotext"),
                        {QStringLiteral("-f"), n, QStringLiteral("-l"), n, QStringLiteral("-enc"),
                         QStringLiteral("UTF-8"), QStringLiteral("IN"), QStringLiteral("OUT")},
                        pdf, available);
}

QString textWithMutool(const QByteArray &pdf, int page, bool *available)
{
    return runExtractor(QStringLiteral("mutool"),
                        {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("txt"),
                         QStringLiteral("-o"), QStringLiteral("OUT"), QStringLiteral("IN"), QString::number(page)},
                        pdf, available);
}

QString textsReadersMiss(const QByteArray &pdf, const QStringList &texts)
{
    QString misses;
    const auto check = [&](const char *name, const QString &found, bool available) {
        if (!available)
            return;
        const QString plain = found.normalized(QString::NormalizationForm_KC);
        for (const QString &text : texts)
            if (!plain.contains(text))
                misses += QStringLiteral("%1 misses \"%2\" in: %3\n").arg(QLatin1String(name), text, plain);
    };
    bool available = false;
    const QString poppler = textWithPdftotext(pdf, 1, &available);
    check("pdftotext", poppler, available);
    const QString mupdf = textWithMutool(pdf, 1, &available);
    check("mutool", mupdf, available);
    return misses;
}

} // namespace ledrintest
