#pragma once

#include <QByteArray>
#include <QString>

namespace sidebartest {

// Four pages (the second lower than the others) with an outline written as
// other tools write one:
//   Chapter 1        page 1, top 700, open
//     Section 1.1    page 2, top 300, closed
//       Sub 1.1.1    named destination "sub" (page 2, top 100)
//     No destination
//   Chapter 2        a GoTo action to the named destination "ch2" (page 4)
QByteArray outlineFixture();
// `pages` pages, each with `perPage` sticky notes ("Note p.i" by "Author")
// and, on the first page, a link, a highlight and a square without text.
QByteArray notesFixture(int pages, int perPage);
// Two pages: a document-level embedded text file "readme.txt" and, on page
// 1, a file-attachment annotation carrying "data.bin".
QByteArray attachmentsFixture();
// Three pages: text fields "A", "B" on page 1, a signature field and the
// identification field "com.ledrin.docID" on page 2, "C" on page 3.
QByteArray fieldsFixture();

// The outline of a PDF as "title|level|open or closed|page from 1" lines in
// tree order, read by qpdf's JSON (empty when qpdf is missing).
QString outlineByQpdf(const QByteArray &pdf, bool *available);

} // namespace sidebartest
