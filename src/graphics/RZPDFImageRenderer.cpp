/*
 * Draws one held source into a rectangle, on a canvas for the screen, a bitmap, a printer or a
 * PDF. The setters store the source and most of them a shared origin, without clearing unrelated
 * sources; drawRect then chooses by a fixed order, with a page first, then an imprint, a stroke,
 * an image or PDF, text, and strings last. It clips, applies the optional transform, moves to the
 * origin, finds the natural size and hands over to a helper. dataWithPDFInsideRect and imageOfRect
 * run that same path on a canvas of their own.
 */
#include "graphics/RZPDFImageRenderer.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "graphics/RZCanvasDrawable.h"
#include "graphics/RZCanvas.h"
#include "graphics/RZImageRep.h"
#include "graphics/RZPDFImager.h"
#include "geometry/RZPathShapes.h"
#include "graphics/RZStrokeSource.h"
#include "text/RZTextFrame.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace {

// The size of the media box of a document's first page (zero without one).
QSizeF firstPageSize(const std::shared_ptr<KWPDFDocument> &document, QRectF *box = nullptr)
{
    // A missing document, one without pages and a page that cannot be had all end in a null page,
    // giving a zero size and an empty box.
    const std::shared_ptr<KWPDFPage> page = document && document->pageCount() > 0 ? document->pageAtIndex(0)
                                                                                  : nullptr;
    const QRectF media = page ? page->mediaBox() : QRectF();
    if (box)
        *box = media;
    return page ? media.size() : QSizeF(0, 0);
}

bool usableScale(qreal s)
{
    // Dividing by a zero extent gives infinity or NaN, and a zero factor would collapse the
    // drawing. Negative factors pass, as they mirror.
    return std::isfinite(s) && s != 0;
}

} // namespace

// The imaged size starts as the frame's size, so scaling aims at the frame unless it is changed
// later.
RZPDFImageRenderer::RZPDFImageRenderer(const QRectF &frame) : m_frame(frame), m_imagedSize(frame.size()) {}

RZPDFImageRenderer::~RZPDFImageRenderer() = default;

// --- Sources ------------------------------------------------------------------------------------

void RZPDFImageRenderer::setPDFImprint(const std::shared_ptr<KWPDFImprint> &imprint, const QPointF &origin)
{
    m_pdfImprint = imprint;
    // The origin is shared by the sources, so the setter called last decides where the drawing
    // starts.
    m_origin = origin;
}

void RZPDFImageRenderer::setImageRep(const QImage &image, const QPointF &origin)
{
    m_imageRep = image;
    m_origin = origin;
}

void RZPDFImageRenderer::setPDFImage(const std::shared_ptr<KWPDFDocument> &document, const QPointF &origin)
{
    m_pdfImage = document;
    m_origin = origin;
}

void RZPDFImageRenderer::setTextView(RZTextFrame *textView, const QPointF &origin, const QPointF &textorigin)
{
    // The frame must stay alive until drawing is over, since drawTextSource reads it through this
    // pointer. A text frame and a choice field's appearance replace each other.
    m_textView = textView;
    m_choiceFieldAppearance.reset();
    m_origin = origin;
    m_textorigin = textorigin;
}

void RZPDFImageRenderer::setTextView(const std::shared_ptr<KWPDFDocument> &choiceFieldAppearance,
                                     const QPointF &origin, const QPointF &textorigin)
{
    m_choiceFieldAppearance = choiceFieldAppearance;
    m_textView = nullptr;
    m_origin = origin;
    m_textorigin = textorigin;
}

void RZPDFImageRenderer::setStroke(RZStrokeSource *stroke, const RZBezierPathList *paths, const QPointF &origin)
{
    m_strokeImprint = stroke;
    // The paths are copied, so the caller's list may go away. Having none is kept apart from an
    // empty list, because it makes naturalSize measure the whole stroke.
    m_strokePaths = paths ? std::optional<RZBezierPathList>(*paths) : std::nullopt;
    m_origin = origin;
}

void RZPDFImageRenderer::setStringsAndRects(const std::vector<StringAndRect> &strings,
                                            const std::shared_ptr<KWPDFPage> &page)
{
    m_stringsAndRects = strings;
    // The flag is separate from the list so that an empty list still counts as a source and the
    // page beneath is drawn.
    m_hasStrings = true;
    m_kwpdfPage = page;
}

