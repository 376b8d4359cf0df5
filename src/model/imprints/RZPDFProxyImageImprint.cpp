/*
 * Lets an image drawn by the page content act as a page object, by passing each operation on to
 * the engine's KWPDFImage. Geometry is read from the engine image and shifted into page space;
 * moves go back through positionInteractableIn and transform, which undo that shift. Pixel changes
 * end in setImageRepStripSMask, and bitmaps come from rendering the image's one-page PDF in
 * bitmapRepFrom. Changes that the engine accepts mark the page's cache to be cleared. Removal
 * blanks the image out in the content, and adding the proxy back restores it.
 */
#include "model/imprints/RZPDFProxyImageImprint.h"

#include "foundation/KWLogging.h"
#include "kwpdf/KWPDFComposer.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>

namespace {

// Hostile files may claim any pixel size: bitmaps stay below this many pixels.
constexpr double MaxBitmapPixels = 64.0 * 1024 * 1024;

// Encodes to JPEG in memory and decodes again, so the pixels carry JPEG losses. The result is null
// when encoding fails, for example for a null image; callers test for that and fall back.
QImage jpegRoundTrip(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG"))
        return {};
    return QImage::fromData(bytes, "JPG");
}

} // namespace

std::shared_ptr<RZPDFProxyImageImprint> RZPDFProxyImageImprint::imprintWithPDFImage(
    const std::shared_ptr<KWPDFImage> &image, RZPDFPage *page)
{
    auto proxy = std::make_shared<RZPDFProxyImageImprint>();
    proxy->initWithPDFImage(image, page);
    return proxy;
}

void RZPDFProxyImageImprint::initWithPDFImage(const std::shared_ptr<KWPDFImage> &image, RZPDFPage *page)
{
    // There is no engine object to pass on. The initialising flag is raised again after the base
    // call, so the fields below are set while positionInteractableIn still refuses to move
    // anything.
    initWith(nullptr, page);
    stillBeingInitialized();
    m_pdfImage = image;
    // The remainder keeps the sign of a negative angle, hence the added 360: -90 becomes 270, and
    // 450 becomes 90.
    const int turn = page ? ((page->rotationAngle() % 360) + 360) % 360 : 0;
    // A half turn is stored as 0 too, since only quarter turns exchange the sides in pdfImageData.
    m_rotation = turn == 90 || turn == 270 ? turn : 0;
    // Called for its side effect: it copies the engine image's corners into the stored control
    // points.
    controlPoints();
    setBeingInitialized(false);
}

// The copy shares the same engine image instead of duplicating it, and is initialised without a
// page. Its points are set without side effects, so copying does not move the image in the
// content.
RZPDFImprintPtr RZPDFProxyImageImprint::copy() const
{
    auto object = std::make_shared<RZPDFProxyImageImprint>();
    object->initWith(nullptr, nullptr);
    object->stillBeingInitialized();
    object->m_pdfImage = m_pdfImage;
    object->m_rotation = m_rotation;
    object->setControlPointsNoSideEffects(const_cast<RZPDFProxyImageImprint *>(this)->controlPoints());
    object->setBeingInitialized(false);
    return object;
}

RZPDFProxyImageNaming::~RZPDFProxyImageNaming() = default;

QString RZPDFProxyImageImprint::proxyImageName() const
{
    if (!m_pdfImage || m_pdfImage->isInline() || m_pdfImage->name().isEmpty())
        return {};
    // An image named Im3 with object number 12 gives "Im3 12".
    return QString::fromLatin1(m_pdfImage->name()) + QLatin1Char(' ') + QString::number(m_pdfImage->xObjectNumber());
}

QString RZPDFProxyImageImprint::description() const
{
    const QRectF b = m_pdfImage ? m_pdfImage->bounds() : QRectF();
    return QStringLiteral("<RZPDFProxyImageImprint> %1 pdfImage:%2 (%3x%4 px at %5 %6 %7 %8)")
        .arg(RZPDFImprint::description(), QString::fromLatin1(m_pdfImage ? m_pdfImage->name() : QByteArray()))
        .arg(m_pdfImage ? m_pdfImage->pixelWidth() : 0)
        .arg(m_pdfImage ? m_pdfImage->pixelHeight() : 0)
        .arg(b.x())
        .arg(b.y())
        .arg(b.width())
        .arg(b.height());
}

