#pragma once

#include <QRectF>
#include <QString>

class RZPDFAnnotation;
class RZPDFAnnotationFreeText;

// The writes of a note: its text (the annotation's contents), where its
// window stands and whether it is open; and a script's text of a comment,
// recorded no more than a note's. None is recorded for undo: while a
// note is open its window's own typing undo covers the text, which is
// written when the note closes, and moving, resizing, opening or closing
// the window is no change the user takes back. Marking the document
// changed is left to the note window, which does it once as it closes.
// Main thread only.
class RZPDFNoteEdit {
public:
    // Writes `text` as the note's text when it differs (no contents at all
    // is not the empty text: it is written); the author follows the
    // preferences' name rule and the modification date becomes now.
    // Answers whether it wrote.
    static bool writeText(RZPDFAnnotation &note, const QString &text);
    // A script's text: through the note window while one shows it, else
    // written as the note's text; the document is marked changed either way.
    static void writeTextFromScript(RZPDFAnnotation &note, const QString &text);
    // A script's text of a comment: into the text being typed while it is
    // typed in place, else written as its text, which it then shows; the
    // document is marked changed either way.
    static void writeTextFromScript(RZPDFAnnotationFreeText &comment, const QString &text);
    // Moves and sizes the note's window (engine page space); answers
    // whether it moved. Without a window nothing is written.
    static bool placeWindow(RZPDFAnnotation &note, const QRectF &inEngine);
    // Opens or closes the note's window, when it has one.
    static void setWindowOpen(RZPDFAnnotation &note, bool open);
};
