#pragma once

#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFPageListEdit.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QObject>
#include <QRectF>

#include <memory>
#include <vector>

class QAction;
class RZPDFDocDisplay;

// Pages cut to the selection rectangle of the Select Rectangle tool: Crop
// Page to Selection and Crop Document to Selection replace each page by a
// page of that rectangle of its content with the objects that reach into
// it (one step of Undo; a page the rectangle misses stays as it is), and
// New Document from Selection opens the page shown, or that rectangle of
// it, as a new untitled document. Reached as
// RZPDFDocDisplayCropping::of(view); answers "cropPageToSelection:",
// "cropDocumentToSelection:" and "newFromSelection:"; main thread.
class RZPDFDocDisplayCropping : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayCropping> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayCropping(RZPDFDocDisplay &view);

    // The pages `first` to `first + count - 1` cropped to the selection
    // rectangle, one step named after `step`; false when none changed.
    bool cropPageRangeToSelection(int first, int count,
                                  RZPDFPageListEdit::Step step = RZPDFPageListEdit::Step::Unnamed);
    void cropPageToSelection(QAction *sender);
    void cropDocumentToSelection(QAction *sender);
    void newFromSelection(QAction *sender);

    // Copies of `pages` of `source` (cut to `rect` when given) in a new
    // document that keeps alive the engine documents they share with the
    // source; none when no page could be copied.
    static std::unique_ptr<RZPDFDocument> documentOfPages(RZPDFDocument &source, const RZPDFPageList &pages,
                                                          const QRectF *rect = nullptr);
    // Shows a new document in its window, changed and not yet saved.
    static void openNewDocument(std::unique_ptr<RZPDFDocument> document);

private:
    void crop(bool wholeDocument);
    // The page cut to `rect` (engine documents of the new page added to
    // `kept`); null when the rectangle misses it or it cannot be drawn.
    RZPDFPagePtr croppedPage(const RZPDFPagePtr &page, const QRectF &rect,
                             std::vector<RZPDFDocument::EnginePtr> &kept);

    RZPDFDocDisplay &m_view;
};
