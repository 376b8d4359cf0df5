#pragma once

#include "geometry/RZBezierPath.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTextDocumentFragment>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

class KWPDFDocument;
class KWPDFImprint;
class KWPDFPage;
class QPainter;
class RZCanvas;
class RZPDFImager;
class RZCanvasDrawable;
class RZStrokeSource;
class RZTextFrame;

// An off-screen drawing of exactly one thing: a page at a scale, an engine
// object's appearance, an image, a stroke object's paths, a text frame or
// choice field in a box, or recognised strings over a page image. Its PDF
// output of a rectangle becomes an object's appearance or an image's stored
// data; drawn into a bitmap it becomes a page's image. Made for one drawing,
// fed and drawn by one thread, then thrown away.
//
// Coordinates are those of the frame, y up; a source's lower-left corner
// goes to `origin`. Sources that are not held (engine object, text view,
// stroke object, page, imager) are the caller's to keep alive until drawing
// is over.
class RZPDFImageRenderer {
public:
    // A recognised string and where it goes (a missing rectangle counts as
    // the zero rectangle).
    struct StringAndRect {
        QTextDocumentFragment string;
        std::optional<QRectF> rect;
    };

    explicit RZPDFImageRenderer(const QRectF &frame);
    ~RZPDFImageRenderer();

    QRectF frame() const { return m_frame; }

    // --- The source (one of them) -------------------------------------------------------
    void setPDFImprint(const std::shared_ptr<KWPDFImprint> &imprint, const QPointF &origin);
    void setImageRep(const QImage &image, const QPointF &origin);
    // An image that is a one-page PDF (vector): page 0 of `document`.
    void setPDFImage(const std::shared_ptr<KWPDFDocument> &document, const QPointF &origin);
    void setTextView(RZTextFrame *textView, const QPointF &origin, const QPointF &textorigin);
    // A choice field in the text view's place: it shows its own appearance,
    // page 0 of its engine object's document, stretched over the box.
    void setTextView(const std::shared_ptr<KWPDFDocument> &choiceFieldAppearance, const QPointF &origin,
                     const QPointF &textorigin);
    // `paths` null: the stroke object's own paths.
    void setStroke(RZStrokeSource *stroke, const RZBezierPathList *paths, const QPointF &origin);
    void setStringsAndRects(const std::vector<StringAndRect> &strings, const std::shared_ptr<KWPDFPage> &page);
    // The strings over page objects (image objects, say) drawn in list order.
    void setStringsAndRectsImageImprints(const std::vector<StringAndRect> &strings,
                                         const std::vector<std::shared_ptr<RZCanvasDrawable>> &imageImprints);
    // Page mode, the engine page of a document page: wins over any other
    // source. The imager may be null (one is made for the page's document).
    void setRZPDFPage(const std::shared_ptr<KWPDFPage> &page, float scale, RZPDFImager *imager);

    // --- Options -------------------------------------------------------------------------------
    void setImagedSize(const QSizeF &size) { m_imagedSize = size; }
    QSizeF imagedSize() const { return m_imagedSize; }
    void setImageSize(const QSizeF &size) { m_realImageSize = size; }
    void setDoScale(bool on) { m_doScale = on; }
    void setTransform(const QTransform &transform) { m_appliedTransform = transform; }
    void setColor(const QColor &color) { m_color = color; }
    void setFillColor(const QColor &color) { m_fillColor = color; }
    void setPatternArray(const QList<qreal> &pattern) { m_patternArray = pattern; }
    void setStrokeWidth(float width) { m_strokeWidth = width; }
    void setCloudOutline(qint64 cloud) { m_cloudOutline = cloud; }
    void setDeskewRotation(double degrees) { m_deskewRotation = degrees; }
    QRectF clipRect() const { return m_clipRect; }
    void setClipRect(const QRectF &rect) { m_clipRect = rect; }
    // The held image (its size in points set to the natural size once drawn).
    QImage imageRep() const { return m_imageRep; }

    // --- Drawing -------------------------------------------------------------------------------
    // Draws the source, clipped to `rect`.
    void drawRect(RZCanvas &canvas, const QRectF &rect);
    // A one-page PDF whose media box is `rect` (y up), as drawRect draws it.
    QByteArray dataWithPDFInsideRect(const QRectF &rect);
    // `rect` drawn onto a transparent bitmap at `scale` pixels per point.
    QImage imageOfRect(const QRectF &rect, double scale);

    // The engine page's crop-box and rotation transform (the crop box moved
    // to the origin, then turned); with `inverse` the move goes the other way.
    static void translateAndRotateForDrawing(QPainter &painter, const KWPDFPage &page, bool inverse);
    static QTransform transformForDrawing(const KWPDFPage &page, bool inverse);
    // Draws a page in page mode.
    static void baseImagePage(RZCanvas &canvas, const std::shared_ptr<KWPDFPage> &page, float scale,
                              RZPDFImager *imager, const QRectF &clipRect);
    // A cloud border around `rect` (nothing without a colour or for width 0).
    static void drawCloudOutline(QPainter &painter, const QRectF &rect, const QColor &color, const QColor &fillColor,
                                 qint64 width);
    // The line width factor of stroke sources: the inverse of the
    // transform's scale (1 without a transform, for a move or a turn).
    static float lineScaleForTransform(const std::optional<QTransform> &transform);

private:
    bool naturalSize(RZCanvas &canvas, QSizeF *size);
    bool scaleToImagedSize(QPainter &painter, const QSizeF &natural) const;
    void drawImageSource(RZCanvas &canvas, const QSizeF &natural);
    void drawTextSource(RZCanvas &canvas);
    void drawStrings(RZCanvas &canvas);
    void flipWhenNegative(QPainter &painter, QRectF *local) const;

    QRectF m_frame;
    std::shared_ptr<KWPDFImprint> m_pdfImprint;
    QImage m_imageRep;
    std::shared_ptr<KWPDFDocument> m_pdfImage;
    RZTextFrame *m_textView = nullptr;
    std::shared_ptr<KWPDFDocument> m_choiceFieldAppearance;
    QPointF m_origin;
    QPointF m_textorigin;
    QColor m_color;
    bool m_doScale = true;
    std::optional<QTransform> m_appliedTransform;
    QSizeF m_imagedSize;
    QSizeF m_realImageSize = QSizeF(0, 0);
    float m_strokeWidth = 0;
    QList<qreal> m_patternArray;
    QColor m_fillColor;
    RZStrokeSource *m_strokeImprint = nullptr;
    std::vector<std::shared_ptr<RZCanvasDrawable>> m_imageImprints;
    std::shared_ptr<KWPDFPage> m_kwpdfPage;
    float m_scale = 1;
    std::shared_ptr<KWPDFPage> m_rzpdfPage;
    RZPDFImager *m_imager = nullptr;
    std::optional<RZBezierPathList> m_strokePaths;
    std::vector<StringAndRect> m_stringsAndRects;
    bool m_hasStrings = false;
    qint64 m_cloudOutline = 0;
    double m_deskewRotation = 0;
    QRectF m_clipRect;
};
