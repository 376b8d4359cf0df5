/*
 * Answers questions about one PDF page by asking the C engine for it through its document, and
 * keeps the last reading of the geometry so that it can be asked again without the document's
 * lock. A kept reading counts only for the document and the document generation it was taken at.
 * Box and rotation edits run through one helper that raises the generations on success, so older
 * readings stop matching. A small state mutex guards the kept reading and the weak document
 * pointer, while the page's place in the list and its objects are read under the document's lock.
 * Copying a page and recording its drawing go to the engine's page tree and pick up the state they
 * need under that lock.
 */
#include "kwpdf/KWPDFPage.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFFileCopies.h"
#include "kwpdf/KWPDFImprintPrivate.h"
#include "kwpdf/KWPDFPageTextCache.h"

#include <QtMath>
#include <valgrind/helgrind.h>

#include <algorithm>
#include <cmath>
#include <iterator>

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
// The two-point constructor keeps negative sizes: corners (100, 200) and (0, 0) would give a width
// of -100. Normalising turns them into 100 by 200 at the origin.
QRectF toRect(const kw_rect &r)
{
    return QRectF(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1)).normalized();
}

// Engine rectangles are single precision, so a box written through here can read back slightly
// different from the doubles passed in.
kw_rect toKw(const QRectF &r)
{
    const QRectF n = r.normalized();
    return {float(n.left()), float(n.top()), float(n.right()), float(n.bottom())};
}
} // namespace


// Runs an edit of the page; on success the document and the page count a change.
template<typename Fn>
static bool editPage(KWPDFPage *page, const std::shared_ptr<KWPDFDocument> &doc, Fn fn)
{
    const bool done = kwpdf::withPageDocument(page, doc, false, [&](KWPDFDocument::Private *d) {
        // The engine's status stays in here: callers learn that an edit failed, not why.
        kw_status st;
        const bool ok = fn(d, &st);
        if (ok)
            d->touch();
        return ok;
    });
    // A failed edit leaves the page's counter alone, so whatever is cached for the page stays
    // valid.
    if (done)
        page->bumpGeneration();
    return done;
}

// The page starts with index -1, on no page list, and holds its document weakly.
KWPDFPage::KWPDFPage(const std::shared_ptr<KWPDFDocument> &doc, int objectNumber)
    : m_document(doc), m_objectNumber(objectNumber)
{
    // Tells Helgrind that a new, non-recursive mutex lives here, the counterpart of the note in
    // the destructor. Outside Valgrind both do nothing.
    VALGRIND_HG_MUTEX_INIT_POST(m_stateMutex.native_handle(), 0);
    kwpdf::noteDocumentChange();
}

KWPDFPage::~KWPDFPage()
{
    KWPDFPageTextCache::forget(this);
    // The standard mutex never tells a thread checker it comes and goes: a
    // lock made later at this address would inherit this one's lock order.
    VALGRIND_HG_MUTEX_DESTROY_PRE(m_stateMutex.native_handle());
}

// The mutex is needed because setDocument() may assign the weak pointer on another thread. The
// answer keeps the document alive while the caller works, and is null once the document is gone.
std::shared_ptr<KWPDFDocument> KWPDFPage::document() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_document.lock();
}

int KWPDFPage::pageIndex() const
{
    auto doc = document();
    if (!doc)
        return -1;
    // The index belongs to the document's page list, so the document's lock guards it, not the
    // page's state mutex.
    Lock lock(doc->d_func()->mutex);
    return m_index;
}

// Geometry is matched against the document's counter, so raising it outdates the readings of all
// the document's pages, not only this one's.
void KWPDFPage::bumpGeneration()
{
    ++m_generation;
    if (auto doc = document())
        ++doc->d_func()->generation;
    kwpdf::noteDocumentChange();
}

