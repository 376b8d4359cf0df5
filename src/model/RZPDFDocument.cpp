/*
 * Holds a document's list of page objects and keeps it in step, index by index, with the page list
 * of the engine document underneath. Edits such as insertPage, addPages and setPages first call
 * completePages, then change the engine, and change m_pages after the engine has accepted;
 * assertPageList then compares the two sides. Reading goes through takeContentsForRead and
 * buildPagesFromEngine, which also schedules a background walk that completes the engine's list
 * and is followed by followCompletedPages on the document's thread. Changes are announced through
 * the notification center with the document as sender. Page sizes are cached behind a mutex, while
 * saving, exporting, printing and windows are left to companion objects made in the constructor.
 */
#include "model/RZPDFDocument.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFCollection.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFKit.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/KWDocInfoController.h"
#include "model/RZDocumentTypes.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFDocumentPrinting.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFDocumentRenderer.h"
#include "model/RZPDFDocumentSaving.h"
#include "model/RZPDFDocumentWindows.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "platform/FileBytes.h"
#include "platform/NotificationCenter.h"
#include "platform/WorkRoad.h"

#include <QFile>
#include <QLocale>
#include <QPageSize>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

const QString RZPDFPagesChangedNotification = QStringLiteral("pagesChanged");
const QString RZPDFPagesSavedOrRevertedNotification = QStringLiteral("pagesSavedOrReverted");
const QString RZPDFDocumentReorderedNotification = QStringLiteral("documentReordered");
const QString RZPDFEditModeNotification = QStringLiteral("editMode");
const QString RZPDFPreSaveNotification = QStringLiteral("preSave");
const QString RZPDFPostSaveNotification = QStringLiteral("postSave");
const QString RZPDFPagesListedNotification = QStringLiteral("pagesListed");
// Keys of the user info that pageChanged sends with pagesChanged. A key is left out when its value
// was not given, so receivers have to test for presence.
const QString RZPDFPageKey = QStringLiteral("page");
const QString RZPDFImprintKey = QStringLiteral("pageImprint");
const QString RZPDFImprintRectKey = QStringLiteral("pageImprintRect");
const QString RZPDFImprintPrevRectKey = QStringLiteral("pageImprintPrevRect");
const QString RZPDFEndEditingKey = QStringLiteral("endEditing");

namespace {

// A function-local static is built on first use, so a maker can be registered from another file's
// static initializer whatever order those run in.
std::vector<std::function<void(RZPDFDocument &)>> &companionMakers()
{
    static std::vector<std::function<void(RZPDFDocument &)>> makers;
    return makers;
}

// Stays empty until setSharedPrintInfo is called; until then sharedPrintInfo works out a default
// from the system locale.
std::optional<QPageLayout> &sharedLayout()
{
    static std::optional<QPageLayout> layout;
    return layout;
}

// Keeps positions: a null page gives a null entry instead of being skipped, so index i means the
// same page in both lists.
std::vector<std::shared_ptr<KWPDFPage>> enginePagesOf(const RZPDFPageList &pages)
{
    std::vector<std::shared_ptr<KWPDFPage>> engine;
    engine.reserve(pages.size());
    for (const RZPDFPagePtr &page : pages)
        engine.push_back(page ? page->pdfPage() : nullptr);
    return engine;
}

} // namespace

// Builds the five standard companions first and then runs the registered makers, which can
// therefore rely on saving, windows and the others being there. Makers run inside this
// constructor, so nothing of a derived class exists yet when they receive the document.
RZPDFDocument::RZPDFDocument(QObject *parent) : platform::Document(parent)
{
    // The initializer of a static local runs once per process, so the metatypes are registered
    // with the first document and not again for later ones.
    static const bool registered = [] {
        qRegisterMetaType<RZPDFPagePtr>();
        qRegisterMetaType<RZPDFImprintPtr>();
        return true;
    }();
    Q_UNUSED(registered);
    m_companions.add(new RZPDFDocumentReading(*this));
    m_companions.add(new RZPDFDocumentSaving(*this));
    m_companions.add(new RZPDFDocumentExport(*this));
    m_companions.add(new RZPDFDocumentWindows(*this));
    m_companions.add(new RZPDFDocumentPrinting(*this));
    for (const auto &make : companionMakers())
        make(*this);
    // Its windows answer the commands the document has no entry for.
    addCompanion(&documentWindows());
}

RZPDFDocument::~RZPDFDocument()
{
    // The handler captures a bare pointer to this document, and the engine is shared and may
    // outlive it. Left in place, a later completion of the page list would call into a destroyed
    // object.
    if (m_pdfDocument)
        m_pdfDocument->setPageListChangedHandler({});
    // Before the members they reach into go; each leaves the chain first.
    m_companions.clear([this](const platform::CompanionTable::Entry &entry) { removeCompanion(entry.responder); });
}

// Affects documents constructed from now on; existing ones get no new companion. Adding the same
// maker twice runs it twice.
void RZPDFDocument::addMaker(std::function<void(RZPDFDocument &)> make)
{
    companionMakers().push_back(std::move(make));
}

void RZPDFDocument::installDocumentFactory(platform::DocumentController *controller)
{
    if (!controller)
        return;
    // The type passed to the factory is ignored, as one class serves all types. The new document
    // has no parent, so whoever calls the factory has to take ownership.
    controller->setDocumentFactory([](const QString &) -> platform::Document * { return new RZPDFDocument; });
    controller->setDefaultType(QStringLiteral("application/pdf"));
}