void RZPDFImageRenderer::setStringsAndRectsImageImprints(const std::vector<StringAndRect> &strings,
                                                         const std::vector<std::shared_ptr<RZCanvasDrawable>> &imageImprints)
{
    m_stringsAndRects = strings;
    m_hasStrings = true;
    // When this list is not empty, drawStrings draws it in place of the page.
    m_imageImprints = imageImprints;
}

void RZPDFImageRenderer::setRZPDFPage(const std::shared_ptr<KWPDFPage> &page, float scale, RZPDFImager *imager)
{
    m_rzpdfPage = page;
    m_scale = scale;
    // The imager may be null; baseImagePage then makes one for the length of the call.
    m_imager = imager;
}

// --- Helpers --------------------------------------------------------------------------------------

QTransform RZPDFImageRenderer::transformForDrawing(const KWPDFPage &page, bool inverse)
{
    // The remainder keeps the sign of a negative angle in C++, so -90 becomes -90 + 360 = 270.
    const int r = ((page.rotationAngle() % 360) + 360) % 360;
    const QRectF box = page.croppedMediaBox();
    QPointF origin = box.topLeft();
    // A quarter turn swaps the axes, and the box's corner has to swap its coordinates with them to
    // be moved to zero.
    if (r == 90 || r == 270)
        origin = QPointF(origin.y(), origin.x());
    QTransform move = QTransform::fromTranslate(-origin.x(), -origin.y());
    if (inverse)
        move = move.inverted();
    // Applied to points first: the turn, then the move.
    QTransform turn;
    // Undoes the page's own turn: a page at 90 is given 360 - 90 = 270.
    if (r != 0)
        turn = KWPDFPage::pageTransformForRotation((360 - r) % 360, page.mediaBox(), page.cropBox());
    return turn * move;
}

void RZPDFImageRenderer::translateAndRotateForDrawing(QPainter &painter, const KWPDFPage &page, bool inverse)
{
    // Combining puts this transform ahead of the painter's current one, so page points are turned
    // and moved before the caller's scaling.
    painter.setTransform(transformForDrawing(page, inverse), true);
}

void RZPDFImageRenderer::baseImagePage(RZCanvas &canvas, const std::shared_ptr<KWPDFPage> &page, float scale,
                                       RZPDFImager *imager, const QRectF &clipRect)
{
    if (!page)
        return;
    QPainter &painter = canvas.painter();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The painter is changed without being saved, so the caller has to restore it, as drawRect
    // does.
    painter.scale(scale, scale);
    // Coming after the scale, the shift is in page units: with scale 2 and a clip starting at 100,
    // a point at 110 lands at (110 - 100) * 2 = 20. A null rectangle means no shift.
    if (!clipRect.isNull())
        painter.translate(-clipRect.x(), -clipRect.y());
    translateAndRotateForDrawing(painter, *page, false);
    // Declared outside the block so that an imager made here lives until the page has been drawn.
    std::unique_ptr<RZPDFImager> own;
    if (!imager) {
        own = RZPDFImager::imagerForDocument(page->document());
        imager = own.get();
    }
    if (imager)
        imager->drawPageRotatedByClipRect(canvas, page->pageIndex(), 0, clipRect);
}

void RZPDFImageRenderer::drawCloudOutline(QPainter &painter, const QRectF &rect, const QColor &color,
                                          const QColor &fillColor, qint64 width)
{
    // Without a valid line colour or width nothing is drawn, not even the fill.
    if (!color.isValid() || width <= 0)
        return;
    // Leaves room for the outer half of the pen plus 6 units: a width of 2 insets each side by 7.
    const qreal inset = 0.5 * qreal(width) + 6;
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    const QPainterPath cloud = rzpath::bezierCloudWithRect(inner, 7.0f, 1).toQPainterPath();
    painter.save();
    // The fill goes first so that the inner half of the outline lies on top of it.
    if (fillColor.isValid())
        painter.fillPath(cloud, fillColor);
    QPen pen(color, qreal(width));
    pen.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(cloud, pen);
    painter.restore();
}

