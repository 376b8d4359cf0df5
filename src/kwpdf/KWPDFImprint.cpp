/*
 * Keeps an object placed on a page as a set of values behind one mutex, together with an
 * appearance that is a document of its own. Setters store under that mutex, release it and then
 * call changed(), which tells the page and the page's document. An appearance read from a form is
 * built on the first call to document() and shared, through the source, with other objects drawn
 * by the same form. The free functions compute the matrix that fits a form's box into a rectangle
 * and convert between Qt's and the shim's matrices.
 */
#include "kwpdf/KWPDFImprint.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFImprintPrivate.h"
#include "kwpdf/KWPDFPage.h"

using Lock = std::lock_guard<std::recursive_mutex>;

KWPDFImprintSource::~KWPDFImprintSource()
{
    // The drop needs the lock that guards this MuPDF document. The shared pointer keeps that mutex
    // alive even if the engine document has gone, and the guard ends before the members are
    // destroyed.
    if (pdf) {
        Lock guard(*lock);
        kw_doc_drop(pdf);
    }
}

namespace kwpdf {
QTransform placement(const QRectF &box, const QRectF &rect, const QTransform &matrix)
{
    // A box without area gives no scale and would divide by zero, so only the matrix is applied.
    if (box.width() <= 0 || box.height() <= 0)
        return matrix;
    const double sx = rect.width() / box.width();
    const double sy = rect.height() / box.height();
    // The offset cancels the scaled origin of the box. Box (10, 20, 100 x 50) into rect (200, 300,
    // 50 x 100) gives sx 0.5, sy 2 and offset (195, 260), so corner (10, 20) lands on (200, 300).
    const QTransform fit(sx, 0, 0, sy, rect.x() - box.x() * sx, rect.y() - box.y() * sy);
    // Qt applies the left factor first: the box is fitted into the rectangle, then the matrix acts
    // on the result.
    return fit * matrix;
}

kw_matrix toKwMatrix(const QTransform &t)
{
    // Narrowing to float keeps about seven significant digits, so a round trip through
    // fromKwMatrix may not return exactly the same values.
    return {float(t.m11()), float(t.m12()), float(t.m21()), float(t.m22()), float(t.dx()), float(t.dy())};
}

QTransform fromKwMatrix(const kw_matrix &m)
{
    return QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}
} // namespace kwpdf

KWPDFImprint::KWPDFImprint() : m_state(std::make_unique<State>()) {}

KWPDFImprint::~KWPDFImprint() = default;

KWPDFImprint::Ptr KWPDFImprint::imprintWithData(const QByteArray &pdfData, const QPointF &location)
{
    // The appearance is a picture: objects stored in it stay part of it.
    QVariantMap options{{KWPDFDocumentOptionNoRemoveImprintsKey, true}};
    KWPDFDocument::Ptr doc = pdfData.isEmpty() ? nullptr : KWPDFDocument::initWithData(pdfData, options);
    if (!doc || doc->isLocked() || doc->pageCount() == 0)
        doc = KWPDFDocument::blankDocument();
    if (!doc)
        return nullptr;
    Ptr imprint(new KWPDFImprint());
    imprint->m_state->appearance = doc;
    imprint->m_state->location = location;
    // The size is that of page 0, so with the identity matrix the appearance starts out unscaled.
    imprint->m_state->size = doc->pageAtIndex(0)->croppedMediaBox().size();
    return imprint;
}

std::shared_ptr<KWPDFPage> KWPDFImprint::page() const
{
    std::lock_guard<std::mutex> guard(m_state->mutex);
    // The page is held weakly, so the object does not keep it alive; this gives null once the page
    // is gone.
    return m_state->page.lock();
}

void KWPDFImprint::setPage(const std::shared_ptr<KWPDFPage> &page)
{
    std::lock_guard<std::mutex> guard(m_state->mutex);
    m_state->page = page;
}

// Must be called with the state mutex released: page() takes it, and std::mutex cannot be locked
// twice by one thread. An object on no page bumps only its own generation.
void KWPDFImprint::changed()
{
    ++m_generation;
    auto p = page();
    if (!p)
        return;
    p->bumpGeneration();
    if (auto doc = p->document()) {
        Lock lock(doc->d_func()->mutex);
        doc->d_func()->touch();
    }
}

