#pragma once

#include <QColor>
#include <QString>

// What an annotation asks of the note editor open on it in a document view
// (the view floor implements it and links itself to the annotation while it
// exists).
class RZPDFNoteEditor {
public:
    virtual ~RZPDFNoteEditor() = default;
    // Whether the note window is out of sight (closed, or never opened).
    virtual bool isHidden() const = 0;
    // The text shown in the note window.
    virtual QString noteText() const = 0;
    virtual void setNoteText(const QString &text) = 0;
    // Writes the edited text, the author and the date into the annotation;
    // false when nothing changed (or the window is hidden).
    virtual bool commitTextChange() = 0;
    virtual void setWindowColor(const QColor &color) = 0;
    // Commits and takes the note window down; the annotation is left.
    virtual void tearDown() = 0;
};
