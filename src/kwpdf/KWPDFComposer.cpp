/*
 * Collects layers and turns them into a one-page PDF. Adding a page only records its source, index
 * and placement; whether the source can be read shows when pdfData runs. That call makes a fresh
 * target document, imports each source page as a form, pairs the form with matrix, alpha, blend
 * mode and clip, and lets the shim compose and write the page. Opened data, forms and clip strings
 * are local to the call, so it can be repeated. A layer without a form is skipped, while a bad
 * page size or a failed write gives empty bytes.
 */
#include "kwpdf/KWPDFComposer.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFImprintPrivate.h"
#include "kwpdf/shim/kwshim_compose.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace {

int blendCode(KWPDFComposer::Blend blend)
{
    switch (blend) {
    case KWPDFComposer::Blend::Multiply: return KW_BLEND_MULTIPLY;
    case KWPDFComposer::Blend::Darken: return KW_BLEND_DARKEN;
    case KWPDFComposer::Blend::Normal: break;
    }
    return KW_BLEND_NORMAL;
}

// A PDF real: PDF has no exponent notation, so a coordinate like 6.7e-06
// (Qt's clip paths carry such) must be written out in full, or the reader
// drops the operator and with it the clip and what it held.
QByteArray number(qreal v)
{
    // Values this small would round to zero at six decimals, and a negative one would print as
    // "-0". Infinities and NaN have no PDF notation and become 0 too.
    if (!std::isfinite(v) || std::abs(v) < 5e-7)
        return QByteArrayLiteral("0");
    QByteArray text = QByteArray::number(v, 'f', 6);
    // Fixed notation always has a decimal point here, so only decimals are trimmed: 100.000000
    // becomes "100." and then "100", and 12.500000 becomes "12.5".
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

// Documents read from data for one composition, dropped with it.
class OpenedData {
public:
    ~OpenedData()
    {
        for (auto &entry : m_docs)
            kw_doc_drop(entry.second);
    }
    kw_doc *open(const QByteArray &data)
    {
        // The key is the address of the bytes, not their content. Copies of a QByteArray share
        // their buffer, so several pages added from one array open it once; equal bytes in another
        // buffer are opened again. The layers hold the arrays, which keeps the addresses valid
        // during a composition.
        const auto it = m_docs.find(data.constData());
        if (it != m_docs.end())
            return it->second;
        kw_status st;
        kw_doc *doc = kw_doc_open(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
                                  nullptr, &st);
        // A failed open is stored as null, so it is not tried again for the next page.
        m_docs.emplace(data.constData(), doc);
        return doc;
    }

private:
    std::map<const char *, kw_doc *> m_docs;
};

} // namespace

KWPDFComposer::KWPDFComposer(const QSizeF &pageSize) : m_pageSize(pageSize) {}

KWPDFComposer::~KWPDFComposer() = default;

void KWPDFComposer::addPage(const std::shared_ptr<KWPDFDocument> &source, int index, const Placement &placement)
{
    if (source)
        m_layers.push_back({source, QByteArray(), index, false, placement});
}

void KWPDFComposer::addPageOfData(const QByteArray &pdf, int index, const Placement &placement, bool skipBlank)
{
    if (!pdf.isEmpty())
        m_layers.push_back({nullptr, pdf, index, skipBlank, placement});
}

QByteArray KWPDFComposer::pathOperators(const QPainterPath &path)
{
    QByteArray ops;
    // A line from (0, 0) to (10, 0) gives "0 0 m 10 0 l h". Qt spreads a curve over three
    // elements, two control points and the end, so that branch reads all three and skips two; an
    // incomplete curve writes nothing.
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            ops += number(e.x) + ' ' + number(e.y) + " m ";
        } else if (e.isLineTo()) {
            ops += number(e.x) + ' ' + number(e.y) + " l ";
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            ops += number(e.x) + ' ' + number(e.y) + ' ' + number(c2.x) + ' ' + number(c2.y) + ' ' + number(end.x)
                + ' ' + number(end.y) + " c ";
            i += 2;
        }
    }
    if (!ops.isEmpty())
        ops += 'h';
    return ops;
}