std::shared_ptr<KWPDFDocument> KWPDFImprint::document() const
{
    std::shared_ptr<KWPDFImprintSource> source;
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        // An appearance already present wins; with neither an appearance nor a source this returns
        // null.
        if (m_state->appearance || !m_state->source)
            return m_state->appearance;
        source = m_state->source;
    }
    // Made on first use from the form the object was read from (without the
    // object's own lock: a save holds the document's lock, then the object's),
    // once for all the objects the form draws.
    std::shared_ptr<KWPDFDocument> doc;
    {
        std::lock_guard<std::mutex> guard(source->madeMutex);
        // The source holds the shared appearance weakly and the objects using it own it. Once the
        // last owner is gone, the next request builds it again.
        doc = source->made.lock();
    }
    if (!doc) {
        doc = KWPDFDocument::emptyDocument();
        if (!doc)
            return nullptr;
        KWPDFDocument::Private *d = doc->d_func();
        {
            // Both documents take part, one read and one written. scoped_lock acquires the two
            // mutexes without risk of deadlock, whatever order another thread takes them in.
            std::scoped_lock both(*source->lock, d->mutex);
            kw_status st;
            // On failure nothing is stored in the source or the state, so a later call tries
            // again.
            if (kw_doc_page_from_xobject(d->pdf, source->pdf, source->xobj, &st) <= 0
                || !d->loadPages(doc.get(), nullptr))
                return nullptr;
        }
        std::lock_guard<std::mutex> guard(source->madeMutex);
        source->made = doc;
    }
    std::lock_guard<std::mutex> guard(m_state->mutex);
    // No state lock was held during the build, so setDocument may have run meanwhile. Its
    // appearance then stays, and the one built here is not installed in this object.
    if (!m_state->appearance && m_state->source == source)
        m_state->appearance = doc;
    return m_state->appearance;
}

bool KWPDFImprint::setDocument(const std::shared_ptr<KWPDFDocument> &document, KWPDFError *error)
{
    // A rejected document leaves the object as it was, with no change reported.
    if (!document || document->isLocked() || document->pageCount() == 0) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("the appearance needs a page"));
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        m_state->appearance = document;
        // Letting go of the source also releases the MuPDF document behind it once no other object
        // shares that source.
        m_state->source.reset();
        // The new appearance is drawn where the object now stands.
        m_state->matrix = QTransform();
    }
    changed();
    return true;
}

QVariantMap KWPDFImprint::dictionary() const
{
    std::lock_guard<std::mutex> guard(m_state->mutex);
    return m_state->dictionary;
}

void KWPDFImprint::setDictionary(const QVariantMap &dictionary)
{
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        m_state->dictionary = dictionary;
    }
    changed();
}

QPointF KWPDFImprint::location() const
{
    std::lock_guard<std::mutex> guard(m_state->mutex);
    return m_state->location;
}

void KWPDFImprint::setLocation(const QPointF &location)
{
    // NaN or infinite coordinates are ignored silently: the old location stays and the generation
    // does not move.
    if (!std::isfinite(location.x()) || !std::isfinite(location.y()))
        return;
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        m_state->location = location;
    }
    changed();
}

QSizeF KWPDFImprint::size() const
{
    std::lock_guard<std::mutex> guard(m_state->mutex);
    return m_state->size;
}

void KWPDFImprint::setSize(const QSizeF &size)
{
    // Only NaN and infinite sizes are refused; zero and negative ones are stored as given.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return;
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        m_state->size = size;
    }
    changed();
}

QTransform KWPDFImprint::matrix() const
{
    std::lock_guard<std::mutex> guard(m_state->mutex);
    return m_state->matrix;
}

void KWPDFImprint::setMatrix(const QTransform &matrix)
{
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        m_state->matrix = matrix;
    }
    changed();
}

bool KWPDFImprint::flatten() const
{
    std::lock_guard<std::mutex> guard(m_state->mutex);
    return m_state->flatten;
}

void KWPDFImprint::setFlatten(bool flatten)
{
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        m_state->flatten = flatten;
    }
    changed();
}

QString KWPDFImprint::fileName() const
{
    std::lock_guard<std::mutex> guard(m_state->mutex);
    return m_state->fileName;
}

void KWPDFImprint::setFileName(const QString &name)
{
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        m_state->fileName = name;
    }
    changed();
}

QByteArray KWPDFImprint::pdfDataForAppearance(const QString &which) const
{
    // A content object has just the normal look, so "R" and "D" give empty data.
    if (which != QLatin1String("N"))
        return {};
    // This may build the appearance from its form first; if that fails, the result is empty.
    auto doc = document();
    return doc ? doc->dataRepresentation() : QByteArray();
}

KWPDFObject KWPDFImprint::appearance() const
{
    return {};
}

bool KWPDFImprint::setAppearance(const KWPDFObject &)
{
    return false;
}

KWPDFImprint::Ptr KWPDFImprint::copy() const
{
    Ptr other(new KWPDFImprint());
    // Only this object's state needs locking, since no other thread can know the copy yet. The
    // page is left out and the copy's generation starts at 1.
    std::lock_guard<std::mutex> guard(m_state->mutex);
    State *s = other->m_state.get();
    // Appearances are never edited in place, so copies may share them.
    s->appearance = m_state->appearance;
    // A copy taken before the appearance was built can still build it, or pick up the shared one,
    // through the same source.
    s->source = m_state->source;
    s->dictionary = m_state->dictionary;
    s->location = m_state->location;
    s->size = m_state->size;
    s->matrix = m_state->matrix;
    s->flatten = m_state->flatten;
    s->fileName = m_state->fileName;
    return other;
}