// The kept geometry is not cleared: it names the document it was read from, so cachedGeometry()
// refuses it for another one.
void KWPDFPage::setDocument(const std::shared_ptr<KWPDFDocument> &doc)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_document = doc;
    }
    // Comes after the assignment, so that whoever sees the new epoch also finds the new document.
    kwpdf::noteDocumentChange();
}

namespace {
// Constant-initialised, so usable from any static initialiser.
std::atomic<quint64> geometryEpochCounter{1};
} // namespace

void kwpdf::noteDocumentChange()
{
    ++geometryEpochCounter;
}

quint64 KWPDFPage::geometryEpoch()
{
    return geometryEpochCounter.load();
}

namespace {
// Here num is the page's object number, not its place in the page list.
bool pageInfo(KWPDFDocument::Private *d, int num, kw_page_info *info)
{
    kw_status st;
    return kw_page_info_get(d->pdf, num, info, &st) == 0;
}

// Whether both point at the same document, without touching its counts
// (the cached weak pointer keeps its owner's identity until it goes).
bool sameDocument(const std::weak_ptr<KWPDFDocument> &a, const std::shared_ptr<KWPDFDocument> &b)
{
    // Two owners are the same when neither orders before the other. A fresh Geometry holds no
    // document and so never matches a live one.
    return !a.owner_before(b) && !b.owner_before(a);
}

// A crop box of (50, 50) to (700, 700) on a 612 by 792 media box gives (50, 50) to (612, 700). One
// that is empty or wholly outside gives the media box.
QRectF croppedBox(const QRectF &cropBox, const QRectF &mediaBox)
{
    const QRectF cropped = cropBox.intersected(mediaBox);
    return cropped.isEmpty() ? mediaBox : cropped;
}
} // namespace

// The identity is the answer for an upright page and also for one that cannot be read, so callers
// cannot tell the two apart.
QTransform kwpdf::uprightToPage(kw_doc *pdf, int pageObject)
{
    kw_page_info info;
    kw_status st;
    // The double modulo brings negative angles into range: -90 becomes 270, and -360 becomes 0.
    if (!pdf || kw_page_info_get(pdf, pageObject, &info, &st) != 0 || ((info.rotate % 360) + 360) % 360 == 0)
        return {};
    const QRectF crop = croppedBox(toRect(info.cropbox), toRect(info.mediabox));
    const bool quarter = ((info.rotate % 180) + 180) % 180 == 90;
    // A 612 by 792 page turned by 90 is shown 612 high. The flip below maps y to 612 - y, so the
    // shown top edge at 0 lands at 612.
    const double shownHeight = quarter ? crop.width() : crop.height();
    // PDF space -> shown (y down) -> shown (y up) -> moved by the box's origin.
    const QTransform toUpright = fromKwMatrix(info.ctm) * QTransform(1, 0, 0, -1, 0, shownHeight)
        * QTransform::fromTranslate(crop.x(), crop.y());
    return toUpright.isInvertible() ? toUpright.inverted() : QTransform();
}

// Both tests are needed, as each document counts its own generations and two may stand at the same
// number. *out is untouched when the answer is false.
bool KWPDFPage::cachedGeometry(const std::shared_ptr<KWPDFDocument> &doc, quint64 generation, Boxes *out) const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_geometry.generation != generation || !sameDocument(m_geometry.document, doc))
        return false;
    *out = m_geometry.boxes();
    return true;
}

// Tries the kept reading first and goes to the engine only when that is outdated. *out is left
// alone on failure, so callers choose their own fallback.
bool KWPDFPage::geometry(Boxes *out) const
{
    const auto doc = document();
    if (!doc)
        return false;
    // The document's generation moves on with every change of the document,
    // whichever way it was made. Read before the page: a change made
    // meanwhile leaves the next reader to read again.
    const quint64 generation = doc->d_func()->generation.load();
    if (cachedGeometry(doc, generation, out))
        return true;
    kw_page_info info;
    const bool ok = kwpdf::withPageDocument(this, doc, false,
                                            [&](KWPDFDocument::Private *d) { return pageInfo(d, m_objectNumber, &info); });
    if (!ok)
        return false;
    *out = KWPDFDocument::Private::keepGeometry(*this, info, doc, generation);
    return true;
}

