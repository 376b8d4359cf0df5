#pragma once

#include "model/RZPDFDocument.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

// Domain of the errors of drawing copies; the codes are platform::Error's
// file codes. A stopped copy keeps the Cocoa domain (UserCancelled).
inline const QString RZPDFDocumentRendererErrorDomain = QStringLiteral("RZPDFDocumentRendererErrorDomain");

// What copies and exports need drawn from a document: page bitmaps, the PDF
// of a rectangle of a page, and a flattened copy. The off-screen page
// renderer answers it once installed; until then an engine-only stand-in
// (RZPDFEngineDocumentRenderer) serves. Main thread.
class RZPDFDocumentRenderer {
public:
    // Gets the number of pages done; answers whether to go on.
    using Progress = std::function<bool(int pagesDone)>;
    // Width above which limitSizeForOCR draws a bitmap smaller.
    static constexpr int OCRWidthLimit = 2550;

    virtual ~RZPDFDocumentRenderer() = default;

    // The page with its objects, and its annotations when asked, in a bitmap
    // at `dpi`: 8 bits per pixel grey, 24 RGB, anything else 32 (ARGB).
    // With `limitSizeForOCR` a bitmap wider than 2550 pixels is drawn 2550
    // pixels wide. Null when the page cannot be drawn.
    virtual QImage imageForPage(RZPDFDocument &document, const RZPDFPagePtr &page, double dpi, int bits,
                                bool drawAnnotations, bool limitSizeForOCR) = 0;
    // A one-page PDF of `rect` (page space) of the page, the page being
    // exactly the rectangle with its origin at (0, 0); the page objects only
    // with `withImprints`. Empty when it cannot be made.
    virtual QByteArray PDFdataInRect(RZPDFDocument &document, const QRectF &rect, bool withImprints,
                                     const RZPDFPagePtr &page) = 0;
    // Every page drawn as it shows (objects included, hidden ones left
    // out) into a PDF file at `path`, drawn with the flattening option;
    // stops when `progress` answers false. The file is
    // written whole or not at all. True when every page was drawn.
    bool flattenToURL(RZPDFDocument &document, const QString &path, const Progress &progress,
                      platform::Error *error);
    // The same copy made a page a step, so that the window may answer
    // between pages: addPage draws the next page, write puts the copy at
    // `path` whole.
    class Flattening {
    public:
        virtual ~Flattening() = default;
        // False with *error naming the page when it cannot be drawn.
        virtual bool addPage(const RZPDFPagePtr &page, platform::Error *error) = 0;
        virtual bool write(const QString &path, platform::Error *error) = 0;
    };
    // Null with *error when no copy can be made.
    virtual std::unique_ptr<Flattening> beginFlattening(RZPDFDocument &document, platform::Error *error) = 0;

    // The renderer in use: the installed one, else the stand-in.
    static RZPDFDocumentRenderer &shared();
    // Installs a renderer (null puts the stand-in back).
    static void setShared(std::unique_ptr<RZPDFDocumentRenderer> renderer);

protected:
    // A page bitmap in the depth imageForPage promises, marked with the
    // resolution it was drawn at (`pixelsPerPoint`).
    static QImage bitmapWithDepth(const QImage &image, int bits, double pixelsPerPoint);
};
