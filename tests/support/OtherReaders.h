#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

namespace ledrintest {

// Other programs' readings of PDF data, to check what the editor writes.
// Each answers a null/empty value when the tool fails on the file; a
// missing tool fails the test (requiredTool) and *available says so.

// Runs `tool` with `arguments`, where "IN" stands for the PDF written to a
// file, "OUT" for an output file named `outName` and "OUTBASE" for an output
// prefix; answers the output file's bytes.
QByteArray runOtherReader(const QString &tool, QStringList arguments, const QByteArray &pdf, const QString &outName,
                          bool *available);

// A page (1-based) drawn by Poppler's pdftoppm at 72 dpi (one pixel a point).
QImage renderWithPoppler(const QByteArray &pdf, int page = 1, bool *available = nullptr);
// A page's text as pdftotext reads it (content only, no annotations).
QString textWithPoppler(const QByteArray &pdf, int page = 1, bool *available = nullptr);
// A page's text as MuPDF's tool reads it, annotations and fields included.
QString textWithMutool(const QByteArray &pdf, int page = 1, bool *available = nullptr);

// The file's annotations as MuPDF's tool lists its objects: how many there
// are, and how many name a page of the page tree as their page (/P as a
// reference to it).
struct AnnotationPageLinks {
    int annotations = 0;
    int toPagesOfTheTree = 0;
};
AnnotationPageLinks annotationPageLinksWithMutool(const QByteArray &pdf, bool *available = nullptr);

// The file as qpdf writes it for reading: every object on its own, streams
// uncompressed (a word of any stream shows as it is).
QByteArray uncompressedWithQpdf(const QByteArray &pdf, bool *available = nullptr);
// The names (/T) of the fields the form lists at its top (/AcroForm
// /Fields), in order, and the kids each has, as MuPDF's tool shows them:
// "First", "Shared 2" (a field with two kids).
QStringList topFieldsWithMutool(const QByteArray &pdf, bool *available = nullptr);

// One Letter page with the drawings MuPDF's own scripting makes: a red
// Square (100,600)-(200,680), a blue Ink stroke through (100,392),
// (150,342), (200,392) and a green Line from (300,492) to (450,412), none
// with a text (page space, y up).
QByteArray drawingsMadeByMutool(bool *available = nullptr);

// One Letter page made by MuPDF's own scripting: the line "Plain WORD
// words" (Helvetica 14 at (72,700)) and "Other line" at (72,400); over
// WORD a FreeText (100,692)-(200,712) "Free WORD box" (its rich text says
// the same), a Text note with a popup "Note WORD" and a Square "Square
// WORD"; a Circle "Keep me" at (400,42)-(450,92). With `elsewhere`, away
// from WORD: a FreeText "Far WORD text", a Highlight over "Other line"
// whose note says "Mark WORD" and a Text note "Far note WORD" (page space,
// y up).
QByteArray wordUnderNotesMadeByMutool(const QString &word, bool elsewhere, bool *available = nullptr);
// Every annotation of every page as MuPDF's scripting reads it: each
// dictionary, then every string and decoded stream it holds or leads to
// (appearances, rich text), the page and other annotations left out.
QByteArray annotationsWithMutool(const QByteArray &pdf, bool *available = nullptr);

// Every image the file holds, whether a page draws it or not, as MuPDF's
// `mutool extract` writes them out (colours as RGB).
std::vector<QImage> imagesExtractedByMutool(const QByteArray &pdf, bool *available = nullptr);

// What libtiff's tiffinfo says of a TIFF file: one "TIFF Directory" block a
// page with its size, bits per sample, photometric and compression.
QString tiffInfo(const QString &path);

// The text LibreOffice reads from an office document (`soffice --headless
// --convert-to txt`); empty when it cannot. *available tells whether
// soffice could be run at all (a missing one fails the test).
QString textWithLibreOffice(const QString &path, bool *available = nullptr);
// The first sheet of a spreadsheet as LibreOffice writes it as CSV (commas,
// '"' quotes); as textWithLibreOffice otherwise.
QString csvWithLibreOffice(const QString &path, bool *available = nullptr);

// What Debian's Python readers of office files read, each holding the file
// to its format: tables a list of rows of cell texts. Empty with *refusal
// saying why when the reader refuses the file.
using OfficeTable = QList<QStringList>;
// Every table of a Word document as python-docx reads it, cells merged
// across columns or rows read in each grid place they cover (a table
// without its properties or its grid is refused).
QList<OfficeTable> tablesWithPythonDocx(const QByteArray &docx, QString *refusal);
// Every sheet of a workbook as openpyxl reads it, its rows as long as
// their last cell.
QList<OfficeTable> sheetsWithOpenpyxl(const QByteArray &xlsx, QString *refusal);

} // namespace ledrintest