QString RZPDFDocument::description() const
{
    // Gives a header with the class name and the address in hexadecimal, then one line per page.
    // metaObject() makes the name that of the actual class, derived ones included.
    QString text = QStringLiteral("[%1] (0x%2)")
                       .arg(QString::fromLatin1(metaObject()->className()))
                       .arg(quintptr(this), 0, 16);
    for (const RZPDFPagePtr &page : m_pages)
        text += QLatin1Char('\n') + page->description();
    return text;
}

// --- The engine document ---------------------------------------------------------

void RZPDFDocument::setPdfDocument(const EnginePtr &document)
{
    // Setting the same engine again must change nothing: going on would drop its handler and its
    // pending walk.
    if (m_pdfDocument == document)
        return;
    if (m_pdfDocument)
        m_pdfDocument->setPageListChangedHandler({});
    // Dropping the item also stops a walk that has not been enqueued yet, because the queued start
    // in completePagesLater compares its item with this member. The remembered bytes belong to the
    // old walk and go with it.
    m_pageCompletion.reset();
    m_bytesReadByCompletion.clear();
    // m_pages is not touched here. Callers clear or rebuild it themselves, otherwise it would
    // still wrap the pages of the previous engine.
    m_pdfDocument = document;
    emit pdfDocumentChanged();
}

void RZPDFDocument::keepExtraDocument(const EnginePtr &document)
{
    // Holds a shared reference for pages taken from another engine document. Null, the document's
    // own engine and one already kept are passed over, so repeated calls for pages of one source
    // add a single entry.
    if (document && document != m_pdfDocument
        && std::find(m_extraDocuments.begin(), m_extraDocuments.end(), document) == m_extraDocuments.end())
        m_extraDocuments.push_back(document);
}

bool RZPDFDocument::makeEmptyEngineDocument()
{
    EnginePtr engine;
    const QString path = KWPDFURLForBundleResource(QStringLiteral("blankpage"), QStringLiteral("pdf"));
    if (!path.isEmpty())
        engine = KWPDFDocument::initWithURL(path);
    // The resource has a page of its own, which must not show up in a document meant to be empty.
    // If it cannot be removed, the engine is dropped and the fallback below is used.
    if (engine && engine->pageCount() > 0 && !engine->removePageAtIndex(0))
        engine.reset();
    // Without the bundle file a new empty engine document serves as well.
    if (!engine)
        engine = KWPDFDocument::emptyDocument();
    if (!engine)
        return false;
    setPdfDocument(engine);
    return true;
}

// --- Lookups ------------------------------------------------------------------------

bool RZPDFDocument::isPortfolio() const
{
    return m_pdfDocument && m_pdfDocument->collection() != nullptr;
}

int RZPDFDocument::pageCount() const
{
    // Counts the wrapped pages, not the engine's; the two can differ until a completed engine list
    // has been followed.
    return int(m_pages.size());
}

RZPDFPagePtr RZPDFDocument::pageAtIndex(int index) const
{
    // Out-of-range indexes give null, so the -1 that indexOfPage returns for an unknown page can
    // be passed straight in.
    if (index < 0 || index >= pageCount())
        return nullptr;
    return m_pages[size_t(index)];
}

int RZPDFDocument::indexOfPage(const RZPDFPage *page) const
{
    // Compares by identity in a linear search: two page objects with equal content are different
    // pages here.
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].get() == page)
            return int(i);
    return -1;
}

int RZPDFDocument::pageIndexOfImprint(const RZPDFImprint *imprint) const
{
    if (!imprint)
        return -1;
    // Also gives -1 when the imprint has no page or its page is not in this document's list.
    const RZPDFPagePtr page = imprint->page();
    return page ? indexOfPage(page.get()) : -1;
}

RZPDFPageList RZPDFDocument::pagesInRange(int location, int length) const
{
    RZPDFPageList result;
    if (location < 0 || length <= 0)
        return result;
    // Clips the range at the end of the list. With 5 pages, location 3 and length 4, end is min(5,
    // 7) = 5 and the pages at 3 and 4 are returned.
    const int end = std::min(pageCount(), location + length);
    for (int i = location; i < end; ++i)
        result.push_back(m_pages[size_t(i)]);
    return result;
}

bool RZPDFDocument::needsOCR() const
{
    if (m_pages.empty())
        return false;
    // Looks at no more than the first two pages, so a long document is judged without visiting the
    // rest. One page among them that answers false makes the whole result false.
    const int count = std::min(pageCount(), 2);
    for (int i = 0; i < count; ++i)
        if (!m_pages[size_t(i)]->isOCRCandidateComputed())
            return false;
    return true;
}

QStringList RZPDFDocument::widgetNames() const
{
    // Names follow page order, then imprint order within a page. Duplicates stay in, so a name
    // carried by two imprints appears twice.
    QStringList names;
    for (const RZPDFPagePtr &page : m_pages)
        for (const RZPDFImprintPtr &imprint : page->imprints())
            if (imprint->answersFieldName())
                names.append(imprint->fieldName());
    return names;
}

bool RZPDFDocument::pageListIsConsistent() const
{
    // Without an engine the expected count is 0, so a document that lists pages but has no engine
    // is inconsistent. Beyond the count, the loop compares identity: page i must wrap the very
    // engine page at index i and name this document as its owner.
    const int engineCount = m_pdfDocument ? m_pdfDocument->pageCount() : 0;
    if (engineCount != pageCount())
        return false;
    for (int i = 0; i < engineCount; ++i) {
        const RZPDFPagePtr &page = m_pages[size_t(i)];
        if (!page || page->document() != this || page->pdfPage() != m_pdfDocument->pageAtIndex(i))
            return false;
    }
    return true;
}

