#pragma once

#include "support/OtherReaders.h"

namespace ledrintest {

// The text `pdftotext` (poppler) finds on a page (1-based) of PDF data, read
// as UTF-8 (MuPDF's reading is textWithMutool). A null string when the tool
// fails; a missing tool fails the test (*available says so).
QString textWithPdftotext(const QByteArray &pdf, int page = 1, bool *available = nullptr);
// What the two readers miss of `texts` on page 1, one line per miss with
// the reader's whole text (ligatures read as their letters); empty when
// both find everything. A reader that is not installed fails the test.
QString textsReadersMiss(const QByteArray &pdf, const QStringList &texts);

} // namespace ledrintest
