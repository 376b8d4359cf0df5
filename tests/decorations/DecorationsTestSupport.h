#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

class RZPDFDocument;

namespace decorationstest {

struct Word {
    QString text;
    QRectF box;   // points, y down from the top of the page as shown
};

// The words pdftotext finds on a page (1-based) with their boxes; a
// missing pdftotext fails the test.
std::vector<Word> wordsOf(const QByteArray &pdf, int page);
// The first word `text`, or null.
const Word *find(const std::vector<Word> &words, const QString &text);
// What pdftotext reads on a page (1-based), spaces squeezed; a missing
// pdftotext fails the test.
QString textOf(const QByteArray &pdf, int page);
// Each page's content fingerprint, in page order.
std::vector<QByteArray> fingerprints(RZPDFDocument &document);
// The artifacts of the page's own streams as "Subtype@stream".
QStringList artifacts(RZPDFDocument &document, int page);

} // namespace decorationstest