QPointF RZPDFProxyImageImprint::originOffset() const
{
    const RZPDFPagePtr owner = page();
    return owner ? owner->croppedMediaBox().topLeft() : QPointF();
}

// --- Geometry ----------------------------------------------------------------------------------------

const std::vector<QPointF> &RZPDFProxyImageImprint::controlPoints()
{
    if (m_pdfImage) {
        // Stored without side effects, because setControlPoints would try to move the image. With
        // bounds at (110, 220) sized 50 by 40 and a cropped corner at (10, 20), the points are
        // (100, 200), (100, 240), (150, 240) and (150, 200). Points 0 and 2 are opposite corners,
        // which setControlPoints relies on.
        const QRectF r = m_pdfImage->bounds().translated(-originOffset());
        setControlPointsNoSideEffects({r.topLeft(), QPointF(r.x(), r.y() + r.height()),
                                       QPointF(r.x() + r.width(), r.y() + r.height()),
                                       QPointF(r.x() + r.width(), r.y())});
    }
    return RZPDFImprint::controlPoints();
}

// QTransform products apply the left factor first: the unit square goes to engine space by the
// placement, then to the page as shown. Without a page the result stays in engine space.
QTransform RZPDFProxyImageImprint::unitToPageAsShown() const
{
    const RZPDFPagePtr owner = page();
    if (!m_pdfImage)
        return {};
    if (!owner)
        return m_pdfImage->placement();
    return m_pdfImage->placement() * owner->engineToPageTransform();
}

// Unlike drawnBounds, which only shifts the engine bounds, this includes the page's turn.
QRectF RZPDFProxyImageImprint::boundsAsShown() const
{
    return unitToPageAsShown().mapRect(QRectF(0, 0, 1, 1));
}

QRectF RZPDFProxyImageImprint::drawnBounds() const
{
    return m_pdfImage ? m_pdfImage->bounds().translated(-originOffset()) : RZPDFImprint::drawnBounds();
}

void RZPDFProxyImageImprint::setControlPoints(const std::vector<QPointF> &points)
{
    setControlPointsNoSideEffects(points);
    // Fewer than three points have no opposite corner, so they are stored but the image stays
    // where it is.
    if (points.size() < 3)
        return;
    const QPointF size = points[2] - points[0];
    positionInteractableIn(QRectF(points[0], QSizeF(std::abs(size.x()), std::abs(size.y()))));
}

void RZPDFProxyImageImprint::positionInteractableIn(const QRectF &rect)
{
    // Setting up the proxy must not edit the content, hence the test of the initialising flag.
    if (!m_pdfImage || beingInitialized() || !page() || m_pdfImage->node() < 0)
        return;
    const QRectF now = drawnBounds();
    // Empty bounds would make the scale below divide by zero, and an unchanged rectangle would add
    // a needless step to the content history.
    if (now.isEmpty() || rect.isEmpty() || now == rect)
        return;
    // Moves the present corner to the origin, scales, then moves to the new corner. From (100,
    // 200) sized 50 by 40 to (10, 20) sized 100 by 80 the scale is 2, and the far corner (150,
    // 240) goes through (50, 40) and (100, 80) to (110, 100).
    transform(QTransform::fromTranslate(-now.x(), -now.y())
              * QTransform::fromScale(rect.width() / now.width(), rect.height() / now.height())
              * QTransform::fromTranslate(rect.x(), rect.y()));
}

void RZPDFProxyImageImprint::transform(const QTransform &transform)
{
    const RZPDFPagePtr owner = page();
    if (!m_pdfImage || !owner || transform.isIdentity() || m_pdfImage->node() < 0)
        return;
    const QPointF o = originOffset();
    // The given transform is in page space but the engine wants its own, so it is wrapped in the
    // shift there and back. With the offset (10, 20) and a move by (5, 0), the engine point (110,
    // 220) becomes (100, 200), then (105, 200), then (115, 220).
    const QTransform inEngine = QTransform::fromTranslate(-o.x(), -o.y()) * transform
        * QTransform::fromTranslate(o.x(), o.y());
    if (m_pdfImage->applyTransform(inEngine))
        owner->markCacheToBeCleared();
}

void RZPDFProxyImageImprint::transformImageDataWithATransform(const QTransform &transform)
{
    // The base's own move: control points only. The image follows the page
    // content when the page turns its content itself.
    RZPDFImprint::transform(transform);
}

// --- Image data --------------------------------------------------------------------------------------

