// Application page objects: stripped from the content when a page is first
// seen, written back as Form XObjects when the document is saved.
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFGeometry.h"
#include "kwpdf/KWPDFImprintPrivate.h"
#include "kwpdf/KWPDFObjectDate.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

#include <cmath>
#include <unordered_map>

namespace {
const QByteArray pieceKey = "RZEditor";

bool finiteList(const KWPDFObject &array, int count, double *out)
{
    const QList<KWPDFObject> items = array.arrayValue();
    if (items.size() != count)
        return false;
    for (int i = 0; i < count; ++i)
        if (!kwpdf::finiteNumber(items[i], &out[i]))
            return false;
    return true;
}

} // namespace

void KWPDFDocument::Private::readImprints(KWPDFPage *page, const std::shared_ptr<KWPDFDocument> &owner)
{
    if (options.value(KWPDFDocumentOptionNoRemoveImprintsKey).toBool())
        return;
    kw_status st;
    kw_found_imprint *found = nullptr;
    int count = 0;
    if (kw_page_strip_imprints(pdf, page->pageObjectNumber(), &found, &count, &st) != 1)
        return;
    auto self = page->shared_from_this();
    // The file holds each object where it stands in PDF space; the
    // application keeps it where the page as shown has it.
    const QTransform upright = kwpdf::uprightToPage(pdf, page->pageObjectNumber());
    const QTransform fromPage = upright.inverted();
    // A form drawn at several places (objects alike but for their place) is
    // read once; its objects share the source and the dictionary read.
    struct Read {
        std::shared_ptr<KWPDFImprintSource> source;
        KWPDFObject rz;
        QVariantMap dictionary;
    };
    std::unordered_map<int, Read> read;
    for (int i = 0; i < count; ++i) {
        const kw_rect &b = found[i].box;
        const QRectF box = QRectF(QPointF(b.x0, b.y0), QPointF(b.x1, b.y1)).normalized();
        auto [known, first] = read.try_emplace(found[i].xobj);
        Read &form = known->second;
        if (first) {
            // A form whose dictionary cannot be read (nested too deep, say) still
            // stands as drawn, with an empty private dictionary.
            form.rz = get(found[i].xobj, owner).objectForKey("PieceInfo").resolved().objectForKey(pieceKey).resolved();
            form.source = std::make_shared<KWPDFImprintSource>();
            form.source->pdf = kw_doc_keep(pdf);
            form.source->lock = lockHolder;
            form.source->xobj = found[i].xobj;
            form.source->box = box;
        }
        const KWPDFObject &rz = form.rz;

        auto imprint = KWPDFImprintAccess::make();
        KWPDFImprint::State *s = imprint->state();
        s->source = form.source;

        // Geometry as stored, or as drawn when what is stored is unusable.
        double loc[2], size[2], m[6];
        const QTransform drawn = kwpdf::fromKwMatrix(found[i].cm) * fromPage;
        if (finiteList(rz.objectForKey("Location"), 2, loc) && finiteList(rz.objectForKey("Size"), 2, size)
            && size[0] >= 0 && size[1] >= 0) {
            s->location = QPointF(loc[0], loc[1]);
            s->size = QSizeF(size[0], size[1]);
            if (finiteList(rz.objectForKey("Matrix"), 6, m))
                s->matrix = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
            s->matrix = s->matrix * fromPage;
        } else if (drawn.m12() == 0 && drawn.m21() == 0 && drawn.m11() > 0 && drawn.m22() > 0) {
            const QRectF r = drawn.mapRect(box);
            s->location = r.topLeft();
            s->size = r.size();
        } else {
            s->location = box.topLeft();
            s->size = box.size();
            s->matrix = drawn;
        }
        s->flatten = rz.objectForKey("Flatten").boolValue();
        s->fileName = rz.objectForKey("FileName").resolved().stringValue();
        if (first) {
            auto load = [&](int num, qint64 limit) {
                if (get(num, owner).objectType() != KWPDFObject::Stream)
                    return QByteArray();
                kw_status ls;
                size_t len = 0;
                unsigned char *bytes = kw_stream_bytes(pdf, num, 1, &len, &ls);
                QByteArray out;
                if (bytes && qint64(len) <= limit)
                    out = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(len));
                kw_free(bytes);
                return out;
            };
            form.dictionary = kwpdf::decodePrivate(rz.objectForKey("Private").resolved(), load);
        }
        s->dictionary = form.dictionary;
        s->page = self;
        page->m_imprints.push_back(imprint);
    }
    kw_free(found);
}

