#include "model/edits/RZPDFTextHitsEdit.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "kwpdf/KWPDFTextPage.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFRedactedAnnotations.h"
#include "model/edits/RZPDFRedactedDocumentTexts.h"
#include "model/edits/RZPDFRedactedObjectTexts.h"
#include "model/edits/RZPDFRedactionLeftovers.h"
#include "model/imprints/RZPDFAnnotationMarkup.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/DocumentController.h" // Document.h needs it complete
#include "platform/UndoManager.h"

#include <QElapsedTimer>
#include <QPolygonF>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace {

// Places the highlights of one page, or takes them away, registering nothing.
void placeMarkups(RZPDFDocument &document, const RZPDFImprintInsertion::PageEntry &entry, bool placing)
{
    platform::UndoManager *undo = document.undoManager();
    if (undo)
        undo->disableUndoRegistration();
    RZPDFImprintInsertion::PagesRecord record;
    (placing ? record.insert : record.remove).push_back(entry);
    RZPDFImprintInsertion::addRemoveItemsInPages(document, record);
    if (undo)
        undo->enableUndoRegistration();
}

} // namespace

// What the edit changed, in the order done: put back in the reverse order.
struct RZPDFTextHitsEdit::Changes {
    struct ObjectChange {
        std::shared_ptr<RZPDFTextImprint> box;
        std::shared_ptr<QTextDocument> before, after;
    };
    std::vector<RZPDFPageTextEdit::RecordPtr> records;
    std::vector<ObjectChange> objects;
    std::vector<RZPDFImprintInsertion::PageEntry> markups;
    std::vector<RZPDFRedactedAnnotations::TextChange> annotations;
    std::vector<RZPDFRedactedDocumentTexts::Change> documentTexts;

