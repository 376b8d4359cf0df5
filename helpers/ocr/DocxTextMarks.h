#pragma once
// The Word writer joins the lines of a paragraph by itself: it drops every
// hyphen that ends a line, hard ones too ("AC-" over "00002-08" became
// "AC00002-08"), and keeps a heading in one paragraph with the text under
// it. What it should keep is marked on the way in (a hard hyphen and the
// last character of a heading travel as private characters) and the marks
// are turned back into a hyphen and a paragraph break in the written file.

#include <QByteArray>
#include <QString>

extern "C" {
#include <mupdf/fitz.h>
}

namespace DocxTextMarks {

// A device that passes everything to `target`, with the characters that
// `layout` (the same drawing read as text) shows at line ends marked: hard
// hyphens, soft hyphens (U+00AD, written as the hyphen the writer joins
// at), and the last character of a heading (a line larger than, or bold
// over, the plain line after it). The layout is read, not kept.
fz_device *newMarkingDevice(fz_context *ctx, fz_device *target, fz_stext_page *layout);

// The body of a written document (word/document.xml) with the marks turned
// back: a marked hyphen is a hyphen again that joins its lines; a heading
// ends its paragraph; the writer's line breaks inside a paragraph's text
// (markup Word does not allow there) are taken out.
QByteArray restore(const QByteArray &documentXml);

// restore() applied to the document inside the Word file at `path`, the
// document then made to conform (DocxFormat); throws through MuPDF on
// failure.
void restoreFile(fz_context *ctx, const QString &path);

} // namespace DocxTextMarks
