#pragma once
// Inside the engine only: how annotation wrappers name their objects.

#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFImprintPrivate.h"

struct KWPDFAnnotation::Ref
{
    std::weak_ptr<KWPDFDocument> document;
    // Held while the annotation is listed on no page of its document, so a
    // new or removed annotation keeps its document alive.
    std::shared_ptr<KWPDFDocument> keep;
    int number = 0;
    bool stale = false;   // the appearance must be drawn again
    // The application gave the appearance (setDocument): the engine does not
    // draw over it when a property changes; the application draws again.
    bool drawnByApplication = false;
};

struct KWPDFAnnotationAccess
{
    template<class T>
    static std::shared_ptr<T> make()
    {
        return std::shared_ptr<T>(new T());
    }
    // The wrapper of annotation `number` (made on first use, of the class its
    // dictionary asks for); null for an object that is no dictionary. The
    // document's lock is held by the caller.
    static KWPDFAnnotation::Ptr wrap(const std::shared_ptr<KWPDFDocument> &doc, int number);
    // Points the wrapper at object `number` of `doc` (and registers it there).
    static void bind(KWPDFAnnotation *annotation, const std::shared_ptr<KWPDFDocument> &doc, int number, bool keep);
    static bool createRaw(KWPDFAnnotation *annotation, const QByteArray &subtype, const QRectF &rect,
                          const std::shared_ptr<KWPDFPage> &page, const KWPDFObject::Entries &extra = {})
    {
        return KWPDFAnnotation::createRaw(annotation, subtype, rect, page, extra);
    }
    static void changed(KWPDFAnnotation *annotation) { annotation->changed(); }
    static void appearanceChanged(KWPDFAnnotation *annotation) { annotation->appearanceChanged(); }
    // A link reads its destination again from its dictionary when next asked
    // (after the dictionary was written behind its back); others ignore it.
    static void forgetDestination(KWPDFAnnotation &annotation);
};

namespace kwpdf {
struct AnnotationContext
{
    KWPDFDocument::Private *d;
    std::shared_ptr<KWPDFDocument> doc;
    int number;
    KWPDFObject get(int num) const { return d->get(num, doc); }
    KWPDFObject dict() const { return d->get(number, doc); }
    // An entry of the annotation dictionary, references followed once.
    KWPDFObject entry(const QByteArray &key) const;
    // An entry as stored (a reference stays one); only that entry is read.
    KWPDFObject value(const QByteArray &key) const { return d->getKey(number, key, doc); }
};

// Runs fn with the annotation's document locked, or answers `fallback`.
template<typename T, typename Fn>
T withAnnotation(const KWPDFAnnotation *annotation, T fallback, Fn fn)
{
    const KWPDFAnnotation::Ref *ref = annotation->ref();
    auto doc = ref->document.lock();
    if (!doc)
        return fallback;
    KWPDFDocument::Private *d = doc->d_func();
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    if (!d->pdf || d->locked || ref->document.lock() != doc || ref->number <= 0)
        return fallback;
    return fn(AnnotationContext{d, doc, ref->number});
}

// Resolves a value read from `ctx`'s document one level.
KWPDFObject resolve(const AnnotationContext &ctx, const KWPDFObject &value);
// Rect helpers.
KWPDFObject rectArray(const QRectF &rect);
KWPDFObject pointsArray(const QList<QPointF> &points);
QList<QPointF> pointsFromArray(const KWPDFObject &array, int limit = 1 << 20);
// Default appearance strings ("/Helv 12 Tf 0 g").
bool parseDA(const QString &da, QString *font, double *size, QColor *color);
QString makeDA(const QString &font, double size, const QColor &color);
// The PDF resource name for a font name ("Helvetica" -> "Helv").
QString fontResourceName(const QString &fontName);
} // namespace kwpdf