bool RZPDFDocument::noneListedElsewhere(const RZPDFPageList &pages) const
{
    // The engine would take a page out of the other document's engine
    // document and leave that document's list out of step: callers pass
    // copies of other documents' pages.
    for (const RZPDFPagePtr &page : pages) {
        // Entries are dereferenced without a test, so callers reject null pages before they call
        // this.
        const RZPDFDocument *owner = page->document();
        // Having another owner is not enough to refuse a page: removePageAtIndex leaves a removed
        // page's document pointer set, so the owner's list is asked whether the page is still in
        // it.
        if (owner && owner != this && owner->indexOfPage(page.get()) >= 0)
            return false;
    }
    return true;
}

void RZPDFDocument::assertPageList() const
{
    // Qt compiles the assertion out of builds with QT_NO_DEBUG, where the comparison does not run
    // at all. Code must not depend on it to detect a mismatch.
    Q_ASSERT_X(pageListIsConsistent(), "RZPDFDocument", "page list and engine pages differ");
}

// --- The page list ---------------------------------------------------------------------

void RZPDFDocument::addPage(const RZPDFPagePtr &page)
{
    if (!page)
        return;
    // Extends the wrapper list alone: the engine is not changed and nothing is posted. The caller
    // has to see that the engine holds the same page at the same position.
    page->setDocument(this);
    m_pages.push_back(page);
}

bool RZPDFDocument::insertPage(const RZPDFPagePtr &page, int index)
{
    // Comes before the index is checked, since completing the list can change the page count and
    // so what a valid index is.
    completePages();
    // An index equal to the page count is accepted and appends. The null test has to stand first
    // because the later conditions dereference the page.
    if (!page || !page->pdfPage() || index < 0 || index > pageCount() || indexOfPage(page.get()) >= 0
        || !noneListedElsewhere({page}))
        return false;
    if (!m_pdfDocument && !makeEmptyEngineDocument())
        return false;
    // A page from another engine document lives on only while that document does.
    keepExtraDocument(page->pdfPage()->document());
    // The engine goes first: if it refuses the page, m_pages is still as it was and both sides
    // agree.
    if (!m_pdfDocument->insertPage(page->pdfPage(), index))
        return false;
    RZPDFPageList pages = m_pages;
    pages.insert(pages.begin() + index, page);
    m_pages = std::move(pages);
    page->setDocument(this);
    assertPageList();
    somePagesChanged();
    return true;
}

bool RZPDFDocument::removePage(const RZPDFPagePtr &page)
{
    // A null or unlisted page yields -1, which removePageAtIndex turns down with false.
    return removePageAtIndex(indexOfPage(page.get()));
}

bool RZPDFDocument::removePageAtIndex(int index)
{
    completePages();
    if (index < 0 || index >= pageCount())
        return false;
    if (!m_pdfDocument)
        return false;
    m_pdfDocument->outlineRoot(); // see setPages
    // As with inserting, the list is changed after the engine has agreed, so a refused removal
    // leaves both sides alone.
    if (!m_pdfDocument->removePageAtIndex(index))
        return false;
    RZPDFPageList pages = m_pages;
    pages.erase(pages.begin() + index);
    m_pages = std::move(pages);
    assertPageList();
    somePagesChanged();
    return true;
}

// Appends pages and carries over the outline entries that point to them. It works in three stages:
// check all pages, insert them into the engine with a way back, then extend m_pages and add one
// outline entry titled `title` that gathers the carried entries as children.
bool RZPDFDocument::addPages(const RZPDFPageList &pages, const QString &title)
{
    completePages();
    for (const RZPDFPagePtr &page : pages)
        if (!page || !page->pdfPage() || indexOfPage(page.get()) >= 0)
            return false;
    if (!noneListedElsewhere(pages))
        return false;
    if (!m_pdfDocument && !makeEmptyEngineDocument())
        return false;
    // The first new page goes in at the engine's current end: with 10 pages there, three added
    // pages get the indexes 10, 11 and 12.
    const int base = m_pdfDocument->pageCount();
    std::vector<std::shared_ptr<KWPDFOutline>> children;
    const std::shared_ptr<KWPDFPage> firstEnginePage = pages.empty() ? nullptr : pages.front()->pdfPage();
    RZPDFPageList added;
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::shared_ptr<KWPDFPage> engine = pages[i]->pdfPage();
        // Taken before the insertion, while the engine page still belongs to its source; the
        // outline entries to save are looked up in that source's outline.
        const EnginePtr source = engine->document();
        keepExtraDocument(source);
        if (source)
            engine->saveOutlineItemsPointingToThePageFromOutline(source->outlineRoot());
        if (!m_pdfDocument->insertPage(engine, base + int(i))) {
            // If the third page fails with base 10, two are in: the loop removes index 11, then
            // 10. Going from the back keeps the remaining indexes right.
            engine->clearSavedPointingOutlines();
            // Both sides or neither: take back what went in.
            for (size_t k = added.size(); k > 0; --k)
                m_pdfDocument->removePageAtIndex(base + int(k) - 1);
            return false;
        }
        engine->reconnectSavedPointingOutlinesToDocument(m_pdfDocument);
        // The entries of later pages come before those of earlier ones.
        const auto saved = engine->savedPointingOutlines();
        // Inserting at the front reverses the pages but not the entries of one page: a first page
        // with a1, a2 and a second with b1 give b1, a1, a2.
        children.insert(children.begin(), saved.begin(), saved.end());
        engine->clearSavedPointingOutlines();
        added.push_back(pages[i]);
    }
    // Only now: a page taken back above must not answer this document.
    for (const RZPDFPagePtr &page : added)
        page->setDocument(this);
    RZPDFPageList all = m_pages;
    all.insert(all.end(), added.begin(), added.end());
    m_pages = std::move(all);
    // An empty `pages` gets no outline entry, since there is no page to point to; the call still
    // succeeds and posts pagesChanged.
    if (firstEnginePage) {
        auto destination = std::make_shared<KWPDFDestination>();
        destination->setPage(firstEnginePage);
        // The test is for null, not for empty: a title left out becomes "---", while an empty but
        // non-null string is used as given.
        const auto entry = KWPDFOutline::outlineWithTitle(title.isNull() ? QStringLiteral("---") : title, 0,
                                                          QColor(), destination);
        entry->setChildren(children);
        m_pdfDocument->outlineRoot()->addChild(entry);
    }
    assertPageList();
    somePagesChanged();
    return true;
}

