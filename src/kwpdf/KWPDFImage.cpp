#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "kwpdf/shim/kwshim.h"
#include "kwpdf/shim/kwshim_content.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <map>

using Lock = std::lock_guard<std::recursive_mutex>;

std::vector<std::shared_ptr<KWPDFImage>> KWPDFImage::imagesOfPage(const std::shared_ptr<KWPDFPage> &page)
{
    std::vector<std::shared_ptr<KWPDFImage>> out;
    if (!page)
        return out;
    const auto content = page->pageContent();
    std::map<std::pair<int, QByteArray>, int> drawn;
    for (const auto &im : content->images) {
        auto image = std::shared_ptr<KWPDFImage>(new KWPDFImage);
        image->m_page = page;
        image->m_generation = content->generation;
        image->m_ordinal = drawn[{im.objectNumber, im.name}]++;
        image->m_object = content->ops[size_t(im.op)].object;
        image->m_objectNumber = im.objectNumber;
        image->m_name = im.name;
        image->m_placement = im.placement;
        image->m_pixelWidth = im.pixelWidth;
        image->m_pixelHeight = im.pixelHeight;
        image->m_bpc = im.bitsPerComponent;
        image->m_components = im.components;
        image->m_dct = im.dct;
        image->m_softMask = im.softMask;
        out.push_back(image);
    }
    return out;
}

double KWPDFImage::width() const
{
    const QTransform m = placement();
    return QLineF(m.map(QPointF(0, 0)), m.map(QPointF(1, 0))).length();
}

double KWPDFImage::height() const
{
    const QTransform m = placement();
    return QLineF(m.map(QPointF(0, 0)), m.map(QPointF(0, 1))).length();
}

void KWPDFImage::follow() const
{
    auto page = m_page.lock();
    if (!page || m_blanked || page->generation() == m_generation)
        return;
    const auto content = page->pageContent();
    if (content->generation == m_generation)
        return;
    m_generation = content->generation;
    std::vector<const KWPDFPageContent::Image *> same;
    for (const auto &im : content->images)
        if (im.objectNumber == m_objectNumber && im.name == m_name)
            same.push_back(&im);
    const KWPDFPageContent::Image *found = nullptr;
    auto close = [](const QTransform &a, const QTransform &b) {
        const double d[] = {a.m11() - b.m11(), a.m12() - b.m12(), a.m21() - b.m21(),
                            a.m22() - b.m22(), a.dx() - b.dx(),   a.dy() - b.dy()};
        return std::all_of(std::begin(d), std::end(d), [](double v) { return std::abs(v) < 1e-3; });
    };
    for (const auto *im : same)
        if (close(im->placement, m_placement)) {
            found = im;
            break;
        }
    if (!found && m_ordinal < int(same.size()))
        found = same[size_t(m_ordinal)];
    if (!found) {
        m_object = -1;
        return;
    }
    m_placement = found->placement;
    m_object = content->ops[size_t(found->op)].object;
}

QTransform KWPDFImage::placement() const
{
    follow();
    return m_placement;
}

int KWPDFImage::contentObject() const
{
    follow();
    return m_object;
}

int KWPDFImage::node() const
{
    return m_blanked ? -1 : contentObject();
}

bool KWPDFImage::applyTransform(const QTransform &transform, KWPDFError *error)
{
    auto page = m_page.lock();
    const int object = node();
    if (!page || object < 0) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The image is not drawn by the page."));
        return false;
    }
    const QTransform moved = m_placement * transform;
    if (!page->applyTransform(transform, object, error))
        return false;
    // Found again by its new place at the next read.
    m_placement = moved;
    return true;
}

QByteArray KWPDFImage::pdfData(KWPDFError *error) const
{
    auto page = m_page.lock();
    auto source = page ? page->document() : nullptr;
    const double w = width(), h = height();
    if (!source || isInline() || !(w > 0) || !(h > 0)) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The image has no object of its own."));
        return {};
    }
    auto doc = KWPDFDocument::emptyDocument();
    if (!doc)
        return {};
    KWPDFDocument::Private *d = doc->d_func();
    {
        std::scoped_lock both(source->d_func()->mutex, d->mutex);
        kw_status st;
        if (kw_doc_page_from_image(d->pdf, source->d_func()->pdf, m_objectNumber, float(w), float(h), &st) <= 0) {
            KWPDFError::set(error, KWPDFError::Generic, QString::fromUtf8(st.message));
            return {};
        }
        if (!d->loadPages(doc.get(), nullptr))
            return {};
    }
    return doc->dataRepresentation(error);
}