QByteArray RZPDFProxyImageImprint::imageData() const
{
    return m_pdfImage ? m_pdfImage->pdfData() : QByteArray();
}

QByteArray RZPDFProxyImageImprint::pdfImageData() const
{
    const QByteArray data = imageData();
    // Without a quarter turn the engine's PDF is used as it is; empty data is passed on for the
    // caller to detect.
    if (data.isEmpty() || (m_rotation != 90 && m_rotation != 270))
        return data;
    const QSizeF size = drawnBounds().size();
    const double w = size.width(), h = size.height();
    // The image as the turned page shows it: about its centre, into a page
    // with the sides exchanged.
    KWPDFComposer composer(QSizeF(h, w));
    KWPDFComposer::Placement placement;
    // With w 100, h 60 and rotation 90 the new page is 60 by 100. The corner (0, 0) goes to (-50,
    // -30), turns to (-30, 50) and lands on (0, 100), inside the new page.
    placement.matrix = QTransform::fromTranslate(-w / 2, -h / 2) * QTransform().rotate(-m_rotation)
        * QTransform::fromTranslate(h / 2, w / 2);
    composer.addPageOfData(data, 0, placement);
    return composer.pdfData();
}

void RZPDFProxyImageImprint::setImageData(const QByteArray &data)
{
    const QImage image = QImage::fromData(data);
    // Data that Qt cannot decode leaves the content image as it was.
    if (!image.isNull())
        setImageRep(image);
}

void RZPDFProxyImageImprint::setImageRep(const QImage &image)
{
    setImageRepStripSMask(image, false);
}

void RZPDFProxyImageImprint::setImageRepStripSMask(const QImage &image, bool stripSMask)
{
    const RZPDFPagePtr owner = page();
    if (!m_pdfImage || !owner || !m_pdfImage->replaceWithImage(image, stripSMask))
        return;
    // Reached only once the engine has taken the new pixels, so a failed replacement keeps the
    // present bitmap and the page cache.
    releaseImageRep();
    owner->markCacheToBeCleared();
}

bool RZPDFProxyImageImprint::fillRects(const QList<QRectF> &rects, const QColor &color)
{
    if (!m_pdfImage)
        return false;
    QImage pixels = m_pdfImage->image();
    // When the engine has no pixels to give, the rendered bitmap is painted instead.
    if (pixels.isNull())
        pixels = computeImageRep();
    if (!fillRectsInImage(pixels, unitToPageAsShown(), rects, color))
        return false;
    // The painted pixels are opaque, so a soft mask kept for the others
    // lets nothing of what was under them through.
    setImageRepStripSMask(pixels, false);
    return true;
}

QImage RZPDFProxyImageImprint::computeImageRep()
{
    if (!m_pdfImage)
        return {};
    const RZPDFPagePtr owner = page();
    // Both flags are off, so a grey image stays grey and only a 1-bit image gets a white ground.
    return bitmapRepFrom(*m_pdfImage, pdfImageData(), owner ? owner->pdfPage().get() : nullptr, false, false);
}