// Makes `pages` the whole page list in the given order. Null pages, pages without an engine page,
// a page listed twice and pages still listed by another document are refused before the engine is
// touched. Success posts documentReordered if the list differs, but not pagesChanged.
bool RZPDFDocument::setPages(const RZPDFPageList &pages, const QVariantList &pagesAnnotLinksDest)
{
    completePages();
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!pages[i] || !pages[i]->pdfPage())
            return false;
        for (size_t j = i + 1; j < pages.size(); ++j)
            if (pages[i] == pages[j])
                return false;
    }
    if (!noneListedElsewhere(pages))
        return false;
    if (!m_pdfDocument) {
        // Start from the bundle's blank page file, read as any file is.
        QFile file(KWPDFURLForBundleResource(QStringLiteral("blankpage"), QStringLiteral("pdf")));
        // The file is read only if it opens. When either step fails, makeEmptyEngineDocument gets
        // a chance before the call gives up.
        const bool read = file.open(QIODevice::ReadOnly)
            && readFromData(file.readAll(), QStringLiteral("application/pdf"), nullptr);
        if (!read && !makeEmptyEngineDocument())
            return false;
        // The blank page file carries no restrictions, so its permissions
        // are already those of a blank document.
        KWDocInfoController::blankDocument(this);
    }
    // Has to happen before the engine rearranges anything, because the pages may come from engine
    // documents that nothing else keeps alive.
    for (const RZPDFPagePtr &page : pages)
        keepExtraDocument(page->pdfPage()->document());
    // Taken after an engine has been provided above, so the way back leads to the list as it stood
    // right before the reordering.
    const RZPDFPageList previous = m_pages;
    // The outline is read before pages leave: an outline never read is
    // saved as the file had it, still naming the removed pages' objects,
    // which are no longer in the page tree. Read, its entries drop the
    // destinations of pages that are gone when it is written.
    m_pdfDocument->outlineRoot();
    if (!m_pdfDocument->setPagesFromArray(enginePagesOf(pages))) {
        // The engine may have stopped half-way: put its old order back.
        m_pdfDocument->setPagesFromArray(enginePagesOf(previous));
        return false;
    }
    m_pages = pages;
    for (size_t i = m_pages.size(); i > 0; --i) {
        const RZPDFPagePtr &page = m_pages[i - 1];
        page->setDocument(this);
        // An empty list leaves the pages' link destinations as they are. A shorter one clears the
        // rest: with 5 pages and 3 entries, the pages at 3 and 4 get an invalid QVariant.
        if (!pagesAnnotLinksDest.isEmpty())
            page->setAnnotLinksDest(i - 1 < size_t(pagesAnnotLinksDest.size())
                                        ? pagesAnnotLinksDest.at(qsizetype(i - 1))
                                        : QVariant());
    }
    assertPageList();
    // Announced only when the list changed; callers post pagesChanged
    // themselves.
    if (previous != pages)
        platform::NotificationCenter::defaultCenter().post(RZPDFDocumentReorderedNotification, this);
    return true;
}

QVariantList RZPDFDocument::savePagesAnnotLinksDestArray() const
{
    // Has one value per page in page order, the pairing setPages expects. A caller that reorders
    // pages has to reorder these values in the same way. A document without pages gives an empty
    // list, which setPages reads as leaving destinations alone.
    QVariantList list;
    list.reserve(qsizetype(m_pages.size()));
    for (const RZPDFPagePtr &page : m_pages)
        list.append(page->annotLinksDest());
    return list;
}

// --- Announcements -------------------------------------------------------------------

void RZPDFDocument::somePagesChanged()
{
    somePagesChangedWithUserInfo({});
}

void RZPDFDocument::somePagesChangedWithUserInfo(const QVariantMap &userInfo)
{
    platform::NotificationCenter::defaultCenter().post(RZPDFPagesChangedNotification, this, userInfo);
}

void RZPDFDocument::pageChanged(const RZPDFPagePtr &page, const RZPDFImprintPtr &imprint, const QRectF *rect,
                                const QRectF *prevRect, bool endEditing)
{
    // The rectangles are copied into the map, so the pointers passed in need to be valid only
    // during the call; null means the value is unknown or does not apply.
    QVariantMap info;
    if (page)
        info.insert(RZPDFPageKey, QVariant::fromValue(page));
    if (imprint)
        info.insert(RZPDFImprintKey, QVariant::fromValue(imprint));
    if (rect)
        info.insert(RZPDFImprintRectKey, *rect);
    if (prevRect)
        info.insert(RZPDFImprintPrevRectKey, *prevRect);
    // The presence of the key is the signal: it is left out for false instead of being sent with
    // another value.
    if (endEditing)
        info.insert(RZPDFEndEditingKey, QStringLiteral("true"));
    somePagesChangedWithUserInfo(info);
}

