#pragma once
// Inside the engine only: the state behind KWPDFImprint.

#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/shim/kwshim.h"

#include <QDateTime>

#include <mutex>

// A Form XObject of a document the object was read from. The MuPDF document
// is kept alive (and guarded by its document's lock) as long as the object
// needs it, whatever becomes of the engine document.
struct KWPDFImprintSource
{
    kw_doc *pdf = nullptr;
    std::shared_ptr<std::recursive_mutex> lock;
    int xobj = 0;
    QRectF box;          // the form's /BBox through its /Matrix
    // The appearance made from the form, for every object drawn by it
    // (appearances are never edited in place).
    std::mutex madeMutex;
    std::weak_ptr<KWPDFDocument> made;
    ~KWPDFImprintSource();
};

struct KWPDFImprint::State
{
    mutable std::mutex mutex;
    std::weak_ptr<KWPDFPage> page;
    mutable std::shared_ptr<KWPDFDocument> appearance;
    std::shared_ptr<KWPDFImprintSource> source;
    QVariantMap dictionary;
    QPointF location;
    QSizeF size;
    QTransform matrix;
    bool flatten = false;
    QString fileName;
};

struct KWPDFImprintAccess
{
    static KWPDFImprint::Ptr make() { return KWPDFImprint::Ptr(new KWPDFImprint()); }
    static void setPage(KWPDFImprint *imprint, const std::shared_ptr<KWPDFPage> &page) { imprint->setPage(page); }
    static void changed(KWPDFImprint *imprint) { imprint->changed(); }
};

namespace kwpdf {
// The matrix that draws `box` (a form's box) into `rect`, then `matrix`.
QTransform placement(const QRectF &box, const QRectF &rect, const QTransform &matrix);
kw_matrix toKwMatrix(const QTransform &t);
QTransform fromKwMatrix(const kw_matrix &m);
// Where the application keeps its objects on a turned page: the page as
// shown (turned by its /Rotate, y up), moved by the cropped box's origin,
// so that on an unturned page it is the page's own space. Maps that space
// to PDF space; identity for an unturned page or one that cannot be read.
QTransform uprightToPage(kw_doc *pdf, int pageObject);
// The page's document, locked; null when the page has none usable.
}