float RZPDFImageRenderer::lineScaleForTransform(const std::optional<QTransform> &transform)
{
    // The factor that undoes the transform's scaling of a line width, so a
    // stroke keeps its width on the page whatever the transform moves or
    // turns: 1 / sqrt|det|.
    const qreal determinant = transform ? std::abs(transform->determinant()) : 1.0;
    // Doubling both axes gives a determinant of 4 and a factor of 0.5, so a 3-unit line is drawn
    // at 1.5 and shows as 3. A collapsed or infinite transform has no such factor and gets 1.
    return determinant > 0 && std::isfinite(determinant) ? float(1 / std::sqrt(determinant)) : 1.0f;
}

bool RZPDFImageRenderer::scaleToImagedSize(QPainter &painter, const QSizeF &natural) const
{
    // Without scaling the source keeps its natural size, which counts as success.
    if (!m_doScale)
        return true;
    // A natural width of 200 brought to 100 gives 0.5. A false answer leaves the painter unscaled
    // and tells the caller to draw nothing.
    const qreal sx = m_imagedSize.width() / natural.width();
    const qreal sy = m_imagedSize.height() / natural.height();
    // A source without extent cannot be brought to any size.
    if (!usableScale(sx) || !usableScale(sy))
        return false;
    painter.scale(sx, sy);
    return true;
}

void RZPDFImageRenderer::flipWhenNegative(QPainter &painter, QRectF *local) const
{
    *local = QRectF(0, 0, m_imagedSize.width(), m_imagedSize.height());
    // An imaged size of 50 by -80 becomes a 50 by 80 box on a mirrored axis, so the drawing code
    // gets a positive height and still fills the area below the origin.
    if (m_imagedSize.height() < 0) {
        painter.scale(1, -1);
        local->setHeight(-m_imagedSize.height());
    }
}

// --- Drawing --------------------------------------------------------------------------------------

bool RZPDFImageRenderer::naturalSize(RZCanvas &canvas, QSizeF *size)
{
    if (m_pdfImprint) {
        *size = firstPageSize(m_pdfImprint->document());
    } else if (m_strokeImprint) {
        *size = m_strokePaths ? m_strokeImprint->boundsForPaths(*m_strokePaths, 0).size()
                              : m_strokeImprint->strokeBounds().size();
    } else if (!m_imageRep.isNull()) {
        *size = m_realImageSize.width() > 0 ? m_realImageSize : rzimagerep::size(m_imageRep);
    } else if (m_pdfImage) {
        QRectF box;
        const QSizeF extent = firstPageSize(m_pdfImage, &box);
        *size = m_realImageSize.width() > 0 ? m_realImageSize : extent;
        // The painter is brought to the real size here and from there to the imaged size later.
        // For an extent of 200, a real width of 400 and an imaged width of 100, that is 2 * 0.25 =
        // 0.5, which is 100 / 200.
        const qreal sx = size->width() / extent.width(), sy = size->height() / extent.height();
        if (!usableScale(sx) || !usableScale(sy))
            return false;
        canvas.painter().scale(sx, sy);
    }
    // Text and strings have no natural size; they leave it as the caller set it.
    return true;
}

void RZPDFImageRenderer::drawRect(RZCanvas &canvas, const QRectF &rect)
{
    QPainter &painter = canvas.painter();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Set before the applied transform, so the rectangle is in the caller's coordinates, and
    // intersected so that an outer clip still holds.
    painter.setClipRect(rect, Qt::IntersectClip);
    if (m_appliedTransform)
        painter.setTransform(*m_appliedTransform, true);

    // A page takes precedence over other sources and is placed by its scale and clip rectangle,
    // without the origin.
    if (m_rzpdfPage) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        baseImagePage(canvas, m_rzpdfPage, m_scale, m_imager, m_clipRect);
        painter.restore();
        return;
    }
    if (!m_pdfImprint && m_imageRep.isNull() && !m_pdfImage && !m_textView && !m_choiceFieldAppearance && !m_strokeImprint
        && !m_hasStrings) {
        painter.restore();
        return;
    }
    // The move has to come before naturalSize, which may scale the painter; afterwards the origin
    // would be scaled too.
    painter.translate(m_origin);
    QSizeF natural(0, 0);
    // A PDF image without a usable extent ends here. Each early exit restores the painter, to
    // match the save at the top.
    if (!naturalSize(canvas, &natural)) {
        painter.restore();
        return;
    }

    if (m_pdfImprint) {
        if (scaleToImagedSize(painter, natural))
            if (auto imager = RZPDFImager::imagerForDocument(m_pdfImprint->document()))
                imager->drawPage(canvas, 0);
    } else if (m_strokeImprint) {
        if (scaleToImagedSize(painter, natural))
            m_strokeImprint->drawInternal(canvas, m_strokePaths ? *m_strokePaths : RZBezierPathList(),
                                          lineScaleForTransform(m_appliedTransform));
    } else if (!m_imageRep.isNull() || m_pdfImage) {
        drawImageSource(canvas, natural);
    } else if (m_textView || m_choiceFieldAppearance) {
        drawTextSource(canvas);
    } else {
        drawStrings(canvas);
    }
    painter.restore();
}

