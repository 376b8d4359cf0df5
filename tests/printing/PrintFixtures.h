#pragma once

#include "model/RZPrintOptions.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class RZPDFDocument;

namespace printtest {

// A page of a fixture: its size, the text it shows (Helvetica 24 at
// (72, size.height - 100)) and the annotation dictionaries on it.
struct Page {
    QSizeF size = QSizeF(612, 792);
    QString text;
    std::vector<QByteArray> annotations;
    // The normal appearance (content of a 150 x 20 form with /F1) of the
    // annotation of the same index; none where empty or missing.
    std::vector<QByteArray> appearances;
};
QByteArray pdfWithPages(const std::vector<Page> &pages);
// `count` Letter pages showing "Page N".
std::vector<Page> letterPages(int count);

// Prints `document` into a new PDF file on `paper` (points, portrait unless
// wider than high) and answers its path; empty when the print failed.
QString printToPDF(RZPDFDocument &document, const RZPrintOptions &options, QSizeF paper = QSizeF(612, 792),
                   const std::vector<int> &selectedPages = {}, float scalingFactor = 1.0f);

// The text of a PDF file's pages by pdftotext (null when it is missing).
QString pdfText(const QString &path, bool *available = nullptr);
// Where pdftotext finds the first `word` on page `page` of a PDF file, in
// points from the page's top left (empty when it is not there or the tool is
// missing); `pageSize` gets that page's size.
QRectF wordBox(const QString &path, const QString &word, int page = 1, QSizeF *pageSize = nullptr);
// How many images pdfimages lists in the file; -1 when it is missing.
int imageCount(const QString &path);
QByteArray readAll(const QString &path);
// `count` Letter pages encrypted with the owner password "owner", no open
// password and the print permission `print` ("none", "low", "full"); empty
// when qpdf is missing.
QByteArray restrictedPages(int count, const QString &print);

} // namespace printtest
