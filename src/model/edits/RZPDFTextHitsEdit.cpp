#include "model/edits/RZPDFTextHitsEdit.h"

#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFRedactedAnnotations.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/DocumentController.h" // Document.h needs it complete
#include "platform/UndoManager.h"

#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

// What the edit changed, in the order done: put back in the reverse order.
struct RZPDFTextHitsEdit::Changes {
    struct ObjectChange {
        std::shared_ptr<RZPDFTextImprint> box;
        std::shared_ptr<QTextDocument> before, after;
    };
    std::vector<RZPDFPageTextEdit::RecordPtr> records;
    std::vector<ObjectChange> objects;
    std::vector<RZPDFRedactedAnnotations::TextChange> annotations;

    bool empty() const { return records.empty() && objects.empty() && annotations.empty(); }
    void undo(RZPDFDocument &document) const
    {
        for (auto it = annotations.rbegin(); it != annotations.rend(); ++it)
            RZPDFRedactedAnnotations::undo(*it);
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            it->box->replaceTextStorage(*it->before);
        RZPDFPageTextEdit edit(document);
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            edit.restore(*it);
    }
    void redo(RZPDFDocument &document) const
    {
        RZPDFPageTextEdit edit(document);
        for (const auto &record : records)
            edit.apply(record);
        for (const ObjectChange &change : objects)
            change.box->replaceTextStorage(*change.after);
        for (const auto &change : annotations)
            RZPDFRedactedAnnotations::redo(change);
    }
    // Registers the way back (undoing) or forth again.
    static void registerInverse(RZPDFDocument &document, const std::shared_ptr<const Changes> &changes, bool undoing)
    {
        platform::UndoManager *undo = document.undoManager();
        if (undo) {
            RZPDFDocument *target = &document;
            undo->registerUndo(target, [target, changes, undoing] {
                if (undoing)
                    changes->undo(*target);
                else
                    changes->redo(*target);
                registerInverse(*target, changes, !undoing);
            });
        }
        document.updateChangeCount(undo && undo->isUndoing() ? platform::Document::ChangeUndone
                                                             : platform::Document::ChangeDone);
    }
};

RZPDFTextHitsEdit::RZPDFTextHitsEdit(RZPDFDocument &document, Action action, std::vector<PageHits> pages,
                                     std::vector<ObjectHits> objects)
    : m_document(document), m_action(action), m_pages(std::move(pages)), m_objects(std::move(objects)),
      m_changes(std::make_shared<Changes>())
{
    if (m_action != Action::Redact)
        return;
    // Redacting takes the text out of annotations only: out of every
    // annotation of a page with hits, with the page's own text, and out of
    // the annotations with hits on the other pages, after all pages.
    for (const PageHits &hits : m_pages)
        m_wholePages.emplace(hits.page, 0);
    for (const ObjectHits &hits : m_objects) {
        const RZPDFImprintPtr object = hits.object.lock();
        const int page = object && object->isAnnotation() ? m_document.indexOfPage(object->page()) : -1;
        if (page < 0)
            continue;
        if (const auto whole = m_wholePages.find(page); whole != m_wholePages.end()) {
            whole->second += int(hits.ranges.size());
            continue;
        }
        auto it = std::find_if(m_annotationPages.begin(), m_annotationPages.end(),
                               [&](const AnnotationPage &work) { return work.page == page; });
        if (it == m_annotationPages.end())
            it = m_annotationPages.insert(m_annotationPages.end(), {page, false, {}});
        it->objects.push_back(object);
        it->rows += int(hits.ranges.size());
    }
    m_objects.clear();
}

RZPDFTextHitsEdit::~RZPDFTextHitsEdit() = default;

bool RZPDFTextHitsEdit::step(int budgetMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        if (m_next >= total())
            return false;
        const int at = m_next;
        if (at >= int(m_pages.size() + m_objects.size())) {
            ++m_next;
            doAnnotations(m_annotationPages[size_t(at) - m_pages.size() - m_objects.size()]);
        } else if (at >= int(m_pages.size())) {
            ++m_next;
            doObject(m_objects[size_t(at) - m_pages.size()]);
        } else if (!m_pending) {
            // A page's work is two steps, the change computed then made, so
            // that a page of many hits holds the caller up half as long.
            m_pending = makePage(m_pages[size_t(at)], &m_pendingHits);
            if (!m_pending) {
                ++m_next;
                doWholePage(m_pages[size_t(at)].page);
            }
        } else {
            ++m_next;
            const RZPDFPageTextEdit::RecordPtr record = std::exchange(m_pending, nullptr);
            if (RZPDFPageTextEdit(m_document).apply(record)) {
                m_changes->records.push_back(record);
                m_acted += m_pendingHits;
            }
            doWholePage(m_pages[size_t(at)].page);
        }
    } while (timer.elapsed() < budgetMs);
    return m_next < total();
}

