#pragma once
// The Word writer's body as the format requires it, for readers that hold
// a file to the schema: a table's layout inside its properties (w:tblPr)
// and a grid of its columns (w:tblGrid) before its rows; a cell's
// properties in the schema's order, its side borders named left and right
// as every version of the format knows them; text sizes in whole
// half-points. Everything else is kept byte for byte.

#include <QByteArray>

namespace DocxFormat {

// word/document.xml made to conform.
QByteArray conform(const QByteArray &documentXml);

} // namespace DocxFormat