void RZPDFDocument::pagesSavedOrReverted()
{
    platform::NotificationCenter::defaultCenter().post(RZPDFPagesSavedOrRevertedNotification, this);
}

void RZPDFDocument::setEditMode(int mode)
{
    // Stored before the post, so an observer that asks for the mode gets the new one. Setting the
    // current mode again posts as well.
    m_editMode = mode;
    platform::NotificationCenter::defaultCenter().post(RZPDFEditModeNotification, this);
}

// --- Permissions -----------------------------------------------------------------------
// Content, annotation, form and assembly rights are locked while valid
// signatures exist, whatever the file allows.

#define RZ_PERMISSION(getter, signedLocks)                                                       \
    bool RZPDFDocument::getter() const                                                           \
    {                                                                                            \
        if (!m_pdfDocument)                                                                      \
            return true;                                                                         \
        return m_pdfDocument->getter() && !((signedLocks) && m_hasValidDigitalSignatures);      \
    }

// The second argument says whether valid signatures lock the right. With an engine that allows
// both modifying and copying and a valid signature, canModify gives false and canCopy gives true.
// Without an engine the answer is true for each right in this list.
RZ_PERMISSION(canAssembleDocument, true)
RZ_PERMISSION(canUserAssembleDocument, true)
RZ_PERMISSION(canFillForm, true)
RZ_PERMISSION(canUserFillForm, true)
RZ_PERMISSION(canModify, true)
RZ_PERMISSION(canUserModify, true)
RZ_PERMISSION(canModifyAnnotations, true)
RZ_PERMISSION(canUserModifyAnnotations, true)
RZ_PERMISSION(canCopy, false)
RZ_PERMISSION(canUserCopy, false)
RZ_PERMISSION(canPrint, false)
RZ_PERMISSION(canUserPrint, false)
RZ_PERMISSION(canPrintFullResolution, false)
RZ_PERMISSION(canUserPrintFullResolution, false)
RZ_PERMISSION(canExtract, false)
RZ_PERMISSION(canUserExtract, false)
#undef RZ_PERMISSION

#define RZ_PERMISSION_SETTER(setter)          \
    void RZPDFDocument::setter(bool on)       \
    {                                         \
        if (m_pdfDocument)                    \
            m_pdfDocument->setter(on);        \
    }

RZ_PERMISSION_SETTER(setCanAssembleDocument)
RZ_PERMISSION_SETTER(setCanCopy)
RZ_PERMISSION_SETTER(setCanFillForm)
RZ_PERMISSION_SETTER(setCanModify)
RZ_PERMISSION_SETTER(setCanModifyAnnotations)
RZ_PERMISSION_SETTER(setCanPrint)
RZ_PERMISSION_SETTER(setCanPrintFullResolution)
RZ_PERMISSION_SETTER(setCanExtract)
#undef RZ_PERMISSION_SETTER

// --- Geometry ---------------------------------------------------------------------------

QPageLayout RZPDFDocument::sharedPrintInfo()
{
    if (sharedLayout())
        return *sharedLayout();
    // Worked out afresh on each call and not stored, so it takes no effect on sharedLayout and
    // gives way as soon as a layout is set. Margins are zero.
    const bool metric = QLocale::system().measurementSystem() == QLocale::MetricSystem;
    return QPageLayout(QPageSize(metric ? QPageSize::A4 : QPageSize::Letter), QPageLayout::Portrait,
                       QMarginsF());
}

void RZPDFDocument::setSharedPrintInfo(const QPageLayout &layout)
{
    sharedLayout() = layout;
}

QPageLayout RZPDFDocument::printInfo() const
{
    // A document without a layout of its own follows later changes of the shared one; after
    // setPrintInfo it no longer does.
    return m_printInfo ? *m_printInfo : sharedPrintInfo();
}

void RZPDFDocument::setPrintInfo(const QPageLayout &layout)
{
    m_printInfo = layout;
}

int RZPDFDocument::defaultPageRotationWhenNone() const
{
    // Goes together with defaultPageSizeForCreation, which returns an upright sheet: the 90
    // degrees here are what make a page landscape.
    return printInfo().orientation() == QPageLayout::Landscape ? 90 : 0;
}

QRectF RZPDFDocument::defaultPageSizeForCreation() const
{
    // The sheet as the layout lays it out, exchanged back for landscape: a
    // new page keeps the paper upright and its rotation turns it, so a
    // landscape layout gives pages shown landscape.
    const QPageLayout layout = printInfo();
    // fullRectPoints already reflects the orientation. Landscape A4 comes as 842 x 595 and is
    // returned as 595 x 842; turned by 90 degrees it shows as 842 x 595 again.
    const QSizeF sheet = layout.fullRectPoints().size();
    if (layout.orientation() == QPageLayout::Landscape)
        return QRectF(0, 0, sheet.height(), sheet.width());
    return QRectF(QPointF(0, 0), sheet);
}

QRectF RZPDFDocument::defaultPageSizeWhenNone()
{
    // A fixed size that, unlike defaultPageSizeForCreation, does not depend on the print layout or
    // the locale.
    return QRectF(0, 0, 612, 792);
}

QRectF RZPDFDocument::bounds()
{
    if (m_computedDocumentBounds)
        return m_documentBounds;
    m_computedDocumentBounds = true;
    // The union covers the largest extent in both directions: pages of 600 x 800 and 800 x 600,
    // both at the origin, give 800 x 800, a size no single page has.
    for (const QRectF &page : *boundsOfPages())
        m_documentBounds = m_documentBounds.united(page);
    m_documentBounds.moveTo(0, 0);
    return m_documentBounds;
}