void RZPDFImageRenderer::drawImageSource(RZCanvas &canvas, const QSizeF &natural)
{
    QPainter &painter = canvas.painter();
    if (m_pdfImage) {
        QRectF box;
        firstPageSize(m_pdfImage, &box);
        if (!scaleToImagedSize(painter, natural))
            return;
        // The picture's own box starts where the image is drawn.
        painter.translate(-box.topLeft());
        canvas.drawPDFPage(m_pdfImage, 0);
        return;
    }
    QRectF destination;
    flipWhenNegative(painter, &destination);
    painter.save();
    // Only the colour's alpha matters here, multiplied into the current opacity: 0.5 on a painter
    // at 0.5 gives 0.25.
    if (m_color.isValid())
        painter.setOpacity(painter.opacity() * m_color.alphaF());
    canvas.drawImage(destination, m_imageRep);
    painter.restore();
    // The held image now measures its natural size.
    if (natural.width() > 0 && natural.height() > 0) {
        // Drawing changes the held image's resolution, so that rzimagerep::size later answers the
        // natural size. 300 pixels over 36 points give 300 / 36 * 72 / 0.0254, about 23622 dots
        // per metre.
        m_imageRep.setDotsPerMeterX(int(std::lround(m_imageRep.width() / natural.width() * 72 / 0.0254)));
        m_imageRep.setDotsPerMeterY(int(std::lround(m_imageRep.height() / natural.height() * 72 / 0.0254)));
    }
}

void RZPDFImageRenderer::drawTextSource(RZCanvas &canvas)
{
    QPainter &painter = canvas.painter();
    QRectF local;
    flipWhenNegative(painter, &local);
    if (m_choiceFieldAppearance) {
        // The field shows its value through its own appearance.
        const std::shared_ptr<KWPDFDocument> &appearance = m_choiceFieldAppearance;
        QRectF box;
        const QSizeF size = firstPageSize(appearance, &box);
        if (size.width() > 0 && size.height() > 0) {
            painter.save();
            painter.translate(local.topLeft());
            painter.scale(local.width() / size.width(), local.height() / size.height());
            // Points meet these steps in reverse: the box's corner goes to zero, the size is
            // fitted, then the result moves to the target. A 100 by 20 appearance in a 200 by 40
            // box is scaled by 2.
            painter.translate(-box.topLeft());
            canvas.drawPDFPage(appearance, 0);
            painter.restore();
        }
        return;
    }
    // With a cloud outline the fill is left to drawCloudOutline, which fills the cloud's shape and
    // not the whole rectangle.
    if (m_fillColor.isValid() && m_cloudOutline == 0)
        painter.fillRect(local, m_fillColor);
    if (m_strokeWidth > 0 && m_color.isValid()) {
        painter.save();
        if (m_cloudOutline != 0) {
            drawCloudOutline(painter, local, m_color, m_fillColor, qint64(m_strokeWidth));
        } else {
            // A pen straddles its path, so insetting by half keeps the border inside the box: a
            // width of 4 runs 2 units in and covers 0 to 4.
            const qreal half = m_strokeWidth / 2;
            QPen pen(m_color, m_strokeWidth);
            pen.setJoinStyle(Qt::MiterJoin);
            // Flat caps keep dashes at their stated length; Qt's default square caps would
            // lengthen each by the line width.
            pen.setCapStyle(Qt::FlatCap);
            if (m_patternArray.size() >= 2) {
                // Qt counts dashes in line widths.
                QList<qreal> dashes;
                // Lengths 6 and 3 at a line width of 2 become 3 and 1.5.
                for (qreal length : m_patternArray)
                    dashes.append(length / m_strokeWidth);
                pen.setDashPattern(dashes);
            }
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(local.adjusted(half, half, -half, -half));
        }
        painter.restore();
    }
    const QRectF bounds = m_textView->bounds();
    painter.translate(m_textorigin.x() - m_origin.x(), m_origin.y() - m_textorigin.y());
    // Moves to the top of the box before the flip, because the text frame draws with y downwards.
    // With bounds at 0 and a height of 40, a line at y = 5 lands at 35.
    painter.translate(bounds.x(), bounds.y() + m_imagedSize.height());
    painter.scale(1, -1);
    painter.save();
    m_textView->drawRect(painter, bounds, true);
    painter.restore();
}

