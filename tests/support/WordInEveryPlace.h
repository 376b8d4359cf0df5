#pragma once

#include <QByteArray>
#include <QString>

namespace ledrintest {

// One Letter page holding `word` (ASCII) in every place a reader can show
// text: the page text "Plain WORD words"; a text field "notes" with the
// value "Dear WORD friend" drawn in its appearance; a combo box "pick" with
// the options "WORD tea" (its value) and "Green tea"; a link to
// "https://example.com/WORD/page"; a note by "WORD Author" saying "A note on
// WORD habits"; the outline entry "Chapter WORD"; the information Title
// "The WORD plan", Subject "About WORD", Keywords "WORD, marsupial" and
// Author "WORD Expert", mirrored in an XMP packet (which also lists the
// word as a dc:subject); and an attached file "WORD notes.txt" described
// as "Notes about the WORD", whose contents do not hold the word.
// With `alsoWhereItMustStay`, the word is also where it cannot be taken
// out: in the extension and the contents of an attached file "plan.WORD"
// and in the name of a field "WORD_code".
QByteArray wordInEveryPlace(const QString &word, bool alsoWhereItMustStay = false);

// Where the file still holds the word, in any case, as text or in hex,
// in UTF-16 or not, in any object or decompressed stream (qpdf); empty
// when nowhere. A missing qpdf fails the test.
QString whereTheFileHolds(const QByteArray &pdf, const QString &word);

} // namespace ledrintest