void RZPDFDocument::resetDocumentBounds()
{
    // Flag and rectangle have to be reset together. bounds() unites the pages into whatever the
    // rectangle holds, so a leftover value would keep the result from ever shrinking.
    m_computedDocumentBounds = false;
    m_documentBounds = QRectF();
}

QRectF RZPDFDocument::boundsOfPage(int index) const
{
    // An index outside the list gets the size a new page would have, so layouts have a sheet to
    // work with in an empty document. boundsOfFacingPage relies on this for index -1.
    if (index < 0 || index >= pageCount())
        return defaultPageSizeForCreation();
    return m_pages[size_t(index)]->bounds();
}

std::shared_ptr<const std::vector<QRectF>> RZPDFDocument::boundsOfPages() const
{
    // The layouts of a long document read every page's size several times
    // before its first frame: read once, the sizes hold until a page or any
    // engine document changes.
    {
        const std::lock_guard<std::mutex> lock(m_pageBoundsMutex);
        if (m_pageBounds.holdsFor(m_pages))
            return m_pageBounds.bounds;
    }
    // Read without holding the mutex, so a long read does not block other callers. Two threads may
    // both read at once; the later one to finish replaces the cache.
    RZPDFPageBoundsRead read = RZPDFPageBoundsRead::of(m_pages);
    // Has to be copied out before `read` is moved into the cache. The shared pointer also keeps a
    // caller's sizes valid after the cache has been replaced.
    const auto bounds = read.bounds;
    const std::lock_guard<std::mutex> lock(m_pageBoundsMutex);
    m_pageBounds = std::move(read);
    return bounds;
}

int RZPDFDocument::rotationOfPage(int index) const
{
    if (index < 0 || index >= pageCount())
        return defaultPageRotationWhenNone();
    return m_pages[size_t(index)]->rotationAngle();
}

QRectF RZPDFDocument::boundsOfFacingPage(int index, bool facingPageOne) const
{
    const int count = pageCount();
    int left;
    // With facingPageOne pages pair as 0-1, 2-3, 4-5, so index 5 gives left 4. Otherwise page 0
    // sits alone on the right and the pairs are 1-2, 3-4: index 4 gives left 3, and index 0 gives
    // left -1.
    if (facingPageOne)
        left = index - index % 2;
    else
        left = index % 2 ? index : index - 1;
    const int right = left + 1;
    // Without facingPageOne the left side counts as present even at -1, where boundsOfPage
    // supplies a default sheet as the blank half beside page 0.
    const bool leftPresent = facingPageOne ? left < count : true;
    QSizeF size;
    if (right < count && leftPresent) {
        const QRectF a = boundsOfPage(left);
        const QRectF b = boundsOfPage(right);
        size = QSizeF(a.width() + b.width(), std::max(a.height(), b.height()));
    } else if (leftPresent) {
        // A left page with nothing to its right still takes a full spread: with 5 pages and
        // facingPageOne, index 4 gives twice the width of page 4.
        const QRectF a = boundsOfPage(left);
        size = QSizeF(2 * a.width(), a.height());
    } else {
        // Reached when facingPageOne is set and the left index lies past the end, as in an empty
        // document.
        const QRectF a = defaultPageSizeForCreation();
        size = QSizeF(2 * a.width(), a.height());
    }
    return QRectF(QPointF(0, 0), size);
}

// --- Information -----------------------------------------------------------------------

KWDocInfoController *RZPDFDocument::infoController()
{
    // Made on first request. The owner is checked on later calls too, so a controller that was
    // pointed at another document is brought back to this one.
    if (!m_infoController)
        m_infoController = new KWDocInfoController(this);
    if (m_infoController->document() != this)
        m_infoController->setDocument(this);
    return m_infoController;
}

// --- What the application shell asks -----------------------------------------------------

void RZPDFDocument::setBlankPage(const QRectF &rect, int rotation)
{
    RZPDFPagePtr page = RZPDFPage::blankPageWithRect(rect, this);
    if (!page)
        return;
    // The rotation is set on the engine page before the page joins the list, so setPages announces
    // it already turned.
    if (rotation != 0)
        page->pdfPage()->setRotationAngle(rotation);
    setPages({page}, {});
}

void RZPDFDocument::setPortfolioFirstPage(int rotation)
{
    // A document that is a portfolio already keeps its engine. Otherwise the engine is exchanged,
    // and m_pages is cleared because its entries wrap pages of the old one.
    if (!isPortfolio()) {
        EnginePtr portfolio = KWPDFDocument::blankPortfolio();
        if (!portfolio)
            return;
        setPdfDocument(portfolio);
        m_pages.clear();
    }
    if (m_pdfDocument->pageCount() < 1)
        return;
    // Wraps the engine's first page anew and makes it the whole list; setPages then drops the
    // engine's other pages.
    RZPDFPagePtr page = RZPDFPage::pageWith(m_pdfDocument->pageAtIndex(0), this);
    if (rotation != 0)
        page->pdfPage()->setRotationAngle(rotation);
    setPages({page}, {});
}

void RZPDFDocument::blankDocumentInfo()
{
    KWDocInfoController::blankDocument(this);
}

void RZPDFDocument::setSuppressShowingPagesInWindowTitle(bool suppress)
{
    if (m_suppressShowingPagesInWindowTitle == suppress)
        return;
    m_suppressShowingPagesInWindowTitle = suppress;
    // The window title follows.
    emit displayNameChanged();
}