void RZPDFImageRenderer::drawStrings(RZCanvas &canvas)
{
    QPainter &painter = canvas.painter();
    if (!m_imageImprints.empty()) {
        for (const auto &imprint : m_imageImprints)
            if (imprint)
                imprint->draw(canvas);
    } else if (m_kwpdfPage) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        translateAndRotateForDrawing(painter, *m_kwpdfPage, false);
        // The small turn is added last and so acts on page points first, before the page's own
        // turn and move.
        if (m_deskewRotation != 0)
            painter.setTransform(
                KWPDFPage::pageTransformForSmallRotation(m_deskewRotation, m_kwpdfPage->croppedMediaBox()), true);
        if (auto imager = RZPDFImager::imagerForDocument(m_kwpdfPage->document()))
            imager->drawPageRotatedBy(canvas, m_kwpdfPage->pageIndex(), 0);
        painter.restore();
    }
    // Strings are drawn after the page or the imprints and so lie over them.
    for (const StringAndRect &item : m_stringsAndRects) {
        // With y upwards, topLeft has the smallest y and is the lower-left corner. A string
        // without a rectangle goes to the origin.
        const QPointF at = item.rect ? item.rect->topLeft() : QPointF(0, 0);
        QTextDocument text;
        // Qt's default margin would push the text away from its point.
        text.setDocumentMargin(0);
        QTextCursor(&text).insertFragment(item.string);
        // The text's box has its lower-left corner at the point.
        painter.save();
        // For text 12 high at y = 100 the painter moves to 112; after the flip the text's top is
        // at 112 and its bottom at 100.
        painter.translate(at.x(), at.y() + text.size().height());
        painter.scale(1, -1);
        text.drawContents(&painter);
        painter.restore();
    }
}

QByteArray RZPDFImageRenderer::dataWithPDFInsideRect(const QRectF &rect)
{
    // The rectangle serves both as the page's area and as the clip, and an empty one gives empty
    // data.
    return RZCanvas::pdfData(rect, [&](RZCanvas &canvas) { drawRect(canvas, rect); });
}

QImage RZPDFImageRenderer::imageOfRect(const QRectF &rect, double scale)
{
    // Written as a negated comparison so that a NaN scale is refused as well.
    if (rect.isEmpty() || !(scale > 0) || !std::isfinite(scale))
        return {};
    // The small allowance absorbs rounding noise: 100 * 1.1 comes out slightly above 110 and would
    // otherwise become 111 pixels. Real fractions still round up, 10.2 to 11.
    const QSize pixels(int(std::ceil(rect.width() * scale - 1e-6)), int(std::ceil(rect.height() * scale - 1e-6)));
    QImage image(pixels, QImage::Format_RGBA8888_Premultiplied);
    // An image with no pixels, or one too large to allocate, is null.
    if (image.isNull())
        return {};
    // A new QImage has undefined pixels, and parts the source does not cover have to be
    // transparent.
    image.fill(Qt::transparent);
    // The area is widened to whole pixels so the scale stays exact: 10.2 points at scale 1 map 11
    // units onto 11 pixels, not 10.2 onto 11.
    const QRectF area(rect.x(), rect.y(), pixels.width() / scale, pixels.height() / scale);
    if (std::unique_ptr<RZCanvas> canvas = RZCanvas::forImage(image, area))
        drawRect(*canvas, rect);
    // The canvas is gone by now, having lived just for the if statement, so its painter no longer
    // holds the image.
    return image;
}
