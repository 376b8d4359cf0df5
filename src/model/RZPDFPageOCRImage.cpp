#include "model/RZPDFPageOCRImage.h"

#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "graphics/RZCanvas.h"
#include "graphics/RZDrawingOptions.h"
#include "kwpdf/KWPDFDisplayList.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/imprints/RZPDFImprint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

QSize RZPDFPageOCRImage::pixelSize(const QSizeF &points, double dpi, bool limitSizeForOCR, double *scale)
{
    // Single precision, as the sizes were always figured.
    float s = float(dpi) / 72.0f;
    int width = int(std::ceil(float(points.width()) * s));
    int height = int(std::ceil(float(points.height()) * s));
    if (limitSizeForOCR && width > MaxRecognitionWidth) {
        const float f = float(width) / float(MaxRecognitionWidth);
        height = int(float(height) / f);
        width = MaxRecognitionWidth;
        s /= f;
    }
    if (limitSizeForOCR && height > MaxRecognitionHeight) {
        const float f = float(height) / float(MaxRecognitionHeight);
        width = std::max(1, int(float(width) / f));
        height = MaxRecognitionHeight;
        s /= f;
    }
    if (scale)
        *scale = s;
    return QSize(width, height);
}

bool RZPDFPageOCRImage::isTooTallToRecognise(const QSizeF &points, double dpi)
{
    double scale = 0;
    pixelSize(points, dpi, true, &scale);
    // Only the height's own scaling counts: a wide page drawn narrower
    // than that has always been read so.
    const double widthScale = std::min(dpi / 72.0, double(MaxRecognitionWidth) / std::max(1.0, points.width()));
    return scale < std::min(widthScale, MinRecognitionDPI / 72.0) * 0.999;
}

RZPDFPageOCRImage::Source RZPDFPageOCRImage::source(RZPDFPage &page)
{
    Source source;
    const RZPDFPage::EnginePage engine = page.pdfPage();
    source.engine = engine;
    source.bounds = page.bounds();
    // A page the engine lists no object on has no picture placed on it:
    // its object list is not built for nothing.
    if (!engine || !engine->hasImprints())
        return source;
    // Only the objects a print shows, as the page draws them off the screen.
    const RZDrawingOptions offScreen;
    for (const RZPDFImprintPtr &imprint : page.imprints()) {
        if (!isPlacedImage(imprint))
            continue;
        source.colourPicture = source.colourPicture || placedImageIsColour(*imprint);
        const RZPDFImprint::EngineImprint own = imprint->pdfImprint();
        if (own && imprint->shouldPrint(offScreen))
            source.pictures.push_back({own->document(), imprint->bounds(), imprint->alphaValue()});
    }
    return source;
}

int RZPDFPageOCRImage::preferredOCRBitDepth(const Source &source)
{
    const std::shared_ptr<KWPDFPage> engine = source.engine.lock();
    if (!engine)
        return 8;
    if (!engine->pageStringOnly().trimmed().isEmpty())
        return 32;
    for (const auto &image : KWPDFImage::imagesOfPage(engine))
        if (!image->isGrayScale())
            return 32;
    return source.colourPicture ? 32 : 8;
}

bool RZPDFPageOCRImage::isPlacedImage(const RZPDFImprintPtr &imprint)
{
    return imprint && imprint->kind() == RZPDFImprint::Kind::Image && typeid(*imprint) == typeid(RZPDFImprint);
}

bool RZPDFPageOCRImage::placedImageIsColour(RZPDFImprint &imprint)
{
    // A picture of its own: its image's colour says. Anything else (a
    // drawing, several pictures) by its raster: no bitmap, or more than 8
    // bits a pixel, counts as colour.
    const RZPDFImprint::EngineImprint engine = imprint.pdfImprint();
    const std::shared_ptr<KWPDFDocument> own = engine ? engine->document() : nullptr;
    if (own && own->pageCount() > 0) {
        const auto images = KWPDFImage::imagesOfPage(own->pageAtIndex(0));
        if (images.size() == 1 && images.front())
            return !images.front()->isGrayScale();
    }
    const QImage image = imprint.computeImageRep();
    const bool colour = image.isNull() || image.depth() > 8;
    imprint.releaseImageRep();
    return colour;
}

namespace {
// Whether every pixel of `image` (8-bit RGBA, premultiplied) is opaque.
bool isOpaque(const QImage &image)
{
    if (image.format() != QImage::Format_RGBA8888_Premultiplied)
        return false;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto *pixel = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        // A row's pixels taken together, a loop the compiler vectorises.
        quint32 all = ~0u;
        for (int x = 0; x < width; ++x)
            all &= pixel[x];
        uchar bytes[4];
        std::memcpy(bytes, &all, 4);
        if (bytes[3] != 0xff) // alpha, the fourth byte in memory
            return false;
    }
    return true;
}
} // namespace