void RZPDFDocument::setDisplayName(const QString &name)
{
    platform::Document::setDisplayName(name);
    // A new name ends the suppression. displayNameChanged is emitted from that call only if
    // suppression was on.
    setSuppressShowingPagesInWindowTitle(false);
}

int RZPDFDocument::enginePageMode() const
{
    return m_pdfDocument ? m_pdfDocument->pageMode() : 0;
}

bool RZPDFDocument::shouldCloseWindow(QObject *window)
{
    return documentWindows().shouldCloseWindow(window);
}

void RZPDFDocument::makeWindowControllers()
{
    documentWindows().makeWindowControllers();
}

void RZPDFDocument::becomeBlankPortfolio()
{
    if (EnginePtr portfolio = KWPDFDocument::blankPortfolio()) {
        setPdfDocument(portfolio);
        m_pages.clear();
    }
}

// --- Reading and writing ------------------------------------------------------------------

void RZPDFDocument::buildPagesFromEngine(RZPDFPagesAhead ahead)
{
    RZPDFPageList &madeAhead = ahead.pages;
    // Holders may keep these page objects beyond the list, so they are detached. The owner test
    // spares a page that has since been given to another document.
    for (const RZPDFPagePtr &page : m_pages)
        if (page->document() == this)
            page->setDocument(nullptr);
    m_pages.clear();
    resetDocumentBounds();
    if (!m_pdfDocument)
        return;
    // Pages made ahead are taken all together or not at all: each must lie over the engine page at
    // its position and have no document yet. One mismatch and all pages are made anew below.
    bool taken = !madeAhead.empty();
    if (taken) {
        size_t i = 0;
        m_pdfDocument->visitPages([&](const std::shared_ptr<KWPDFPage> &page) {
            taken = taken && i < madeAhead.size() && madeAhead[i] && madeAhead[i]->isOver(page.get())
                && !madeAhead[i]->document();
            ++i;
        });
        // Catches a surplus: 4 pages made ahead for an engine with 3 leave i at 3. A shortage is
        // caught inside the visit, once i reaches the end of the list.
        taken = taken && i == madeAhead.size();
    }
    if (taken) {
        for (const RZPDFPagePtr &page : madeAhead)
            page->setDocument(this);
        m_pages = std::move(madeAhead);
        // Kept as a read of its own would keep them: it holds while the
        // counters have not moved since.
        const std::lock_guard<std::mutex> lock(m_pageBoundsMutex);
        m_pageBounds = std::move(ahead.bounds);
    } else {
        m_pages = RZPDFPage::pagesOver(*m_pdfDocument, this);
    }
    assertPageList();
    completePagesLater();
}

void RZPDFDocument::completePagesLater()
{
    const EnginePtr engine = m_pdfDocument;
    if (!engine || engine->pageListComplete())
        return;
    // A completion made by the engine itself (a save) is followed here
    // once back on the main thread; the handler goes with the document.
    engine->setPageListChangedHandler([this] {
        // The handler can run on the worker's thread, so the work on the list is queued to the
        // document's thread. The flag lets completePages follow the change at once when an edit
        // arrives before the queued call.
        m_pagesToFollow = true;
        QMetaObject::invokeMethod(this, [this] { followCompletedPages(); }, Qt::QueuedConnection);
    });
    // Captures the shared engine and not the document, so the engine stays alive for the walk even
    // if the document changes to another one.
    m_pageCompletion = platform::WorkItem::create([engine] { engine->completePageList(); },
                                                  platform::WorkItem::QoS::Utility);
    m_pageCompletion->notify(this, [this, engine] {
        // Cleared before letReadPagesGo is called: that method remembers the bytes again while a
        // walk is set, and no later notice of this walk would hand them on.
        m_pageCompletion.reset();
        // If the document has moved on to another engine in the meantime, the finished list is not
        // its own and is not followed.
        if (engine == m_pdfDocument)
            followCompletedPages();
        if (QByteArray bytes = std::exchange(m_bytesReadByCompletion, {}); !bytes.isEmpty())
            letReadPagesGo(bytes);
    });
    // Started once the event loop runs: a window made for the document is
    // built and shown without the walk sharing the processors and the
    // memory allocator, and a document used at once (a script's open and
    // save) completes its list itself where it needs it, instead of beside
    // the walk.
    // Only while it is still the document's walk: a new engine (a revert)
    // brings a walk of its own.
    QMetaObject::invokeMethod(
        this,
        [this, walk = std::weak_ptr<platform::WorkItem>(m_pageCompletion)] {
            if (const auto work = walk.lock(); work && work == m_pageCompletion)
                platform::WorkRoad::shared().enqueue(work);
        },
        Qt::QueuedConnection);
}

void RZPDFDocument::letReadPagesGo(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // The captured QByteArray shares its data, so the memory stays valid until the work is done
    // without being copied.
    const auto work
        = platform::WorkItem::create([bytes] { platform::letReadPagesGo(bytes); }, platform::WorkItem::QoS::Utility);
    // Let go once done: it holds the bytes.
    work->notify(this, [this, done = work.get()] {
        // A later call may already have put its own item here, which an earlier notice must not
        // drop. `done` is compared but not dereferenced; capturing the shared pointer instead
        // would let the item keep itself alive.
        if (m_readPagesLetGo.get() == done)
            m_readPagesLetGo.reset();
    });
    m_readPagesLetGo = work;
    platform::WorkRoad::shared().enqueue(work);
    // While the list is still being completed, the bytes are remembered so that the end of the
    // walk can let them go a second time.
    if (m_pageCompletion)
        m_bytesReadByCompletion = bytes;
}