RZPDFPageTextEdit::RecordPtr RZPDFTextHitsEdit::makePage(const PageHits &hits, int *count) const
{
    const RZPDFPagePtr page = m_document.pageAtIndex(hits.page);
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return nullptr;
    std::vector<Range> ranges = hits.ranges;
    if (hits.text) {
        // Located once, when found; again only where the page has changed since.
        engine->prepareForSelection();
        const QString now = engine->pageString();
        if (now != *hits.text) {
            if (!m_relocator)
                return nullptr;
            ranges = m_relocator(now);
        }
    }
    const RZPDFPageTextEdit::Kind kind =
        m_action == Action::Redact ? RZPDFPageTextEdit::Kind::Redact : RZPDFPageTextEdit::Kind::Replace;
    const RZPDFPageTextEdit::RecordPtr record = RZPDFPageTextEdit::make(page, kind, ranges, m_style, m_replacement);
    if (record) {
        // Nothing is selected for typing after an edit of many hits.
        record->selectObject = -1;
        *count = int(ranges.size());
    }
    return record;
}

void RZPDFTextHitsEdit::doObject(const ObjectHits &hits)
{
    const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(hits.object.lock());
    // Gone, or no longer on a page of this document.
    if (!box || !box->textStorage() || m_document.indexOfPage(box->page()) < 0 || hits.ranges.empty())
        return;
    Changes::ObjectChange change{box, std::shared_ptr<QTextDocument>(box->textStorage()->clone()),
                                 std::shared_ptr<QTextDocument>(box->textStorage()->clone())};
    std::vector<Range> ranges = hits.ranges;
    // From the last, so the places of the others stay where they were.
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.location > b.location; });
    const int last = std::max(0, change.after->characterCount() - 1);
    for (const Range &r : ranges) {
        QTextCursor cursor(change.after.get());
        cursor.setPosition(std::clamp(r.location, 0, last));
        cursor.setPosition(std::clamp(r.end(), 0, last), QTextCursor::KeepAnchor);
        cursor.insertText(m_replacement);
    }
    box->replaceTextStorage(*change.after);
    m_changes->objects.push_back(std::move(change));
    m_acted += int(ranges.size());
}

void RZPDFTextHitsEdit::doWholePage(int page)
{
    if (const auto whole = m_wholePages.find(page); whole != m_wholePages.end())
        doAnnotations({page, true, {}, whole->second});
}

void RZPDFTextHitsEdit::doAnnotations(const AnnotationPage &work)
{
    const RZPDFPagePtr page = m_document.pageAtIndex(work.page);
    if (!page || !m_relocator)
        return;
    const Relocator find = m_relocator;
    const auto hits = [find](const QString &text) {
        std::vector<std::pair<int, int>> found;
        if (!text.isEmpty())
            for (const Range &r : find(text))
                found.emplace_back(r.location, r.length);
        return found;
    };
    // Objects that left the page since they were found are not there to change.
    const auto annotations =
        RZPDFRedactedAnnotations::annotationsOf(*page, work.whole ? RZPDFImprintList() : work.objects);
    if (!work.whole && annotations.empty())
        return;
    // The hits the search listed count as acted on; those found on the way do not.
    m_acted += work.rows;
    for (auto &change : RZPDFRedactedAnnotations::takeOut(annotations, hits))
        m_changes->annotations.push_back(std::move(change));
}

bool RZPDFTextHitsEdit::commit(const QString &actionName)
{
    if (m_changes->empty())
        return false;
    platform::UndoManager *undo = m_document.undoManager();
    if (undo)
        undo->beginUndoGrouping();
    Changes::registerInverse(m_document, m_changes, true);
    if (undo) {
        undo->setActionName(actionName);
        undo->endUndoGrouping();
    }
    m_changes = std::make_shared<Changes>();
    return true;
}

void RZPDFTextHitsEdit::cancel()
{
    m_pending = nullptr;
    m_changes->undo(m_document);
    m_changes = std::make_shared<Changes>();
    m_next = total();
    m_acted = 0;
}
