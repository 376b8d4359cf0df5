#pragma once

#include "model/edits/RZPDFPageTextEdit.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <memory>
#include <vector>

class RZPDFDocument;

namespace editstest {

// Opens PDF data as a document with no window; null when it cannot be read.
std::unique_ptr<RZPDFDocument> open(const QByteArray &pdf);
// The document as it would be saved.
QByteArray saved(RZPDFDocument &document);
// The file as qpdf rewrites it with a fixed identifier and no save times:
// the same for two files with the same objects, whatever free entries,
// identifier or time of saving they carry. Fails the test when qpdf is
// missing.
QByteArray normalized(const QByteArray &pdf);
// The page string as the page's text model has it now.
QString pageText(RZPDFDocument &document, int page);
// Every place of `word` in the page's text, as character ranges.
std::vector<RZPDFPageTextEdit::Range> rangesOf(RZPDFDocument &document, int page, const QString &word);
// The page content as it stands: every stream the page draws (forms
// included) and its pictures, for comparing states byte for byte.
QByteArray contentFingerprint(RZPDFDocument &document, int page);
// Every stream of the file decompressed (qpdf); null when qpdf is missing.
QByteArray decompressed(const QByteArray &pdf);
// The word as readers extract it: wide glyphs come out spaced apart.
QRegularExpression spaced(const QString &word);
QString squeezed(QString text);

// Three pages sharing one content stream: the word in plain text, in a
// Type0 font, in invisible text over a grey picture, and inside a form
// drawn by the page.
QByteArray wordEverywhere(const QString &word);
// Pages of lines of words with `word` as every `every`-th word.
QByteArray linesOfWords(int pages, int linesPerPage, int wordsPerLine, int every, const QString &word);

} // namespace editstest