void RZPDFDocument::completePages()
{
    // A list the worker changed is followed before an edit, not after it:
    // the edit would work on the pages as the counts placed them.
    if (m_pdfDocument && !m_pdfDocument->pageListComplete()) {
        // Completes the list on the calling thread, so the edit that follows sees the final pages
        // instead of waiting for the background walk.
        m_pdfDocument->completePageList();
        followCompletedPages();
    } else if (m_pagesToFollow) {
        followCompletedPages();
    }
}

void RZPDFDocument::followCompletedPages()
{
    m_pagesToFollow = false;
    if (!m_pdfDocument)
        return;
    // What the layouts last laid out: pages all of the first page's size
    // are left as they are, since laying them out again would move the
    // view under the user for nothing.
    std::shared_ptr<const std::vector<QRectF>> laidOut;
    {
        const std::lock_guard<std::mutex> lock(m_pageBoundsMutex);
        // Keeps the old sizes alive through the shared pointer; boundsOfPages below may replace
        // the cache they came from.
        laidOut = m_pageBounds.bounds;
    }
    const bool rewrapped = !pageListIsConsistent();
    if (rewrapped)
        rewrapPagesFromEngine();
    // The sizes read replace the first page's in every layout.
    resetDocumentBounds();
    // Sizes are compared by value. After a rewrap, or when no sizes had been read before,
    // pagesChanged is posted without comparing.
    if (rewrapped || !laidOut || *laidOut != *boundsOfPages())
        somePagesChanged();
    // Posted even if the layout stayed the same, so observers waiting for the complete list hear
    // of it.
    platform::NotificationCenter::defaultCenter().post(RZPDFPagesListedNotification, this);
}

void RZPDFDocument::rewrapPagesFromEngine()
{
    // Rebuilds the list in engine order and reuses the page objects whose engine pages are still
    // there, so references to them stay good. With A, B, C listed and the engine now at A, C, D,
    // the objects for A and C are kept, D gets a new one and B is detached.
    RZPDFPageList pages;
    if (m_pdfDocument) {
        const auto engine = m_pdfDocument->pages();
        // Looked up by engine page: a long document is rewrapped after every save.
        std::unordered_map<const KWPDFPage *, RZPDFPagePtr> byEngine;
        byEngine.reserve(m_pages.size());
        for (const RZPDFPagePtr &page : m_pages)
            byEngine.emplace(page->pdfPage().get(), page);
        pages.reserve(engine.size());
        for (const std::shared_ptr<KWPDFPage> &enginePage : engine) {
            const auto kept = byEngine.find(enginePage.get());
            pages.push_back(kept != byEngine.end() ? kept->second : RZPDFPage::pageWith(enginePage, this));
        }
    }
    std::unordered_set<const RZPDFPage *> keeping;
    keeping.reserve(pages.size());
    for (const RZPDFPagePtr &page : pages)
        keeping.insert(page.get());
    // Must run before m_pages is replaced, as the old list is the only record here of the pages
    // that fall away.
    for (const RZPDFPagePtr &page : m_pages)
        if (!keeping.count(page.get()) && page->document() == this)
            page->setDocument(nullptr);
    m_pages = std::move(pages);
    for (const RZPDFPagePtr &page : m_pages)
        page->setDocument(this);
    resetDocumentBounds();
    assertPageList();
}

RZPDFDocument::ReadSnapshot RZPDFDocument::takeContentsForRead()
{
    // Copies engine, pages and the signature flag before anything is cleared. The snapshot's
    // references keep the old contents alive during the read, so a failure can put them back
    // through restoreContentsAfterFailedRead.
    ReadSnapshot snapshot{m_pdfDocument, m_pages, m_hasValidDigitalSignatures};
    m_pages.clear();
    setPdfDocument(nullptr);
    resetDocumentBounds();
    return snapshot;
}

void RZPDFDocument::restoreContentsAfterFailedRead(ReadSnapshot snapshot)
{
    // Detaches the pages a failed read may have left behind before the earlier ones return.
    for (const RZPDFPagePtr &page : m_pages)
        if (page->document() == this)
            page->setDocument(nullptr);
    m_pages = std::move(snapshot.pages);
    for (const RZPDFPagePtr &page : m_pages)
        page->setDocument(this);
    // Emits pdfDocumentChanged if the engine differs; the old pages are back in the list by then,
    // so a directly connected slot finds them.
    setPdfDocument(snapshot.engine);
    m_hasValidDigitalSignatures = snapshot.hasValidDigitalSignatures;
    resetDocumentBounds();
}

void RZPDFDocument::documentLoaded()
{
    // Tests the member instead of calling infoController(), which would create a controller merely
    // to tell it about the load.
    if (m_infoController)
        m_infoController->documentLoaded();
    emit loaded();
}

QString RZPDFDocument::fileNameExtension(const QString &type, SaveOperationType) const
{
    const QString mime = RZDocumentTypes::mimeTypeForType(RZDocumentTypes::typeForMimeType(type));
    // Types other than TIFF, unknown ones included, fall back to "pdf"; the kind of save makes no
    // difference.
    return mime == QStringLiteral("image/tiff") ? QStringLiteral("tiff") : QStringLiteral("pdf");
}

QStringList RZPDFDocument::writableTypes(SaveOperationType) const
{
    // A page list is written as a PDF or, page by page, as a TIFF image.
    return {QStringLiteral("application/pdf"), QStringLiteral("image/tiff")};
}