KWPDFPage::Boxes KWPDFDocument::Private::keepGeometry(const KWPDFPage &page, const kw_page_info &info,
                                                      const std::shared_ptr<KWPDFDocument> &doc, quint64 generation)
{
    KWPDFPage::Geometry read;
    const kw_rect &media = info.mediabox, &crop = info.cropbox;
    const kw_matrix &m = info.ctm;
    // A braced list lives only until the end of its statement, so it must be copied in the same
    // expression. Corners are kept in the engine's order; boxes() sorts them.
    std::copy_n(std::begin({media.x0, media.y0, media.x1, media.y1}), 4, read.mediaBox);
    std::copy_n(std::begin({crop.x0, crop.y0, crop.x1, crop.y1}), 4, read.cropBox);
    std::copy_n(std::begin({m.a, m.b, m.c, m.d, m.e, m.f}), 6, read.pageToDisplay);
    read.rotation = info.rotate;
    read.hasGroup = info.has_group != 0;
    read.hasAnnotations = info.has_annots != 0;
    read.generation = generation;
    read.document = doc;
    std::lock_guard<std::mutex> lock(page.m_stateMutex);
    // Of two readers, one at generation 7 may finish after one at 8; its reading is then returned
    // but not kept. Numbers of different documents do not compare, so another document's reading
    // is always replaced.
    if (!sameDocument(page.m_geometry.document, doc) || generation >= page.m_geometry.generation)
        page.m_geometry = read;
    return read.boxes();
}

KWPDFPage::Boxes KWPDFPage::Geometry::boxes() const
{
    Boxes out;
    out.mediaBox = toRect({mediaBox[0], mediaBox[1], mediaBox[2], mediaBox[3]});
    out.cropBox = toRect({cropBox[0], cropBox[1], cropBox[2], cropBox[3]});
    out.rotation = rotation;
    out.hasGroup = hasGroup;
    out.hasAnnotations = hasAnnotations;
    const float *m = pageToDisplay;
    out.pageToDisplay = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    return out;
}

// The answers keep the order of the pages. Each page tries its kept reading, then the document's
// provisional size, then a full read.
std::vector<KWPDFPage::CroppedBox> KWPDFPage::croppedMediaBoxes(const std::vector<const KWPDFPage *> &pages)
{
    std::vector<CroppedBox> boxes(pages.size());
    // The pages of one document take its pointer and generation once.
    std::shared_ptr<KWPDFDocument> doc;
    quint64 generation = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        const KWPDFPage *page = pages[i];
        if (!page)
            continue;
        bool same = false;
        if (doc) {
            std::lock_guard<std::mutex> lock(page->m_stateMutex);
            // Comparing owners avoids locking the weak pointer again: 500 pages of one document
            // with valid kept readings lock it once.
            same = sameDocument(page->m_document, doc);
        }
        // A page without a document sets doc to null, so the next page starts afresh.
        if (!same && (doc = page->document()))
            generation = doc->d_func()->generation.load();
        Boxes g;
        if (doc && page->cachedGeometry(doc, generation, &g))
            boxes[i] = {croppedBox(g.cropBox, g.mediaBox), g.rotation};
        else if (doc && page->m_unchecked.load() && doc->d_func()->pagesUnchecked.load()) {
            // Not read yet: the first page's size, until the list is completed.
            g = doc->d_func()->provisional.boxes();
            // This size is not kept in the page, so a later geometry() still reads the page's own.
            boxes[i] = {croppedBox(g.cropBox, g.mediaBox), g.rotation};
        } else
            boxes[i].box = page->croppedMediaBox(&boxes[i].rotation);
    }
    return boxes;
}

QRectF KWPDFPage::mediaBox() const
{
    Boxes g;
    return geometry(&g) ? g.mediaBox : QRectF();
}