bool KWPDFImage::blankOutImage(KWPDFError *error)
{
    auto page = m_page.lock();
    if (!page || m_blanked) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The image cannot be blanked out."));
        return false;
    }
    const auto content = page->pageContent();
    // The content object is found again by the image's op: the object list
    // may have been read at another generation.
    int object = -1;
    for (size_t i = 0; i < content->objects.size(); ++i) {
        const auto &o = content->objects[i];
        if (o.kind == KWPDFPageContent::ImageObject && o.bounds == bounds() &&
            content->ops[size_t(o.firstOp)].object == int(i)) {
            object = int(i);
            break;
        }
    }
    if (object < 0) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The image is no longer drawn."));
        return false;
    }
    const size_t before = page->m_contentUndo.size();
    if (!page->removeContentObject(object, error))
        return false;
    if (page->m_contentUndo.size() > before)
        m_beforeBlank = page->m_contentUndo.back().first;
    m_blanked = true;
    return true;
}

bool KWPDFImage::restoreImage(KWPDFError *error)
{
    auto page = m_page.lock();
    if (!page || !m_blanked || !m_beforeBlank || !page->restoreContentState(m_beforeBlank)) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The image cannot be restored."));
        return false;
    }
    m_blanked = false;
    return true;
}

bool KWPDFImage::replaceWithImage(const QImage &image, bool stripSMask, KWPDFError *error)
{
    auto page = m_page.lock();
    auto doc = page ? page->document() : nullptr;
    if (!doc || image.isNull() || isInline()) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("Only an image object of the page can be replaced."));
        return false;
    }
    const auto content = page->pageContent();
    int depth = -1;
    for (const auto &im : content->images)
        if (im.objectNumber == m_objectNumber && im.name == m_name)
            depth = content->streams[size_t(content->ops[size_t(im.op)].stream)].depth;
    if (depth != 0) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The image is drawn inside a form."));
        return false;
    }
    const bool grey = image.isGrayscale() && !image.hasAlphaChannel();
    const QImage pixels = image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const int comps = grey ? 1 : 3;
    QByteArray packed;
    packed.reserve(qsizetype(pixels.width()) * pixels.height() * comps);
    for (int y = 0; y < pixels.height(); ++y)
        packed.append(reinterpret_cast<const char *>(pixels.constScanLine(y)), qsizetype(pixels.width()) * comps);
    QByteArray alpha;
    if (image.hasAlphaChannel() && !stripSMask) {
        const QImage a = image.convertToFormat(QImage::Format_Alpha8);
        for (int y = 0; y < a.height(); ++y)
            alpha.append(reinterpret_cast<const char *>(a.constScanLine(y)), a.width());
    }
    const bool done = page->editContent([&](void *kwdoc, KWPDFError *err) {
        kw_doc *pdf = static_cast<kw_doc *>(kwdoc);
        kw_status st;
        const int num = kw_image_new(pdf, reinterpret_cast<const unsigned char *>(packed.constData()),
                                     pixels.width(), pixels.height(), comps, &st);
        if (num > 0 && !alpha.isEmpty()) {
            const int mask = kw_image_new(pdf, reinterpret_cast<const unsigned char *>(alpha.constData()),
                                          image.width(), image.height(), 1, &st);
            kw_value ref = {};
            ref.type = KW_V_REF;
            ref.num = mask;
            if (mask <= 0 || kw_obj_dict_put(pdf, num, "SMask", &ref, &st) != 0)
                return false;
        }
        if (num <= 0 || kw_page_swap_stream(pdf, page->m_objectNumber, m_name.constData(), m_objectNumber, num, &st) != 1) {
            KWPDFError::set(err, KWPDFError::Generic, QString::fromUtf8(st.message));
            return false;
        }
        m_objectNumber = num;
        return true;
    }, error) != nullptr;
    if (done) {
        m_pixelWidth = pixels.width();
        m_pixelHeight = pixels.height();
        m_bpc = 8;
        m_components = comps;
        m_dct = false;
        m_softMask = !alpha.isEmpty();
    }
    return done;
}
