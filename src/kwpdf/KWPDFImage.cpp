/*
 * Lists the images a page draws and exports, moves, blanks out or replaces them. A page image
 * records its place and the generation of the content it was read from; asking for its place or
 * content object goes through `follow`, which looks the drawing up again once the page has
 * changed. An image taken straight from a document object has no page, so the editing methods
 * refuse it. Page and document are held weakly: an image does not keep them alive, and reading its
 * pixels or editing it reports an error once they are gone.
 */
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "kwpdf/shim/kwshim.h"
#include "kwpdf/shim/kwshim_content.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLineF>

#include <algorithm>
#include <cmath>
#include <map>

using Lock = std::lock_guard<std::recursive_mutex>;

// Copies only what the content record knows. The callers add the page or document, and for page
// images also the generation, ordinal and content object.
std::shared_ptr<KWPDFImage> KWPDFImage::made(const KWPDFPageContent::Image &record)
{
    auto image = std::shared_ptr<KWPDFImage>(new KWPDFImage);
    image->m_objectNumber = record.objectNumber;
    image->m_name = record.name;
    image->m_placement = record.placement;
    image->m_pixelWidth = record.pixelWidth;
    image->m_pixelHeight = record.pixelHeight;
    image->m_bpc = record.bitsPerComponent;
    image->m_components = record.components;
    image->m_dct = record.dct;
    image->m_softMask = record.softMask;
    image->m_length = record.length;
    return image;
}

std::vector<std::shared_ptr<KWPDFImage>> KWPDFImage::imagesOfPage(const std::shared_ptr<KWPDFPage> &page)
{
    std::vector<std::shared_ptr<KWPDFImage>> out;
    if (!page)
        return out;
    const auto content = page->pageContent();
    // Counts the drawings with the same object number and name, so three drawings of one image get
    // ordinals 0, 1 and 2. `follow` falls back on that number when the place no longer matches.
    std::map<std::pair<int, QByteArray>, int> drawn;
    for (const auto &im : content->images) {
        auto image = made(im);
        image->m_page = page;
        image->m_generation = content->generation;
        image->m_ordinal = drawn[{im.objectNumber, im.name}]++;
        image->m_object = content->ops[size_t(im.op)].object;
        out.push_back(image);
    }
    return out;
}

std::shared_ptr<KWPDFImage> KWPDFImage::imageWithXObject(const std::shared_ptr<KWPDFDocument> &document,
                                                          int objectNumber)
{
    if (!document)
        return nullptr;
    KWPDFDocument::Private *d = document->d_func();
    kw_image_facts facts;
    {
        Lock lock(d->mutex);
        kw_status st;
        if (!d->pdf || d->locked || kw_image_info(d->pdf, objectNumber, &facts, &st) != 0)
            return nullptr;
    }
    // Drawn by no page: one point per pixel.
    KWPDFPageContent::Image record{0, objectNumber, {}, QTransform::fromScale(facts.width, facts.height)};
    record.setFacts(facts);
    auto image = made(record);
    image->m_document = document;
    return image;
}

// The page comes first; `m_document` is set only for images made by `imageWithXObject`.
std::shared_ptr<KWPDFDocument> KWPDFImage::document() const
{
    if (auto page = m_page.lock())
        return page->document();
    return m_document.lock();
}

QImage KWPDFImage::image(KWPDFError *error) const
{
    auto doc = document();
    if (!doc || isInline()) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The image has no object of its own."));
        return {};
    }
    KWPDFDocument::Private *d = doc->d_func();
    int w = 0, h = 0;
    unsigned char *rgba = nullptr;
    kw_status st;
    {
        Lock lock(d->mutex);
        if (d->pdf && !d->locked)
            rgba = kw_image_rgba(d->pdf, m_objectNumber, &w, &h, &st);
    }
    if (!rgba) {
        KWPDFError::set(error, KWPDFError::Generic, QString::fromUtf8(st.message));
        return {};
    }
    // The `QImage` built on `rgba` does not own that memory. The deep copy has to be made before
    // `kw_free` releases it.
    const QImage out = QImage(rgba, w, h, w * 4, QImage::Format_RGBA8888).copy();
    kw_free(rgba);
    return out;
}

// The placement maps the unit square to the page, and this is the length of its mapped bottom
// edge, so turning the image does not change it. For the matrix [0 100 -50 0 0 0], (1, 0) lands on
// (0, 100): the width is 100 and the height 50.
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