// Renders the first page of the given PDF at the image's own pixel size, then brings the result to
// the image's kind: grey, 1-bit or JPEG. The result is null when the data has no usable page or
// the bitmap cannot be allocated.
QImage RZPDFProxyImageImprint::bitmapRepFrom(const KWPDFImage &image, const QByteArray &data, const KWPDFPage *page,
                                             bool upsampleRGB, bool clear)
{
    Q_UNUSED(page);
    const auto source = KWPDFDocument::initWithData(data);
    const auto first = source && source->pageCount() > 0 ? source->pageAtIndex(0) : nullptr;
    const QRectF m = first ? first->mediaBox() : QRectF();
    if (!first || m.isEmpty()) {
        KWLog(QStringLiteral("graphics or image creation problem: 0, 0"));
        return {};
    }
    double w = image.pixelWidth(), h = image.pixelHeight();
    if (!image.hasPixels()) {
        // A vector image: one pixel per point of the page it is placed on.
        w = m.width();
        h = m.height();
    }
    // Pixels drawn turned (a scan placed on its side, the upright data of a
    // quarter-turned page) fill the data's page the other way round.
    if ((m.width() > m.height()) != (w > h) && w != h)
        std::swap(w, h);
    const double area = w * h;
    // The square root shares the reduction between both sides and so keeps their ratio: 16384 by
    // 16384 is four times the limit, the factor is 0.5 and the bitmap becomes 8192 by 8192.
    if (area > MaxBitmapPixels) {
        const double f = std::sqrt(MaxBitmapPixels / area);
        w *= f;
        h *= f;
    }
    // Rounding down could leave a very thin image with a side of 0, so each side is at least 1.
    const int W = std::max(1, int(w)), H = std::max(1, int(h));
    QImage bitmap(W, H, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) {
        KWLog(QStringLiteral("graphics or image creation problem: 0, 1"));
        return {};
    }
    bitmap.fill(Qt::transparent);
    const bool oneBit = image.bitspercomponent() == 1;
    {
        // The inner block ends the painter before the bitmap is copied and converted.
        QPainter painter(&bitmap);
        if (clear || oneBit)
            painter.fillRect(QRectF(0, 0, W, H), Qt::white);
        // The larger ratio is used so that neither side is rendered too coarsely. Above 16 the
        // page is drawn at 16 and stretched to the full bitmap, which limits the size of the
        // intermediate image.
        const double scale = std::max(W / m.width(), H / m.height());
        const QImage drawn = first->image(std::min(scale, 16.0), false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, image.hasPixels());
        painter.drawImage(QRectF(0, 0, W, H), drawn);
    }
    QImage result = bitmap;
    if (!upsampleRGB && (image.isGrayScale() || oneBit))
        result = result.convertToFormat(QImage::Format_Grayscale8);
    // Each pixel becomes black or white by its own value, without dither patterns. Returning here
    // also keeps 1-bit images out of the JPEG step.
    if (oneBit)
        return result.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    if (image.isDCT()) {
        const QImage back = jpegRoundTrip(result);
        if (!back.isNull())
            return back;
    }
    return result;
}

RZPDFImprintPtr RZPDFProxyImageImprint::imageImprint()
{
    RZPDFImprintPtr object;
    // Falls through to the PDF way below when the JPEG step gives nothing, so a JPEG image that
    // cannot be rendered still has a second chance.
    if (m_pdfImage && m_pdfImage->isDCT()) {
        const QImage back = jpegRoundTrip(computeImageRep());
        if (!back.isNull())
            object = imprintWithImageRep(back, nullptr);
    }
    if (!object) {
        const QByteArray data = pdfImageData();
        const auto engine = data.isEmpty() ? nullptr : KWPDFImprint::imprintWithData(data, QPointF(0, 0));
        if (!engine)
            return nullptr;
        engine->setDictionary({});
        object = make<RZPDFImprint>(engine, nullptr);
    }
    // The new object takes the proxy's corners while marked as initialising; the flag must be
    // lowered again before it is handed out.
    object->stillBeingInitialized();
    object->setControlPoints(controlPoints());
    object->setBeingInitialized(false);
    return object;
}

// Unlike imageImprint, this goes through a bitmap for vector images too, and has no PDF fallback.
RZPDFImprintPtr RZPDFProxyImageImprint::imageImprintForCorrectText()
{
    RZPDFImprintPtr object = imprintWithImageRep(computeImageRep(), nullptr);
    if (object) {
        object->stillBeingInitialized();
        object->setControlPoints(controlPoints());
        object->setBeingInitialized(false);
    }
    return object;
}

// --- Removal -----------------------------------------------------------------------------------------

void RZPDFProxyImageImprint::preRemoveFrom(RZPDFPage *page)
{
    RZPDFImprint::preRemoveFrom(page);
    blankOutPDFImage();
}

void RZPDFProxyImageImprint::postAddTo(RZPDFPage *page)
{
    RZPDFImprint::postAddTo(page);
    // A proxy added for the first time has not been blanked out, so the content is left alone;
    // only an image that was taken out is restored.
    if (m_pdfImage && m_pdfImage->hasBeenBlankedOut())
        restoreImage();
}

void RZPDFProxyImageImprint::blankOutPDFImage()
{
    const RZPDFPagePtr owner = page();
    // When the engine reports that nothing was blanked out, the page's cache is kept.
    if (!m_pdfImage || !m_pdfImage->blankOutImage())
        return;
    if (owner)
        owner->markCacheToBeCleared();
}

void RZPDFProxyImageImprint::restoreImage()
{
    const RZPDFPagePtr owner = page();
    if (!m_pdfImage || !m_pdfImage->restoreImage())
        return;
    if (owner)
        owner->markCacheToBeCleared();
}