bool KWPDFDocument::Private::hasContentImprints() const
{
    for (const auto &page : pages)
        for (const auto &imprint : page->m_imprints)
            if (!imprint->isAnnotation())
                return true;
    return false;
}

namespace {
// What an object draws: its appearance document, or the form of the file it
// was read from.
struct Drawing
{
    const void *from = nullptr;
    int xobj = 0;
    bool operator==(const Drawing &o) const { return from == o.from && xobj == o.xobj; }
};

struct DrawingHash
{
    size_t operator()(const Drawing &d) const
    {
        return std::hash<const void *>()(d.from) ^ (size_t(unsigned(d.xobj)) * 0x9e3779b97f4a7c15ull);
    }
};

// Objects alike in all but their place (redaction boxes): one form with
// their dictionary, drawn at each place, where the drawing matrix says
// where each object stands.
struct Alike
{
    QVariantMap dictionary;
    bool flatten = false;
    QString fileName;
    int uses = 0;
    int form = 0;

    bool holds(const KWPDFImprint::State &s) const
    {
        return flatten == s.flatten && fileName == s.fileName
            && (dictionary.isSharedWith(s.dictionary) || dictionary == s.dictionary);
    }
};

// More kinds of object than this drawing the same thing are written each
// with a form of its own: comparing every object with every kind would cost
// more than the forms.
constexpr size_t MostKinds = 16;

const QRectF unitBox(0, 0, 1, 1);

// The placement of the form `box` that draws an object at `rect`, as written.
kw_matrix placedMatrix(const QRectF &box, const QRectF &rect, const QTransform &matrix, const QTransform &upright)
{
    return kwpdf::toKwMatrix(kwpdf::placement(box, rect, matrix) * upright);
}

// Whether reading the object's place back from how it is drawn (as
// readImprints does for a form without stored geometry) gives exactly what
// stored geometry would: the stored numbers are single floats.
bool placeReadsBack(const QRectF &box, const KWPDFImprint::State &s, const QTransform &upright,
                    const QTransform &fromPage)
{
    if (!s.matrix.isIdentity() || !(s.size.width() > 0) || !(s.size.height() > 0))
        return false;
    const QTransform drawn =
        kwpdf::fromKwMatrix(placedMatrix(box, QRectF(s.location, s.size), QTransform(), upright)) * fromPage;
    if (drawn.m12() != 0 || drawn.m21() != 0 || !(drawn.m11() > 0) || !(drawn.m22() > 0))
        return false;
    const QRectF r = drawn.mapRect(box);
    return r.x() == double(float(s.location.x())) && r.y() == double(float(s.location.y()))
        && r.width() == double(float(s.size.width())) && r.height() == double(float(s.size.height()));
}
} // namespace

