/*
 * Reads page text with pdftotext and checks expected texts against that reading and MuPDF's. Both
 * readers are run one after the other and their misses gathered in one string, so a miss in the
 * first does not hide one in the second.
 */
#include "support/PdfTextTools.h"

#include "support/OtherReaders.h"

namespace ledrintest {

QString textWithPdftotext(const QByteArray &pdf, int page, bool *available)
{
    const QString n = QString::number(page);
    // The same number as first and last page limits the output to that page.
    return QString::fromUtf8(runOtherReader(QStringLiteral("pdftotext"),
                                            {QStringLiteral("-f"), n, QStringLiteral("-l"), n, QStringLiteral("-enc"),
                                             QStringLiteral("UTF-8"), QStringLiteral("IN"), QStringLiteral("OUT")},
                                            pdf, QStringLiteral("out.txt"), available));
}

QString textsReadersMiss(const QByteArray &pdf, const QStringList &texts)
{
    QString misses;
    const auto check = [&](const char *name, const QString &found, bool available) {
        // The tests' machines have every reader: a missing one is a miss.
        if (!available) {
            misses += QStringLiteral("%1 is not installed\n").arg(QLatin1String(name));
            return;
        }
        // Compatibility form turns the ligature U+FB01 into the letters fi. Only the found text is
        // changed, so a text expected with the ligature itself would count as missed.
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
