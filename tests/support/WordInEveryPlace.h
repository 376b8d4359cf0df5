#pragma once

#include <QByteArray>
#include <QString>

namespace ledrintest {

class RawPdfBuilder;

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

// One Letter page holding `word` (ASCII) where only some readers show or
// run it: the page text "Plain WORD words"; marked content whose actual
// text is "WORD in full" (drawing "Shown"), a figure whose alternate text
// is "A picture of WORD", a property list named by the content whose
// actual text is "Labelled WORD" (drawing "Named"), and "Hidden WORD note"
// drawn in a layer that is off by default; an opening script of the page
// and a document script (a stream) naming WORD, the latter under the name
// "WORD init"; a link running a script that names WORD; a link to the
// named destination "WORD-intro" (a name tree's) and one going to
// /WORDChapter (the catalog's /Dests); the page label prefix "WORD-"; a
// push button captioned "Ask WORD" and drawn so; a square named
// "WORD-1" (/NM); XFA form data holding "WORD Smith"; a text field
// "amount" of value 12 whose default value is "WORD default" and whose
// value as its format script showed it is "WORD 12.00"; and the outline
// entry "Contents" leading to "https://example.com/WORD/contents".
QByteArray wordInHiddenPlaces(const QString &word);

// What wordInObjectPlaces adds to a page of a builder; the caller puts each
// part where it belongs.
struct ObjectPlaces {
    QByteArray content;        // drawn after the page's own content
    QByteArray xobjects;       // entries of the page's /XObject resources
    QByteArray properties;     // entries of the page's /Properties resources
    QByteArray pageEntries;    // entries of the page's dictionary
    QByteArray annotations;    // references for the page's /Annots
    QByteArray fields;         // references for /AcroForm /Fields (drawn with /Helv)
    QByteArray catalogEntries; // entries of the catalog
};

// `word` (ASCII) in every place of the document's own objects a reader
// shows beside the text of page `page`: the structure tree's title "The
// WORD part", alternate text "A picture of WORD", actual text "WORD in
// full" (UTF-16, in hex) and expansion "WORD expanded"; a form the page
// draws whose marked content's actual text is "WORD in a form" (drawing
// "Formed") and which draws "Hidden WORD form note" in the layer "WORD
// notes", off by default; a text field "rich" whose export name is "WORD
// export" and whose rich value is "<p>WORD rich</p>" (its value "Plain
// value"); a push button "press" drawing "Press" whose rollover and down
// looks draw "WORD over" and "WORD down"; a check box "tick", off, whose
// on look draws "WORD on"; the page's thumbnail; the page's XMP metadata
// titled "WORD page"; an article thread titled "WORD thread"; and the
// private data "WORD private" of the application "Ledger" in the page's
// /PieceInfo, beside the application "Other", whose data hold nothing.
ObjectPlaces wordInObjectPlaces(RawPdfBuilder &b, int page, const QString &word);

// One Letter page reading "Plain WORD words" with `word` in every place of
// wordInObjectPlaces. With `alsoUnlisted`, also where no redaction looks:
// an entry of the page's own ("/Unlisted (WORD elsewhere)") and a stream
// of the catalog's own ("/Hoard"), nothing draws, holding "WORD hoard" in
// UTF-16LE.
QByteArray wordInObjects(const QString &word, bool alsoUnlisted = false);

// Where the file still holds the word, in any case, as text or in hex,
// in UTF-16 or not, in any object or decompressed stream (qpdf), or
// anywhere in its bytes, every revision and every stream they hold
// inflated included; empty when nowhere. A missing qpdf fails the test.
QString whereTheFileHolds(const QByteArray &pdf, const QString &word);

} // namespace ledrintest