// Finds this drawing again after the page's content has changed. Among the drawings with the same
// object number and name, the first at the recorded place wins; failing that, the one at the
// recorded ordinal. A blanked image is left alone, so it keeps the place it had.
void KWPDFImage::follow() const
{
    auto page = m_page.lock();
    if (!page || m_blanked || page->generation() == m_generation)
        return;
    const auto content = page->pageContent();
    if (content->generation == m_generation)
        return;
    // Recorded before the search, so a failed search is not repeated until the content changes
    // once more.
    m_generation = content->generation;
    std::vector<const KWPDFPageContent::Image *> same;
    for (const auto &im : content->images)
        if (im.objectNumber == m_objectNumber && im.name == m_name)
            same.push_back(&im);
    const KWPDFPageContent::Image *found = nullptr;
    auto close = [](const QTransform &a, const QTransform &b) {
        const double d[] = {a.m11() - b.m11(), a.m12() - b.m12(), a.m21() - b.m21(),
                            a.m22() - b.m22(), a.dx() - b.dx(),   a.dy() - b.dy()};
        // All six matrix entries must agree to within 0.001, which absorbs the rounding of numbers
        // written to the content and read back.
        return std::all_of(std::begin(d), std::end(d), [](double v) { return std::abs(v) < 1e-3; });
    };
    for (const auto *im : same)
        if (close(im->placement, m_placement)) {
            found = im;
            break;
        }
    if (!found && m_ordinal < int(same.size()))
        found = same[size_t(m_ordinal)];
    // The old placement stays, and only the content object becomes -1. A later generation, after
    // an undo for instance, can bring the drawing back.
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

// A blanked image has no node even though `m_object` may still hold its former number.
int KWPDFImage::node() const
{
    return m_blanked ? -1 : contentObject();
}

bool KWPDFImage::applyTransform(const QTransform &transform, KWPDFError *error)
{
    auto page = m_page.lock();
    // `node` runs `follow`, so `m_placement` is up to date when the new place is computed from it
    // below.
    const int object = node();
    if (!page || object < 0) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The image is not drawn by the page."));
        return false;
    }
    // The image's own matrix applies first and `transform` after it, in page space: an image at x
    // 100 scaled by 2 ends at x 200, twice as large.
    const QTransform moved = m_placement * transform;
    if (!page->applyTransform(transform, object, error))
        return false;
    // Found again by its new place at the next read.
    m_placement = moved;
    return true;
}

// Builds a one-page document of the image's placed size and returns its bytes. An image with an
// object is handed over by number; an inline one is first cut out of its content stream.
QByteArray KWPDFImage::pdfData(KWPDFError *error) const
{
    auto page = m_page.lock();
    auto source = document();
    const double w = width(), h = height();
    // Written as `!(w > 0)` so that a size that is not a number is refused along with zero.
    if (!source || !(w > 0) || !(h > 0)) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The image is not placed anywhere."));
        return {};
    }
    // An inline image is read from its operator in the content as it is now.
    QByteArray inlineBytes;
    int form = 0;
    if (isInline()) {
        const auto content = page ? page->pageContent() : nullptr;
        const int object = contentObject();
        const KWPDFPageContent::Op *op = nullptr;
        if (content && object >= 0)
            for (const auto &im : content->images)
                if (im.objectNumber == 0 && content->ops[size_t(im.op)].object == object)
                    op = &content->ops[size_t(im.op)];
        if (!op) {
            KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The image is no longer drawn."));
            return {};
        }
        const auto &stream = content->streams[size_t(op->stream)];
        // Zero stands for the page's own content; for an operator in a nested stream it is that
        // stream's object number.
        form = stream.depth > 0 ? stream.objectNumber : 0;
        KWPDFDocument::Private *sd = source->d_func();
        Lock lock(sd->mutex);
        size_t len = 0;
        kw_status st;
        unsigned char *data = sd->pdf ? kw_stream_bytes(sd->pdf, stream.objectNumber, 1, &len, &st) : nullptr;
        // The operator's range was taken from the parsed content, so it is checked against the
        // length of the bytes just read before it is used to cut them.
        if (data && op->end <= qsizetype(len) && op->start < op->end)
            inlineBytes = QByteArray(reinterpret_cast<const char *>(data) + op->start, op->end - op->start);
        kw_free(data);
        if (inlineBytes.isEmpty()) {
            KWPDFError::set(error, KWPDFError::Generic, QStringLiteral("The content cannot be read."));
            return {};
        }
    }
    auto doc = KWPDFDocument::emptyDocument();
    if (!doc)
        return {};
    KWPDFDocument::Private *d = doc->d_func();
    {
        // Both documents are used in one call, and `scoped_lock` takes the two mutexes without
        // risk of deadlock, whatever order another thread takes them in.
        std::scoped_lock both(source->d_func()->mutex, d->mutex);
        kw_status st;
        // `page` is set whenever the image is inline: without a page no operator would have been
        // found above.
        const int made =
            isInline() ? kw_doc_page_from_inline_image(d->pdf, source->d_func()->pdf, page->m_objectNumber, form,
                                                       reinterpret_cast<const unsigned char *>(inlineBytes.constData()),
                                                       size_t(inlineBytes.size()), float(w), float(h), &st)
                       : kw_doc_page_from_image(d->pdf, source->d_func()->pdf, m_objectNumber, float(w), float(h), &st);
        if (made <= 0) {
            KWPDFError::set(error, KWPDFError::Generic, QString::fromUtf8(st.message));
            return {};
        }
        // The page was added through the shim, so the document's own page list has to be read
        // before the data is written.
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
    // The length of the undo list before and after shows whether the removal recorded a step. Only
    // then is its newest entry the state from before the blanking.
    const auto steps = [&] { return page->m_contentHistory ? page->m_contentHistory->undo.size() : size_t(0); };
    const size_t before = steps();
    if (!page->removeContentObject(object, error))
        return false;
    if (steps() > before)
        m_beforeBlank = page->m_contentHistory->undo.back().first;
    // From here on `follow` stands still and `node` gives -1, so the image cannot be moved,
    // replaced or blanked a second time until it is restored.
    m_blanked = true;
    return true;
}