// A value tree for `doc` holding references (data streams made there);
// `modified` is the save's time, as a PDF date. Without `geometry` the
// object's place is left to how it is drawn.
static kw_value *pieceInfo(kw_doc *scratch, const KWPDFImprint::State &s, const QTransform &upright,
                           const KWPDFObject &modified, bool geometry = true)
{
    auto makeStream = [&](const QByteArray &data) {
        const KWPDFObject stream = KWPDFMakeStreamByDeflatingWithID(data, {}, 0);
        kw_value *v = kwpdf::toValue(stream);
        if (!v)
            return KWPDFObject();
        const QByteArray raw = kwpdf::inlineData(stream);
        kw_status st;
        const int num = kw_obj_put(scratch, 0, v, reinterpret_cast<const unsigned char *>(raw.constData()),
                                   size_t(raw.size()), &st);
        kw_value_free(v);
        return num > 0 ? KWPDFMakeReference(num) : KWPDFObject();
    };
    KWPDFObject::Entries rz{
        {"LastModified", modified},
        {"Private", kwpdf::encodePrivate(s.dictionary, makeStream)},
    };
    if (geometry) {
        // The matrix into PDF space, as the placement is drawn.
        const QTransform m = s.matrix * upright;
        rz.emplace_back("Location", KWPDFMakeArray({KWPDFMakeReal(s.location.x()), KWPDFMakeReal(s.location.y())}));
        rz.emplace_back("Size", KWPDFMakeArray({KWPDFMakeReal(s.size.width()), KWPDFMakeReal(s.size.height())}));
        if (!m.isIdentity())
            rz.emplace_back("Matrix", KWPDFMakeArray({KWPDFMakeReal(m.m11()), KWPDFMakeReal(m.m12()),
                                                      KWPDFMakeReal(m.m21()), KWPDFMakeReal(m.m22()),
                                                      KWPDFMakeReal(m.dx()), KWPDFMakeReal(m.dy())}));
    }
    if (s.flatten)
        rz.emplace_back("Flatten", KWPDFMakeBoolean(true));
    if (!s.fileName.isEmpty())
        rz.emplace_back("FileName", KWPDFMakeString(s.fileName));
    return kwpdf::toValue(KWPDFMakeDictionary({{pieceKey, KWPDFMakeDictionary(rz)}}));
}