QRectF KWPDFPage::cropBox() const
{
    Boxes g;
    return geometry(&g) ? g.cropBox : QRectF();
}

QRectF KWPDFPage::croppedMediaBox(int *rotation) const
{
    Boxes g;
    const bool read = geometry(&g);
    if (rotation)
        *rotation = read ? g.rotation : 0;
    if (!read)
        return QRectF();
    return croppedBox(g.cropBox, g.mediaBox);
}

// Swapped corners are accepted, since the box is normalised before the test. An empty box is
// refused before the engine is asked, and no generation moves.
bool KWPDFPage::setMediaBox(const QRectF &box)
{
    return !box.normalized().isEmpty() && editPage(this, document(), [&](KWPDFDocument::Private *d, kw_status *st) {
        return kw_page_set_box(d->pdf, m_objectNumber, "MediaBox", toKw(box), st) == 0;
    });
}

// The media box is not consulted here; croppedBox() clips to it on reading.
bool KWPDFPage::setCropBox(const QRectF &box)
{
    return !box.normalized().isEmpty() && editPage(this, document(), [&](KWPDFDocument::Private *d, kw_status *st) {
        return kw_page_set_box(d->pdf, m_objectNumber, "CropBox", toKw(box), st) == 0;
    });
}

int KWPDFPage::rotationAngle() const
{
    Boxes g;
    return geometry(&g) ? g.rotation : 0;
}

bool KWPDFPage::setRotationAngle(int degrees)
{
    // Negative and large multiples pass, such as -90 or 450, while 45 is refused without touching
    // the document.
    return degrees % 90 == 0 && editPage(this, document(), [&](KWPDFDocument::Private *d, kw_status *st) {
        return kw_page_set_rotate(d->pdf, m_objectNumber, degrees, st) == 0;
    });
}

bool KWPDFPage::hasRotationAngle() const
{
    return rotationAngle() % 360 != 0;
}

bool KWPDFPage::removePageRotation()
{
    return editPage(this, document(), [&](KWPDFDocument::Private *d, kw_status *st) {
        // Success is 1 here, not 0 as with the other edits. Any other answer leaves the page's
        // generation as it was.
        return kw_page_fold_rotation(d->pdf, m_objectNumber, st) == 1;
    });
}

QTransform KWPDFPage::pageToDisplayTransform() const
{
    Boxes g;
    return geometry(&g) ? g.pageToDisplay : QTransform();
}

QTransform KWPDFPage::pageTransformForRotation(int rotation, const QRectF &bounds, const QRectF &croppedBounds)
{
    const QRectF box = (croppedBounds.isEmpty() ? bounds : croppedBounds).normalized();
    const int r = ((rotation % 360) + 360) % 360;
    QTransform rotate;
    switch (r) {
    case 90: rotate = QTransform(0, 1, -1, 0, 0, 0); break;
    case 180: rotate = QTransform(-1, 0, 0, -1, 0, 0); break;
    case 270: rotate = QTransform(0, -1, 1, 0, 0, 0); break;
    // Angles that are no quarter turn end here too; the shift below is then zero and the result is
    // the identity.
    default: rotate = QTransform(); break;
    }
    // Where the rotated box lands, and where it must land: the box's origin,
    // with x and y exchanged for quarter turns.
    const QRectF turned = rotate.mapRect(box);
    // For a box at (10, 20), 100 wide and 200 high, turned by 90, x becomes -y and y becomes x, so
    // it lands at (-220, 10). The target is (20, 10), which makes the shift (240, 0).
    const QPointF target = (r == 90 || r == 270) ? QPointF(box.y(), box.x()) : box.topLeft();
    return rotate * QTransform::fromTranslate(target.x() - turned.x(), target.y() - turned.y());
}

