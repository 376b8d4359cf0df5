#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace importtest {

// One bitmap of a TIFF file: its pixels and its resolution in dots per inch.
struct TiffPage {
    QImage image; // Format_RGB888, Format_Grayscale8 or Format_Mono
    double dpi = 72;
    bool minIsWhite = false; // 1-bit pages: store 1 for black
};
// A TIFF file with one directory per page, written by libtiff.
QByteArray multiPageTiff(const QList<TiffPage> &pages);

// A zip archive of stored (uncompressed) entries, in the given order.
QByteArray storedZip(const QList<std::pair<QString, QByteArray>> &entries);
// The smallest word processing document: one paragraph of `text`.
QByteArray minimalDocx(const QString &text);
// An EPS file of `width` x `height` points showing `text` in Helvetica.
QByteArray epsWithText(const QString &text, int width, int height);

// Writes `data` to `path`; false on failure.
bool writeFile(const QString &path, const QByteArray &data, bool executable = false);
// The text of every page of a PDF as the engine reads it.
QString pdfText(const QByteArray &pdf);

} // namespace importtest
