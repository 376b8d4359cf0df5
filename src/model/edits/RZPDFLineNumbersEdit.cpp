/*
 * Adds or removes one imprint on a page and registers the opposite operation. Insertion takes the
 * baselines from the engine page, has an object made for them and hands it to
 * addLineNumbersImprint; a null object ends the path before the page or the undo stack is touched.
 * Undo and redo work on that same object, which the steps hold.
 */
#include "model/edits/RZPDFLineNumbersEdit.h"

#include "kwpdf/KWPDFBaseline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPageLineNumbers.h"
#include "platform/UndoManager.h"

RZPDFImprintPtr RZPDFLineNumbersEdit::insertLineNumbers(const RZPDFPagePtr &page, const QFont &font)
{
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return nullptr;
    return insertLineNumbersForBaselines(page, engine->baselines(), font);
}

RZPDFImprintPtr RZPDFLineNumbersEdit::insertLineNumbersForBaselines(const RZPDFPagePtr &page,
                                                                    const std::vector<KWPDFBaseline> &lines,
                                                                    const QFont &font)
{
    RZPDFImprintPtr object = RZPDFPageLineNumbers::lineNumbersForBaselines(page.get(), lines, font);
    if (object)
        addLineNumbersImprint(page, object);
    return object;
}

void RZPDFLineNumbersEdit::addLineNumbersImprint(const RZPDFPagePtr &page, const RZPDFImprintPtr &imprint)
{
    page->addImprintsFromArray({imprint});
    registerInverse(page, imprint, false);
}

void RZPDFLineNumbersEdit::clearLineNumbersImprint(const RZPDFPagePtr &page, const RZPDFImprintPtr &imprint)
{
    page->removeImprint(imprint);
    registerInverse(page, imprint, true);
}

// `addBack` says what undo has to do, not what was just done: false after adding, true after
// removing. Run as a step, the call registers its own opposite, which becomes the redo.
void RZPDFLineNumbersEdit::registerInverse(const RZPDFPagePtr &page, const RZPDFImprintPtr &imprint, bool addBack)
{
    RZPDFDocument *document = page->document();
    platform::UndoManager *undo = document ? document->undoManager() : nullptr;
    if (!undo)
        return;
    undo->registerUndo(document, [page, imprint, addBack] {
        if (addBack)
            addLineNumbersImprint(page, imprint);
        else
            clearLineNumbersImprint(page, imprint);
    });
}