QTransform KWPDFPage::pageTransformForSmallRotation(double degrees, const QRectF &croppedBounds)
{
    const QPointF c = croppedBounds.normalized().center();
    const double a = qDegreesToRadians(degrees);
    const QTransform rotate(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0);
    // Qt applies the left factor first: centre to the origin, turn, and back. Without the two
    // moves the page would swing about the origin of the page space.
    return QTransform::fromTranslate(-c.x(), -c.y()) * rotate * QTransform::fromTranslate(c.x(), c.y());
}

bool KWPDFPage::hasTransparencyGroup() const
{
    Boxes g;
    return geometry(&g) && g.hasGroup;
}

bool KWPDFPage::hasPageOpenAction() const
{
    return kwpdf::withPageDocument(this, document(), false, [&](KWPDFDocument::Private *d) {
        kw_status st;
        return kw_page_has_action(d->pdf, m_objectNumber, "O", &st) != 0;
    });
}

KWPDFMeasurements KWPDFPage::measurements(const QPointF &point) const
{
    const QList<KWPDFObject> viewports = pageDictionary().objectForKey("VP").resolved().arrayValue();
    for (const KWPDFObject &viewport : viewports) {
        const KWPDFMeasurements m = KWPDFMeasurements::fromViewport(viewport);
        // The first valid match in array order wins, and a viewport without bounds matches any
        // point. A point of exactly (0, 0) is null to Qt and so asks for the first viewport.
        if (m.isValid() && (point.isNull() || m.viewportBounds().isNull() || m.viewportBounds().contains(point)))
            return m;
    }
    return {};
}

KWPDFObject KWPDFPage::pageDictionary() const
{
    auto doc = document();
    return doc ? doc->objectWithNumber(m_objectNumber) : KWPDFObject();
}

KWPDFObject KWPDFPage::objectFromAncestorsForKey(const QByteArray &key) const
{
    auto doc = document();
    return kwpdf::withPageDocument(this, doc, KWPDFObject(), [&](KWPDFDocument::Private *d) {
        kw_status st;
        kw_value *v = kw_page_inherited(d->pdf, m_objectNumber, key.constData(), &st);
        // The engine's value is owned here, so it is turned into an object before it is freed,
        // both while the document is held.
        KWPDFObject out = kwpdf::fromValue(v, doc);
        kw_value_free(v);
        return out;
    });
}

// Imports the page into a new empty document, then brings over its annotations and copies of its
// other objects.
std::shared_ptr<KWPDFPage> KWPDFPage::copy() const
{
    auto source = document();
    if (!source)
        return nullptr;
    auto target = KWPDFDocument::emptyDocument();
    if (!target)
        return nullptr;
    KWPDFDocument::Private *sd = source->d_func();
    KWPDFDocument::Private *td = target->d_func();
    // Taking both locks in one step keeps two threads that hold the documents in opposite order
    // from blocking each other.
    std::scoped_lock both(sd->mutex, td->mutex);
    // Checked again under the lock, because the page may have moved to another document since the
    // pointer was taken.
    if (!sd->pdf || sd->locked || document() != source)
        return nullptr;
    kw_status st;
    int index = treeIndex();
    bool temporary = false;
    if (index < 0) {
        // Importing goes by tree position, so a page on no list is put at the end for the moment.
        // With 5 pages it sits at 5, and no other page's position shifts.
        index = int(sd->pages.size());
        if (kw_doc_insert_page(sd->pdf, index, m_objectNumber, &st) != 0)
            return nullptr;
        temporary = true;
    }
    const int num = kw_doc_import_page(td->pdf, 0, sd->pdf, index, &st);
    if (num > 0) {
        int count = 0;
        kw_free(kw_page_copy_annots(td->pdf, num, sd->pdf, m_objectNumber, &count, &st));
    }
    // Must come before the failure return below, or a failed import would leave the extra page in
    // the source.
    if (temporary)
        kw_doc_delete_page(sd->pdf, index, nullptr);
    if (num <= 0)
        return nullptr;
    // The private document is not listed as holding the page, so page and
    // document do not keep each other alive.
    auto page = std::shared_ptr<KWPDFPage>(new KWPDFPage(target, num));
    // This pointer alone keeps the private document alive, as m_document is weak. It also makes
    // treeIndex() answer 0 while m_index is -1.
    page->m_ownedDocument = target;
    for (const auto &imprint : m_imprints) {
        // Annotations are left out because the engine call above copied them into the new page.
        if (imprint->isAnnotation())
            continue;
        auto copy = imprint->copy();
        KWPDFImprintAccess::setPage(copy.get(), page);
        page->m_imprints.push_back(copy);
    }
    return page;
}