bool KWPDFImage::restoreImage(KWPDFError *error)
{
    auto page = m_page.lock();
    // The restore is the last condition, so the page is touched only when the image is blanked and
    // has a recorded state.
    if (!page || !m_blanked || !m_beforeBlank || !page->restoreContentState(m_beforeBlank)) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The image cannot be restored."));
        return false;
    }
    m_blanked = false;
    return true;
}

bool KWPDFImage::replaceWithImage(const QImage &image, bool stripSMask, KWPDFError *error)
{
    // Quality 0 stands for lossless storage in `replaceWith`.
    return replaceWith(image, stripSMask, 0, error);
}

bool KWPDFImage::replaceWithJPEG(const QImage &image, int quality, KWPDFError *error)
{
    // The lower bound of 1 matters, since 0 would select lossless storage: 0 becomes 1 and 150
    // becomes 100. Transparency is always kept here.
    return replaceWith(image, false, std::clamp(quality, 1, 100), error);
}

// Stores the pixels as a new image object and makes this one drawing show it. The pixels are
// prepared before the edit starts, so a failed JPEG compression leaves the document as it was.
bool KWPDFImage::replaceWith(const QImage &image, bool stripSMask, int jpegQuality, KWPDFError *error)
{
    auto page = m_page.lock();
    auto doc = page ? page->document() : nullptr;
    if (!doc || image.isNull() || m_blanked) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("Only an image the page draws can be replaced."));
        return false;
    }
    const auto content = page->pageContent();
    const int object = contentObject();
    const KWPDFPageContent::Op *drawing = nullptr;
    for (const auto &im : content->images)
        if (object >= 0 && im.objectNumber == m_objectNumber && content->ops[size_t(im.op)].object == object)
            drawing = &content->ops[size_t(im.op)];
    if (!drawing) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The image is no longer drawn."));
        return false;
    }
    // A black-and-white bitmap stays 1 bit deep.
    const QList<QRgb> table = image.depth() == 1 ? image.colorTable() : QList<QRgb>();
    const auto pure = [](QRgb c) { return c == qRgb(0, 0, 0) || c == qRgb(255, 255, 255); };
    // Both table entries must be pure and different. A 1-bit image in red and white, or with black
    // twice, takes the ordinary path with 8 bits per channel.
    const bool bilevel = table.size() == 2 && pure(table[0]) && pure(table[1]) && table[0] != table[1];
    // Grey colours are stored as one grey channel, whatever the format holds
    // them: the transparency goes to the soft mask either way.
    const bool grey = bilevel || image.isGrayscale();
    const QImage pixels = bilevel ? image.convertToFormat(QImage::Format_Mono)
                                  : image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const int comps = grey ? 1 : 3;
    QByteArray packed;
    if (bilevel) {
        // The PDF's 1 is white: the bits flip where the table's 1 is black.
        const bool flip = qGray(pixels.color(1)) == 0;
        // `QImage` pads its rows to 32 bits while the packed data ends each row at a whole byte:
        // 10 pixels take 2 bytes, not 4.
        const qsizetype rowBytes = (pixels.width() + 7) / 8;
        packed.reserve(rowBytes * pixels.height());
        for (int y = 0; y < pixels.height(); ++y) {
            const uchar *row = pixels.constScanLine(y);
            for (qsizetype i = 0; i < rowBytes; ++i)
                packed.append(char(flip ? ~row[i] : row[i]));
        }
    } else {
        packed.reserve(qsizetype(pixels.width()) * pixels.height() * comps);
        for (int y = 0; y < pixels.height(); ++y)
            packed.append(reinterpret_cast<const char *>(pixels.constScanLine(y)), qsizetype(pixels.width()) * comps);
    }
    QByteArray alpha;
    if (image.hasAlphaChannel() && !stripSMask) {
        // Read from the original `image`, because `pixels` was converted to a format without
        // alpha.
        const QImage a = image.convertToFormat(QImage::Format_Alpha8);
        for (int y = 0; y < a.height(); ++y)
            alpha.append(reinterpret_cast<const char *>(a.constScanLine(y)), a.width());
    }
    QByteArray jpeg;
    // JPEG suits grey and colour only: a 1-bit image stays lossless.
    if (jpegQuality > 0 && !bilevel) {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(jpegQuality);
        if (!writer.write(pixels) || jpeg.isEmpty()) {
            KWPDFError::set(error, KWPDFError::Generic, QStringLiteral("The image cannot be compressed as JPEG."));
            return false;
        }
    }
    QByteArray name;
    // The order matters: the image object is made first, then its soft mask is attached, and only
    // then is the content changed to refer to it. Returning false reports the edit as failed.
    const bool done = page->editContent([&](void *kwdoc, KWPDFError *err) {
        kw_doc *pdf = static_cast<kw_doc *>(kwdoc);
        kw_status st;
        const auto *bytes = reinterpret_cast<const unsigned char *>(packed.constData());
        const int num = bilevel ? kw_image_new_bilevel(pdf, bytes, pixels.width(), pixels.height(), &st)
            : jpeg.isEmpty()    ? kw_image_new(pdf, bytes, pixels.width(), pixels.height(), comps, &st)
                                : kw_image_new_dct(pdf, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                                                   size_t(jpeg.size()), pixels.width(), pixels.height(), comps, &st);
        if (num > 0 && !alpha.isEmpty()) {
            const int mask = kw_image_new(pdf, reinterpret_cast<const unsigned char *>(alpha.constData()),
                                          image.width(), image.height(), 1, &st);
            kw_value ref = {};
            ref.type = KW_V_REF;
            ref.num = mask;
            if (mask <= 0 || kw_obj_dict_put(pdf, num, "SMask", &ref, &st) != 0)
                return false;
        }
        if (num <= 0) {
            KWPDFError::set(err, KWPDFError::Generic, QString::fromUtf8(st.message));
            return false;
        }
        // This drawing alone shows the new image, under a name of its own:
        // other drawings of the old one, here or on other pages, stay.
        name = page->freshXObjectName(kwdoc, *content, drawing->stream, "KWImage", {}, err);
        if (name.isEmpty() ||
            !page->writeSplices(kwdoc, *content, {{drawing->stream, {{drawing->start, drawing->end, '/' + name + " Do", QRectF()}}}},
                                {{drawing->stream, {{name, num}}}}, err))
            return false;
        m_objectNumber = num;
        return true;
    }, error) != nullptr;
    // `follow` searches by object number and name, so the name has to change together with
    // `m_objectNumber` for the drawing to be found again.
    if (done) {
        m_name = name;
        m_pixelWidth = pixels.width();
        m_pixelHeight = pixels.height();
        m_bpc = bilevel ? 1 : 8;
        m_components = comps;
        m_dct = !jpeg.isEmpty();
        m_softMask = !alpha.isEmpty();
    }
    return done;
}
