#pragma once

#include "graphics/RZDrawingOptions.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QTransform>

#include <functional>
#include <memory>
#include <vector>

class KWPDFDocument;
class QPainter;

// Where page objects and pages draw: a QPainter together with what kind of
// output it feeds, and the one drawing operation QPainter lacks, drawing a
// page of an existing PDF.
//
// The user space handed to drawing code is page space: points, y growing
// upwards. On a bitmap, the screen or a printer a PDF page is rasterised by
// the engine at the device's resolution under the painter's transform,
// opacity, composition mode and clip. Into PDF it is never rasterised: the
// Qt drawing goes to a QPdfWriter, cut into one segment per PDF page drawn,
// and the engine composes the segments and the PDF pages as Form XObjects in
// drawing order, so text stays text and vector stays vector.
//
// A canvas is used by one thread.
class RZCanvas {
public:
    enum class Target {
        Screen,  // a widget: on-screen drawing rules (page backgrounds, hidden objects)
        Bitmap,  // an off-screen bitmap
        Print,   // a printer
        PDF,     // a one-page PDF made by this canvas
    };

    // Draws through a painter the caller owns and has set up (a widget, a
    // printer or an image); its transform is the caller's.
    RZCanvas(QPainter &painter, Target target);
    ~RZCanvas();
    RZCanvas(const RZCanvas &) = delete;
    RZCanvas &operator=(const RZCanvas &) = delete;

    // Draws onto `image` (kept by the caller until the canvas is gone), with
    // `area` of page space (y up) filling the whole image.
    static std::unique_ptr<RZCanvas> forImage(QImage &image, const QRectF &area);
    // Makes a one-page PDF whose page shows `area` of page space (y up); the
    // media box is (0, 0, area width, area height). Null for an empty area.
    static std::unique_ptr<RZCanvas> forPDF(const QRectF &area);
    // Ends the drawing and answers the PDF (PDF canvases only; once).
    QByteArray finishPDF();
    // The one-page PDF of `area` with what `draw` draws (empty for an empty area).
    static QByteArray pdfData(const QRectF &area, const std::function<void(RZCanvas &)> &draw);

    QPainter &painter() { return *m_painter; }
    Target target() const { return m_target; }
    bool isDrawingToScreen() const { return m_target == Target::Screen; }
    bool isPDF() const { return m_target == Target::PDF; }
    // The view's choices for on-screen drawing (none elsewhere).
    const RZDrawingOptions &options() const { return m_options; }
    void setOptions(const RZDrawingOptions &options) { m_options = options; }

    // Draws page `index` of `document` in its own user space (PDF space)
    // under the painter's current transform, clipped to the page's crop box.
    void drawPDFPage(const std::shared_ptr<KWPDFDocument> &document, int index, bool withAnnotations = false);
    // Draws the first page of `document` brought to `rect` of user space, its
    // media box filling it (nothing for a page without extent); off the
    // screen the canvas keeps the document alive.
    void drawFirstPageInRect(const std::shared_ptr<KWPDFDocument> &document, const QRectF &rect);
    // Draws the image upright into `rect` of user space (y up), from its
    // `source` part (the whole image when null).
    void drawImage(const QRectF &rect, const QImage &image, const QRectF &source = QRectF());
    // Keeps a document alive as long as the canvas (what printing needs of
    // the documents objects draw from).
    void keepAlive(const std::shared_ptr<KWPDFDocument> &document);
    // How many PDF pages were drawn (by composition or rasterised).
    int pdfPagesDrawn() const { return m_pdfPagesDrawn; }

    // The painter transform that shows `area` (y up) on a device of `size`
    // (y down).
    static QTransform transformForArea(const QRectF &area, const QSizeF &size);

private:
    RZCanvas() = default;
    void rasterisePDFPage(const std::shared_ptr<KWPDFDocument> &document, int index, bool withAnnotations);
    void composePDFPage(const std::shared_ptr<KWPDFDocument> &document, int index);

    struct PDFOutput;
    QPainter *m_painter = nullptr;
    std::unique_ptr<QPainter> m_ownPainter;
    Target m_target = Target::Bitmap;
    RZDrawingOptions m_options;
    std::unique_ptr<PDFOutput> m_pdf;
    std::vector<std::shared_ptr<KWPDFDocument>> m_kept;
    int m_pdfPagesDrawn = 0;
};