QByteArray KWPDFComposer::pdfData(KWPDFError *error) const
{
    const double w = m_pageSize.width(), h = m_pageSize.height();
    // Written as !(w > 0) so that NaN is refused as well.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("the page has no size"));
        return {};
    }
    kw_status st;
    kw_doc *target = kw_doc_new(&st);
    if (!target) {
        if (error)
            *error = kwpdf::errorFrom(st);
        return {};
    }
    // Lives until the function returns, so the sources stay open until the result is written and
    // the target dropped.
    OpenedData opened;
    // One form per source page, however often it is drawn.
    std::map<std::pair<const void *, int>, int> forms;
    std::vector<kw_layer> layers;
    // The layers keep raw pointers to these bytes, so the strings must stay alive and unchanged
    // until the page is composed.
    std::vector<QByteArray> clips;
    clips.reserve(m_layers.size());
    for (const Layer &layer : m_layers) {
        const void *key = layer.document ? static_cast<const void *>(layer.document.get())
                                         : static_cast<const void *>(layer.data.constData());
        auto found = forms.find({key, layer.index});
        int form = -1;
        if (found != forms.end()) {
            form = found->second;
        } else {
            kw_rect box;
            if (layer.document) {
                KWPDFDocument::Private *d = layer.document->d_func();
                // Held over both the checks and the import, so the page count and lock state
                // tested still hold while the page is read.
                std::lock_guard<std::recursive_mutex> lock(d->mutex);
                if (d->pdf && !d->locked && layer.index >= 0 && layer.index < int(d->pages.size()))
                    form = kw_shown_xobject_from_page(target, d->pdf, layer.index, &box, &st);
            } else if (kw_doc *source = opened.open(layer.data)) {
                // Only an answer of exactly 0 from kw_page_paints counts as blank; with any other
                // answer the page is kept.
                const int count = kw_doc_page_count(source, &st);
                if (layer.index >= 0 && layer.index < count
                    && !(layer.skipBlank && kw_page_paints(source, layer.index, &st) == 0))
                    form = kw_shown_xobject_from_page(target, source, layer.index, &box, &st);
            }
            // Failures are remembered too, so an unreadable page is not tried again for each layer
            // that uses it.
            forms.emplace(std::make_pair(key, layer.index), form);
        }
        if (form <= 0)
            continue;
        const Placement &p = layer.placement;
        kw_layer out;
        out.xobj = form;
        out.cm = kwpdf::toKwMatrix(p.matrix);
        // An alpha of 1.7 becomes 1 and -0.2 becomes 0; one that is not finite counts as opaque.
        out.alpha = float(std::isfinite(p.alpha) ? std::clamp(p.alpha, 0.0, 1.0) : 1.0);
        out.blend = blendCode(p.blend);
        out.clip = nullptr;
        if (!p.clip.isEmpty()) {
            // W* clips by the even-odd rule and W by the nonzero winding rule, to match the path's
            // fill rule.
            clips.push_back(pathOperators(p.clip)
                            + (p.clip.fillRule() == Qt::OddEvenFill ? " W*" : " W"));
            out.clip = clips.back().constData();
        }
        layers.push_back(out);
    }
    QByteArray result;
    const kw_rect box = {0, 0, float(w), float(h)};
    // Reached even when every layer was skipped; the layer count is then 0.
    if (kw_compose_page(target, box, layers.data(), int(layers.size()), &st) > 0) {
        kw_write_opts options = {};
        options.encrypt = 0;
        options.garbage = 1;
        options.compress = 1;
        size_t length = 0;
        unsigned char *bytes = kw_doc_write(target, &options, &length, &st);
        if (bytes)
            result = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(length));
        kw_free(bytes);
    }
    // Empty bytes are the sign of failure, whether composing or writing went wrong.
    if (result.isEmpty() && error)
        *error = kwpdf::errorFrom(st);
    kw_doc_drop(target);
    return result;
}