// ---- drawing ----

KWPDFDisplayList KWPDFPage::displayList(bool withAnnotations, KWPDFError *error) const
{
    KWPDFDisplayList list;
    kw_status st;
    // Cleared up front because the code is tested at the end even when no engine call was made.
    st.code = KW_OK;
    st.message[0] = 0;
    // Fills the list from either a copy of the file or the document itself; the object number and
    // index hold in both, as a copy is used only while the document is as read.
    auto record = [&](kw_doc *pdf, int index) {
        kw_page_info info;
        if (kw_page_info_get(pdf, m_objectNumber, &info, &st) != 0)
            return false;
        kw_rect bounds;
        kw_dlist *raw = kw_page_display_list(pdf, index, withAnnotations ? 1 : 0, &bounds, &st);
        if (!raw)
            return false;
        list.m_list = std::shared_ptr<kw_dlist>(raw, [](kw_dlist *l) { kw_dlist_drop(l); });
        list.m_bounds = toRect(bounds);
        const kw_matrix &m = info.ctm;
        list.m_pageToDisplay = QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
        return true;
    };
    auto doc = document();
    // While the document is as read, the page is recorded on a copy of the
    // file, outside the lock: rendering threads then wait for each other
    // only as long as it takes to see that nothing changed. The generation
    // is read under the lock, so a change made during the recording leaves
    // the list stale and it is recorded again.
    std::shared_ptr<KWPDFFileCopies> copies;
    int index = -1;
    quint64 generation = 0;
    const bool usable = kwpdf::withPageDocument(this, doc, false, [&](KWPDFDocument::Private *d) {
        index = treeIndex();
        generation = m_generation.load();
        copies = d->copiesWhileAsRead();
        return index >= 0;
    });
    bool ok = false;
    if (usable) {
        KWPDFLentCopy copy(std::move(copies));
        // Asked after the recording, so that a list made from a copy that did not stay intact is
        // not used.
        ok = copy.get() && record(copy.get(), index) && copy.intact();
    }
    if (usable && !ok) {
        // Changed since read, every copy busy, or the copy failed: the
        // document itself, under its lock.
        ok = kwpdf::withPageDocument(this, doc, false, [&](KWPDFDocument::Private *d) {
            // Read afresh, since the page may have moved or changed between the two lockings.
            index = treeIndex();
            generation = m_generation.load();
            return index >= 0 && record(d->pdf, index);
        });
    }
    if (!ok) {
        // A recording from a copy may have filled the list before it was rejected, so it is
        // emptied.
        list = KWPDFDisplayList();
        // An error from the copy attempt is reported only if the second attempt fails too. The
        // generic message covers failures without an engine error, such as a page in no tree.
        if (error && st.code != KW_OK)
            *error = kwpdf::errorFrom(st);
        if (error && !error->isError())
            KWPDFError::set(error, KWPDFError::Generic, QStringLiteral("page cannot be drawn"));
        return list;
    }
    // This is the generation read before recording began, so a change made meanwhile shows the
    // list as outdated.
    list.m_generation = generation;
    return list;
}

// Errors are not passed on: a page that cannot be drawn renders an empty list.
QImage KWPDFPage::image(double scale, bool withAnnotations) const
{
    return displayList(withAnnotations).render(scale);
}