QImage RZPDFPageOCRImage::image(const Source &source, int bits, double dpi, bool limitSizeForOCR, QString *refusal)
{
    const std::shared_ptr<KWPDFPage> engine = source.engine.lock();
    if (!engine || !(dpi > 0))
        return {};
    const KWPDFDisplayList list = engine->displayList(false);
    const QSizeF points = list.size();
    if (limitSizeForOCR && isTooTallToRecognise(points, dpi)) {
        KWLog(QStringLiteral("page too tall to recognise: %1 x %2 points").arg(points.width()).arg(points.height()));
        if (refusal)
            *refusal = RZLocalizedString(QStringLiteral("The page is too tall to recognize."));
        return {};
    }
    double scale = 0;
    const QSize size = pixelSize(points, dpi, limitSizeForOCR, &scale);
    const QImage::Format format = bits == 8    ? QImage::Format_Grayscale8
                                  : bits == 24 ? QImage::Format_RGB888
                                               : QImage::Format_RGBA8888;
    QImage drawn = list.render(scale);
    QImage bitmap;
    if (drawn.size() == size && isOpaque(drawn)) {
        // Opaque, the engine's picture holds the very bytes it would leave
        // painted over white in a bitmap of its own: it is that bitmap,
        // without a fresh one of a page's 33 MB at 300 dpi faulted in,
        // cleared and copied into.
        bitmap = std::move(drawn);
        bitmap.reinterpretAsFormat(QImage::Format_RGBA8888);
    } else if (!drawn.isNull()) {
        bitmap = QImage(size, QImage::Format_RGBA8888);
        if (!bitmap.isNull()) {
            bitmap.fill(Qt::white);
            QPainter painter(&bitmap);
            painter.drawImage(QPoint(0, 0), drawn);
        }
    }
    if (bitmap.isNull() || bitmap.format() != QImage::Format_RGBA8888) {
        KWLog(QStringLiteral("graphics or image creation problem: %1, %2").arg(!bitmap.isNull()).arg(!drawn.isNull()));
        return {};
    }
    // The user's pictures on the page are part of what is read. The top row
    // is the top of the page, whole pixels reaching a little past it below.
    const QRectF box = source.bounds;
    const QRectF area(box.x(), box.y() + box.height() - size.height() / scale, size.width() / scale,
                      size.height() / scale);
    std::unique_ptr<RZCanvas> canvas;
    for (const Source::Picture &picture : source.pictures) {
        const std::shared_ptr<KWPDFDocument> appearance = picture.appearance.lock();
        if (!appearance)
            continue;
        if (!canvas && !(canvas = RZCanvas::forImage(bitmap, area)))
            break;
        QPainter &painter = canvas->painter();
        painter.save();
        painter.setOpacity(painter.opacity() * picture.alpha);
        canvas->drawFirstPageInRect(appearance, picture.rect);
        painter.restore();
    }
    canvas.reset();
    bitmap = bitmap.convertToFormat(format);
    // Its size in points is the page's.
    bitmap.setDotsPerMeterX(int(std::lround(size.width() / (points.width() / 72.0) / 0.0254)));
    bitmap.setDotsPerMeterY(int(std::lround(size.height() / (points.height() / 72.0) / 0.0254)));
    return bitmap;
}

int RZPDFPageOCRImage::uprightTurns(const Source &source)
{
    const std::shared_ptr<KWPDFPage> engine = source.engine.lock();
    const std::shared_ptr<const KWPDFPageContent> content = engine ? engine->pageContent() : nullptr;
    if (!content)
        return 0;
    // The largest picture the page draws is its scan.
    const KWPDFPageContent::Image *scan = nullptr;
    double largest = 0;
    for (const KWPDFPageContent::Image &image : content->images) {
        const double area = std::abs(image.placement.determinant());
        if (area > largest) {
            largest = area;
            scan = &image;
        }
    }
    if (!scan)
        return 0;
    // Where the picture's top is as shown: image space's y, towards its
    // first row (the display's y runs down).
    const QTransform placed = scan->placement * engine->pageToDisplayTransform();
    const double x = placed.m21(), y = -placed.m22();
    if (!std::isfinite(x) || !std::isfinite(y) || (x == 0 && y == 0))
        return 0;
    if (std::abs(y) >= std::abs(x))
        return y > 0 ? 0 : 2;
    // A top to the right comes up turning three quarters clockwise.
    return x > 0 ? 3 : 1;
}
