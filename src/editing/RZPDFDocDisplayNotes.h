#pragma once

#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"

#include <QObject>

#include <memory>
#include <vector>

class RZPDFAnnotation;
class RZPDFDocDisplay;
class RZPDFNoteController;

// The note editors of one document view: a double click on an annotation
// with a note (or on its indicator) opens or closes its note window, every
// press in a page writes the text of the open notes into their annotations,
// and when the view navigates, changes its layout, saves or closes the
// editors are taken down; a note left open (its popup's open flag, which
// the file keeps) opens again when its page is shown. Reached as
// RZPDFDocDisplayNotes::of(view); main thread only.
class RZPDFDocDisplayNotes : public QObject, public platform::Companion<RZPDFDocDisplayNotes> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayNotes(RZPDFDocDisplay &view);

    // Opens (or, by the user on an open note, closes) the annotation's note;
    // without `takeKeys` its window opens leaving the keys where they are.
    void assignViews(const std::shared_ptr<RZPDFAnnotation> &annotation, bool byUser, bool takeKeys = true);
    // The editor of an annotation, when one exists.
    RZPDFNoteController *controllerFor(const RZPDFAnnotation *annotation) const;
    std::vector<RZPDFNoteController *> controllers() const;
    // Writes the text of every open note (a press in a page).
    void commitAll();
    // Takes every editor down, the open flags kept.
    void resignAll();
    // Places the note windows after a scroll or zoom.
    void placeAll();
    // Opens the notes of the page that were left open.
    void prepareForDrawing(const RZPDFPagePtr &page);

private:
    RZPDFNoteController *makeController(const std::shared_ptr<RZPDFAnnotation> &annotation);

    RZPDFDocDisplay &m_view;
};
