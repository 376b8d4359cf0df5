#pragma once

#include "model/RZPDFPage.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <memory>
#include <vector>

class KWPDFDocument;
class KWPDFPage;

// The picture of a page handed to text recognition: the page as shown with
// the pictures the user placed on it, at 300 dots per inch, no wider than
// 2550 pixels (8.5 inches) nor taller than the recognition helper takes,
// white behind it, 8-bit grey for a page that holds nothing but grey
// pictures and 32-bit otherwise. A worker draws it from a Source the main
// thread took of the page.
class RZPDFPageOCRImage {
public:
    // What drawing the page for recognition needs of it, read on the main
    // thread; the engine's objects are held weakly, so a page or picture
    // gone by the time it is drawn is simply missing.
    struct Source {
        std::weak_ptr<KWPDFPage> engine;
        QRectF bounds;
        // The pictures the user placed on the page, bottom first.
        struct Picture {
            std::weak_ptr<KWPDFDocument> appearance;
            QRectF rect;
            double alpha = 1;
        };
        std::vector<Picture> pictures;
        bool colourPicture = false; // one of them counts as colour
    };
    // Main thread.
    static Source source(RZPDFPage &page);

    static constexpr double RecognitionDPI = 300;
    static constexpr int MaxRecognitionWidth = 2550;
    // The tallest picture the recognition helper takes.
    static constexpr int MaxRecognitionHeight = 30000;
    // A page that would have to be drawn coarser than this to fit the
    // helper is not recognised: its text would be too small to read. Every
    // page of a size PDF allows (200 inches at most) fits at 150.
    static constexpr double MinRecognitionDPI = 150;

    // The bitmap's pixel size for `points` at `dpi`; with `limitSizeForOCR`
    // a wider bitmap is scaled down as a whole to 2550 pixels, and a taller
    // one to the helper's height. `scale` gets the pixels per point used.
    static QSize pixelSize(const QSizeF &points, double dpi, bool limitSizeForOCR, double *scale = nullptr);
    // Whether a page of `points` cannot be recognised for its height: it
    // fits the helper only drawn coarser than MinRecognitionDPI. Such a
    // page is never drawn for recognition.
    static bool isTooTallToRecognise(const QSizeF &points, double dpi = RecognitionDPI);
    // 32 when the page has text or a colour picture (in its content, or
    // placed on it), else 8. Any thread for a Source.
    static int preferredOCRBitDepth(const Source &source);
    static int preferredOCRBitDepth(RZPDFPage &page) { return preferredOCRBitDepth(source(page)); }
    // A picture the user placed on the page (not one of its content).
    static bool isPlacedImage(const RZPDFImprintPtr &imprint);
    // Whether a placed picture counts as colour.
    static bool placedImageIsColour(RZPDFImprint &imprint);
    // The page as shown at `dpi`: `bits` 8 (grey), 24 (RGB) or 32 (RGBA);
    // its resolution says its size in points is the page's. Null when the
    // page cannot be drawn, or (with `limitSizeForOCR`) is too tall to
    // recognise; `refusal` then says so. Any thread for a Source.
    static QImage image(const Source &source, int bits, double dpi = RecognitionDPI, bool limitSizeForOCR = true,
                        QString *refusal = nullptr);
    static QImage image(RZPDFPage &page, int bits, double dpi = RecognitionDPI, bool limitSizeForOCR = true,
                        QString *refusal = nullptr)
    {
        return image(source(page), bits, dpi, limitSizeForOCR, refusal);
    }

    // Recognition reads text upright only, and a scan's text stands upright
    // in its picture as a rule, whatever the page's turn (/Rotate) and the
    // matrix it is drawn with: the quarter turns, clockwise as shown, that
    // bring the top of the page's largest picture to the top; 0 for a page
    // without pictures. Any thread for a Source.
    static int uprightTurns(const Source &source);
    static int uprightTurns(RZPDFPage &page) { return uprightTurns(source(page)); }
};