    bool empty() const
    {
        return records.empty() && objects.empty() && markups.empty() && annotations.empty() && documentTexts.empty();
    }
    void undo(RZPDFDocument &document) const
    {
        for (auto it = documentTexts.rbegin(); it != documentTexts.rend(); ++it)
            it->undo();
        for (auto it = annotations.rbegin(); it != annotations.rend(); ++it)
            RZPDFRedactedAnnotations::undo(*it);
        for (auto it = markups.rbegin(); it != markups.rend(); ++it)
            placeMarkups(document, *it, false);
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
        for (const auto &entry : markups)
            placeMarkups(document, entry, true);
        for (const auto &change : annotations)
            RZPDFRedactedAnnotations::redo(change);
        for (const auto &change : documentTexts)
            change.redo();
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
    // Highlighting leaves the objects' text alone; replacing changes it.
    if (m_action == Action::Highlight)
        m_objects.clear();
    if (m_action != Action::Redact)
        return;
    // Redacting takes the text out of every annotation of a page with hits,
    // with the page's own text, and out of the annotations with hits on the
    // other pages, after all pages; out of text objects as replacing does.
    for (const PageHits &hits : m_pages)
        m_wholePages.insert(hits.page);
    std::vector<ObjectHits> texts;
    for (const ObjectHits &hits : m_objects) {
        const RZPDFImprintPtr object = hits.object.lock();
        m_listed.push_back(hits.object);
        if (object && !object->isAnnotation()) {
            texts.push_back(hits);
            continue;
        }
        const int page = object ? m_document.indexOfPage(object->page()) : -1;
        if (page < 0)
            continue;
        if (m_wholePages.count(page))
            continue;
        auto it = std::find_if(m_annotationPages.begin(), m_annotationPages.end(),
                               [&](const AnnotationPage &work) { return work.page == page; });
        if (it == m_annotationPages.end())
            it = m_annotationPages.insert(m_annotationPages.end(), {page, false, {}});
        it->objects.push_back(object);
    }
    m_objects = std::move(texts);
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
        if (at >= changeSteps()) {
            ++m_next;
            endStep(at - changeSteps());
        } else if (at >= int(m_pages.size() + m_objects.size())) {
            ++m_next;
            doAnnotations(m_annotationPages[size_t(at) - m_pages.size() - m_objects.size()]);
        } else if (at >= int(m_pages.size())) {
            ++m_next;
            doObject(m_objects[size_t(at) - m_pages.size()]);
        } else if (!m_pending && !m_pendingMarkups.page) {
            // A page's work is two steps, the change computed then made, so
            // that a page of many hits holds the caller up half as long.
            if (m_action == Action::Highlight)
                m_pendingMarkups = makeMarkups(m_pages[size_t(at)]);
            else
                m_pending = makePage(m_pages[size_t(at)], &m_pendingHits);
            if (!m_pending && !m_pendingMarkups.page) {
                ++m_next;
                doWholePage(m_pages[size_t(at)].page);
            }
        } else if (m_pendingMarkups.page) {
            ++m_next;
            const RZPDFImprintInsertion::PageEntry entry = std::exchange(m_pendingMarkups, {});
            placeMarkups(m_document, entry, true);
            m_changes->markups.push_back(entry);
            m_acted += int(entry.imprints.size());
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

bool RZPDFTextHitsEdit::locate(const PageHits &hits, RZPDFPagePtr *page, std::vector<Range> *ranges) const
{
    *page = m_document.pageAtIndex(hits.page);
    const RZPDFPage::EnginePage engine = *page ? (*page)->pdfPage() : nullptr;
    if (!engine)
        return false;
    *ranges = hits.ranges;
    if (hits.text) {
        // Located once, when found; again only where the page has changed since.
        engine->prepareForSelection();
        const QString now = engine->pageString();
        if (now != *hits.text) {
            if (!m_relocator)
                return false;
            *ranges = m_relocator(now);
        }
    }
    return true;
}

RZPDFPageTextEdit::RecordPtr RZPDFTextHitsEdit::makePage(const PageHits &hits, int *count)
{
    RZPDFPagePtr page;
    std::vector<Range> ranges;
    if (!locate(hits, &page, &ranges))
        return nullptr;
    const RZPDFPageTextEdit::Kind kind =
        m_action == Action::Redact ? RZPDFPageTextEdit::Kind::Redact : RZPDFPageTextEdit::Kind::Replace;
    QString refusal;
    const RZPDFPageTextEdit::RecordPtr record =
        RZPDFPageTextEdit::make(page, kind, ranges, m_style, m_replacement, &refusal);
    if (!refusal.isEmpty())
        m_refused << RZLocalizedString(QStringLiteral("page %1: %2")).arg(hits.page + 1).arg(refusal);
    if (record) {
        // Nothing is selected for typing after an edit of many hits.
        record->selectObject = -1;
        *count = int(ranges.size());
    }
    return record;
}

RZPDFImprintInsertion::PageEntry RZPDFTextHitsEdit::makeMarkups(const PageHits &hits) const
{
    RZPDFImprintInsertion::PageEntry entry;
    RZPDFPagePtr page;
    std::vector<Range> ranges;
    if (!locate(hits, &page, &ranges))
        return entry;
    const RZPDFPage::EnginePage engine = page->pdfPage();
    engine->prepareForSelection();
    const QPointF origin = page->croppedMediaBox().topLeft();
    for (const Range &range : ranges) {
        // Upper left, upper right, lower left, lower right of each line (y up).
        QList<QPointF> quads;
        for (const QRectF &r : lineRects(*engine, range))
            quads << QPointF(r.left(), r.bottom()) << QPointF(r.right(), r.bottom()) << QPointF(r.left(), r.top())
                  << QPointF(r.right(), r.top());
        if (quads.isEmpty())
            continue;
        // The quad points go to the file in the page's own space; the
        // rectangle is in the objects' page space.
        const QRectF rect = QPolygonF(quads).boundingRect().translated(-origin);
        const auto markup = RZPDFAnnotationMarkup::markupWithRect(rect, quads, QStringLiteral("Highlight"), page.get());
        if (!markup)
            continue;
        markup->setColor(m_color);
        entry.imprints.push_back(markup);
    }
    if (!entry.imprints.empty())
        entry.page = page;
    return entry;
}

QRectF RZPDFTextHitsEdit::rectForRange(const KWPDFTextPage &text, const KWPDFBaseline &line, int from, int to)
{
    QRectF rect;
    const int a = std::max(from, line.start), b = std::min(to, line.end() - 1);
    for (int i = a; i <= b && i < int(text.characters.size()); ++i) {
        const QRectF box = text.characters[size_t(i)].bounds;
        if (!box.isNull())
            rect = rect.isNull() ? box : rect.united(box);
    }
    return rect;
}

std::vector<QRectF> RZPDFTextHitsEdit::lineRects(const KWPDFPage &engine, const Range &range)
{
    std::vector<QRectF> rects;
    if (range.location < 0 || range.length <= 0)
        return rects;
    const int last = range.end() - 1;
    const auto text = engine.textPage();
    if (!text)
        return rects;
    for (const KWPDFBaseline &line : engine.baselinesFromCharPosition(range.location, last)) {
        const QRectF rect = rectForRange(*text, line, range.location, last);
        if (!rect.isNull())
            rects.push_back(rect);
    }
    return rects;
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
    if (m_wholePages.count(page))
        doAnnotations({page, true, {}});
}

RZPDFRedactedAnnotations::Finder RZPDFTextHitsEdit::finder() const
{
    const Relocator find = m_relocator;
    return [find](const QString &text) {
        RZPDFRedactedAnnotations::Hits found;
        if (!text.isEmpty())
            for (const Range &r : find(text))
                found.emplace_back(r.location, r.length);
        return found;
    };
}

void RZPDFTextHitsEdit::doAnnotations(const AnnotationPage &work)
{
    const RZPDFPagePtr page = m_document.pageAtIndex(work.page);
    if (!page || !m_relocator)
        return;
    const RZPDFRedactedAnnotations::Finder hits = finder();
    // Objects that left the page since they were found are not there to change.
    const auto annotations =
        RZPDFRedactedAnnotations::annotationsOf(*page, work.whole ? RZPDFImprintList() : work.objects);
    if (!work.whole && annotations.empty())
        return;
    // Every hit taken out counts, listed by the search or found on the way.
    int taken = 0;
    for (auto &change : RZPDFRedactedAnnotations::takeOut(annotations, hits, &taken))
        m_changes->annotations.push_back(std::move(change));
    m_acted += taken;
}

void RZPDFTextHitsEdit::setWholeDocument(bool whole)
{
    m_wholeDocument = whole;
    m_otherPages.clear();
    if (!whole)
        return;
    // A note or author holding the word sits on any page, hits in its text
    // or not, and the search lists only what shows on the page.
    for (int page = 0; page < m_document.pageCount(); ++page)
        if (!m_wholePages.count(page))
            m_otherPages.push_back(page);
}

int RZPDFTextHitsEdit::endSteps() const
{
    if (!m_wholeDocument || m_action != Action::Redact || !m_relocator)
        return 0;
    return int(m_otherPages.size()) + 1 + int(m_pages.size()) + 2;
}

void RZPDFTextHitsEdit::endStep(int at)
{
    // Every page's text read again at once held the window for seconds on
    // long documents: the end goes page by page, as the edit did.
    if (at == 0) {
        m_left.clear();
        m_leftInTexts.clear();
        m_namedInTexts.clear();
        m_leftInPages = 0;
    }
    const int others = int(m_otherPages.size());
    if (at < others) {
        doAnnotations({m_otherPages[size_t(at)], true, {}});
        return;
    }
    if (at == others) {
        RZPDFRedactedDocumentTexts::Result result = RZPDFRedactedDocumentTexts::takeOut(m_document, finder());
        m_acted += result.hits;
        // The pages' thumbnails are pictures of them before the redaction.
        if (m_acted > 0)
            RZPDFRedactedObjectTexts::dropThumbnails(m_document, result);
        for (auto &change : result.changes)
            m_changes->documentTexts.push_back(std::move(change));
        m_leftInTexts = result.left;
        m_namedInTexts = result.named;
        return;
    }
    // What the pages and their objects still hold of it, looked for again.
    const int page = at - others - 1;
    if (page < int(m_pages.size())) {
        const RZPDFPagePtr now = m_document.pageAtIndex(m_pages[size_t(page)].page);
        const RZPDFPage::EnginePage engine = now ? now->pdfPage() : nullptr;
        if (engine) {
            engine->prepareForSelection();
            const int found = int(m_relocator(engine->pageString()).size());
            m_leftInPages += found;
            // Named as hits in the page text: not again as the streams
            // that draw them.
            if (const auto content = found > 0 ? engine->pageContent() : nullptr)
                for (const KWPDFPageContent::Stream &stream : content->streams)
                    m_namedInTexts.insert({stream.objectNumber, QByteArray()});
        }
        return;
    }
    if (page > int(m_pages.size())) {
        m_left << RZPDFRedactionLeftovers::placesOf(m_document, finder(), m_namedInTexts, m_left);
        return;
    }
    const RZPDFRedactedAnnotations::Finder hits = finder();
    int inObjects = 0;
    for (const std::weak_ptr<RZPDFImprint> &listed : m_listed) {
        const RZPDFImprintPtr object = listed.lock();
        if (object && m_document.indexOfPage(object->page()) >= 0)
            inObjects += int(hits(object->searchStringRep()).size());
    }
    if (m_leftInPages > 0)
        m_left << RZLocalizedString(m_leftInPages == 1 ? QStringLiteral("%1 hit in the page text")
                                                       : QStringLiteral("%1 hits in the page text"))
                      .arg(m_leftInPages);
    if (inObjects > 0)
        m_left << RZLocalizedString(inObjects == 1 ? QStringLiteral("%1 hit in page objects")
                                                   : QStringLiteral("%1 hits in page objects"))
                      .arg(inObjects);
    m_left << m_leftInTexts;
}

bool RZPDFTextHitsEdit::commit(const QString &actionName)
{
    // Committed before its steps were all taken, the edit still ends as a
    // whole-document redaction does: the end's steps run now.
    if (endSteps() > 0) {
        for (m_next = std::max(m_next, changeSteps()); m_next < total();)
            endStep(m_next++ - changeSteps());
    }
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
    m_pendingMarkups = {};
    m_changes->undo(m_document);
    m_changes = std::make_shared<Changes>();
    m_next = total();
    m_acted = 0;
}
