/*
 * Changes a page's content through the engine and keeps the states before and after, so undo and
 * redo swap whole contents instead of running the edit again. applyLayer and removeLayer both go
 * through change(), which saves the state, runs the edit, shows the result with put() and
 * registers the inverse. Later undo and redo steps share that one Record. Form fields take another
 * path, through RZPDFImprintInsertion.
 */
#include "model/edits/RZPDFOCRLayerEdit.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/edits/RZPDFImprintInsertion.h"
#include "model/edits/RZPDFUndoGroup.h"
#include "platform/DocumentController.h" // Document.h needs it complete
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

bool RZPDFOCRLayerEdit::hasLayer(const RZPDFPagePtr &page)
{
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    return engine && KWPDFOCRLayer::hasLayer(*engine);
}

// Null means no change was made: there is no engine page, the document may not be modified, there
// is no state to go back to, or the edit answered false.
template <class Change>
RZPDFOCRLayerEdit::RecordPtr RZPDFOCRLayerEdit::change(const RZPDFPagePtr &page, bool undoable, const Change &edit)
{
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine || !m_document.canModify())
        return nullptr;
    auto record = std::make_shared<Record>();
    record->page = page;
    record->original = engine->contentState();
    if (!record->original)
        return nullptr;
    if (!edit(*engine)) {
        // Nothing half done stays.
        engine->restoreContent(record->original);
        return nullptr;
    }
    record->changed = engine->contentState();
    put(record, true, false);
    // registerInverse counts the change itself, so it is counted here only when no step is
    // registered.
    if (undoable)
        registerInverse(record, true);
    else
        m_document.updateChangeCount(platform::Document::ChangeDone);
    return record;
}

RZPDFOCRLayerEdit::Run::Run(RZPDFDocument *document) : RZPDFEditStep(document, QString()) {}

RZPDFOCRLayerEdit::RecordPtr RZPDFOCRLayerEdit::applyLayer(const RZPDFPagePtr &page,
                                                           const std::vector<KWPDFOCRLine> &lines,
                                                           double deskewDegrees,
                                                           const QTransform &linesToShown)
{
    if (!page)
        return nullptr;
    RZPDFUndoGroup step(m_document);
    // Products apply from left to right: line coordinates go to the page as shown and from there
    // into engine space. If engine to page shifts by (-10, -20), the shown origin lands at (10,
    // 20) in the engine.
    const QTransform imageToPage = linesToShown * page->engineToPageTransform().inverted();
    RecordPtr record = change(page, true, [&](KWPDFPage &engine) {
        return KWPDFOCRLayer::setLayer(engine, lines, imageToPage, deskewDegrees);
    });
    // Named only once made, so a page left as it was renames no earlier step.
    if (record)
        step.setName(RZLocalizedString(QStringLiteral("Recognize Text")));
    return record;
}

void RZPDFOCRLayerEdit::addFormFields(const RZPDFPagePtr &page, const RZPDFImprintList &fields)
{
    RZPDFImprintInsertion::Record record;
    record.insert = fields;
    record.page = page;
    RZPDFUndoGroup step(m_document, RZLocalizedString(QStringLiteral("Create Form Fields")));
    RZPDFImprintInsertion::addRemoveItems(m_document, record);
}

RZPDFOCRLayerEdit::RecordPtr RZPDFOCRLayerEdit::removeLayer(const RZPDFPagePtr &page, bool undoable)
{
    if (!hasLayer(page))
        return nullptr;
    return change(page, undoable, [](KWPDFPage &engine) { return KWPDFOCRLayer::removeLayer(engine); });
}

void RZPDFOCRLayerEdit::put(const RecordPtr &record, bool applied, bool restoring)
{
    const RZPDFPage::EnginePage engine = record->page->pdfPage();
    if (!engine)
        return;
    // Not needed on the first showing, when the edit has just left the engine page in its changed
    // state.
    if (restoring)
        engine->restoreContent(applied ? record->changed : record->original);
    record->page->resetFromKWPDFpage(engine);
    record->page->markCacheToBeCleared();
    // The page has text now (or no longer): ask again whether it is a scan.
    record->page->setOcrCandidateStatus(-1);
    record->page->pageChanged();
    platform::NotificationCenter::defaultCenter().post(
        RZPDFEditPageTextChangedNotification, &m_document,
        {{RZPDFEditPageKey, QVariant::fromValue(record->page)}, {RZPDFEditRestoredKey, !applied}});
}

// `applied` is the state the page is in now. The step puts the other one and registers again with
// the flag turned: true after the edit, false after undo, true after redo.
void RZPDFOCRLayerEdit::registerInverse(const RecordPtr &record, bool applied)
{
    platform::UndoManager *undo = m_document.undoManager();
    if (undo) {
        RZPDFDocument *document = &m_document;
        undo->registerUndo(document, [document, record, applied] {
            RZPDFOCRLayerEdit edit(*document);
            edit.put(record, !applied, true);
            edit.registerInverse(record, !applied);
        });
    }
    // An undo counts as a change undone; a first change, a redo and a document without an undo
    // manager count as done.
    m_document.updateChangeCount(undo && undo->isUndoing() ? platform::Document::ChangeUndone
                                                           : platform::Document::ChangeDone);
}