bool KWPDFDocument::Private::writeImprints(kw_doc *scratch, KWPDFError *error)
{
    // An appearance several objects share (copies, redaction boxes) is
    // written once; each of them is then a small form of its own, for its
    // private dictionary, that draws it. Objects that are alike but for
    // their place share that small form as well.
    struct SharedAppearance {
        int uses = 0;
        int form = 0;
        int resources = 0;
        kw_rect bbox = {};
    };
    std::unordered_map<const KWPDFDocument *, SharedAppearance> shared;
    std::unordered_map<Drawing, std::vector<Alike>, DrawingHash> kinds;
    // The kind of each content object in list order; null: a form of its own.
    std::vector<Alike *> kindOf;
    // One time for the whole save, written as a date once.
    const KWPDFObject modified = KWPDFMakeString(KWPDFObjectDate::pdfStringFromDate(QDateTime::currentDateTime()));
    for (const auto &page : pages) {
        const QTransform upright = kwpdf::uprightToPage(scratch, page->pageObjectNumber());
        // As readImprints turns it back.
        const QTransform fromPage = upright.inverted();
        for (const auto &imprint : page->m_imprints) {
            if (imprint->isAnnotation())
                continue;
            KWPDFImprint::State *s = imprint->state();
            std::lock_guard<std::mutex> guard(s->mutex);
            if (!s->source && s->appearance)
                ++shared[s->appearance.get()].uses;
            Alike *kind = nullptr;
            const Drawing drawing = s->source ? Drawing{s->source->pdf, s->source->xobj}
                                              : Drawing{s->appearance.get(), 0};
            if (drawing.from && placeReadsBack(s->source ? s->source->box : unitBox, *s, upright, fromPage)) {
                std::vector<Alike> &alike = kinds[drawing];
                for (Alike &a : alike)
                    if (a.holds(*s)) {
                        kind = &a;
                        break;
                    }
                if (!kind && alike.size() < MostKinds) {
                    // Kept in place: the vector never grows past its reserve.
                    alike.reserve(MostKinds);
                    alike.push_back({s->dictionary, s->flatten, s->fileName});
                    kind = &alike.back();
                }
            }
            if (kind)
                ++kind->uses;
            kindOf.push_back(kind);
        }
    }
    size_t next = 0;
    for (const auto &page : pages) {
        std::vector<int> forms;
        std::vector<kw_matrix> matrices;
        const QTransform upright = kwpdf::uprightToPage(scratch, page->pageObjectNumber());
        for (const auto &imprint : page->m_imprints) {
            if (imprint->isAnnotation())
                continue;
            Alike *kind = kindOf[next++];
            // Only the object's own lock while reading it; sources lock their document.
            std::shared_ptr<KWPDFImprintSource> source;
            std::shared_ptr<KWPDFDocument> appearance;
            KWPDFImprint::State copy;
            {
                KWPDFImprint::State *s = imprint->state();
                std::lock_guard<std::mutex> guard(s->mutex);
                source = s->source;
                appearance = s->appearance;
                copy.dictionary = s->dictionary;
                copy.location = s->location;
                copy.size = s->size;
                copy.matrix = s->matrix;
                copy.flatten = s->flatten;
                copy.fileName = s->fileName;
            }
            const bool alike = kind && kind->uses > 1 && kind->holds(copy);
            if (alike && kind->form > 0) {
                forms.push_back(kind->form);
                const QRectF box = source ? source->box : unitBox;
                matrices.push_back(placedMatrix(box, QRectF(copy.location, copy.size), QTransform(), upright));
                continue;
            }
            kw_status st;
            int form = -1;
            QRectF box;
            if (source && source->pdf == pdf) {
                // The scratch copy holds the same objects under the same numbers.
                form = kw_xobject_clone(scratch, scratch, source->xobj, &st);
                box = source->box;
            } else if (source) {
                std::lock_guard<std::recursive_mutex> guard(*source->lock);
                form = kw_xobject_clone(scratch, source->pdf, source->xobj, &st);
                box = source->box;
            } else if (appearance) {
                SharedAppearance &use = shared[appearance.get()];
                kw_rect bbox = use.bbox;
                if (use.form <= 0) {
                    KWPDFDocument::Private *ad = appearance->d_func();
                    std::lock_guard<std::recursive_mutex> guard(ad->mutex);
                    const int index = appearance->pages().empty() ? -1 : 0;
                    if (index == 0 && ad->pdf)
                        form = kw_xobject_from_page(scratch, ad->pdf, 0, &bbox, &st);
                    if (use.uses > 1 && form > 0) {
                        use.form = form;
                        use.bbox = bbox;
                    }
                }
                if (use.form > 0)
                    form = kw_xobject_wrap(scratch, use.form, bbox, alike ? 1 : 0, &use.resources, &st);
                box = alike ? unitBox : QRectF(QPointF(bbox.x0, bbox.y0), QPointF(bbox.x1, bbox.y1)).normalized();
            }
            if (form <= 0) {
                KWPDFError::set(error, KWPDFError::Generic,
                                QStringLiteral("a page object could not be written: %1").arg(QString::fromUtf8(st.message)));
                return false;
            }
            kw_value *info = pieceInfo(scratch, copy, upright, modified, !alike);
            const int rc = info ? kw_obj_dict_put(scratch, form, "PieceInfo", info, &st) : -1;
            kw_value_free(info);
            if (rc != 0) {
                KWPDFError::set(error, KWPDFError::Generic, QStringLiteral("a page object's dictionary could not be written"));
                return false;
            }
            if (alike)
                kind->form = form;
            forms.push_back(form);
            matrices.push_back(placedMatrix(box, QRectF(copy.location, copy.size), copy.matrix, upright));
        }
        if (forms.empty())
            continue;
        kw_status st;
        if (kw_page_put_imprints(scratch, page->pageObjectNumber(), forms.data(), matrices.data(), int(forms.size()), &st) != 0) {
            KWPDFError::set(error, KWPDFError::Generic, QString::fromUtf8(st.message));
            return false;
        }
    }
    return true;
}
