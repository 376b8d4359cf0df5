#pragma once

#include "kwpdf/KWPDFError.h"
#include "kwpdf/KWPDFPageContent.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QTransform>

#include <memory>

class KWPDFDocument;
class KWPDFPage;
struct KWPDFPageContentState;

// An image drawn by a page's content (an image XObject or an inline image),
// as read at one content generation. Blanking, restoring and replacing edit
// the page's content through the page's own undo history.
class KWPDFImage
{
public:
    // The images of the page's content in drawing order.
    static std::vector<std::shared_ptr<KWPDFImage>> imagesOfPage(const std::shared_ptr<KWPDFPage> &page);
    // An image object of the document drawn by no page (a file's
    // thumbnail); null when the object is no image.
    static std::shared_ptr<KWPDFImage> imageWithXObject(const std::shared_ptr<KWPDFDocument> &document,
                                                        int objectNumber);

    int pixelWidth() const { return m_pixelWidth; }
    int pixelHeight() const { return m_pixelHeight; }
    // The placed size on the page, in points.
    double width() const;
    double height() const;
    int bitspercomponent() const { return m_bpc; }
    bool isGrayScale() const { return m_components == 1; }
    bool hasPixels() const { return m_pixelWidth > 0 && m_pixelHeight > 0; }
    bool isDCT() const { return m_dct; }
    bool hasSoftMask() const { return m_softMask; }
    bool isInline() const { return m_objectNumber == 0; }
    // The bytes the image takes in the file: its stream as stored, or an
    // inline image's data.
    qint64 length() const { return m_length; }
    QByteArray name() const { return m_name; }
    int xObjectNumber() const { return m_objectNumber; }
    // Unit square -> engine page space, and the rectangle it covers, as the
    // page content now draws the image (it follows moves of the content).
    QTransform placement() const;
    QRectF bounds() const { return placement().mapRect(QRectF(0, 0, 1, 1)); }
    // The content object (index into the page content's objects) drawing it.
    int contentObject() const;
    // The same, or -1 while the image is blanked out or no longer drawn: what
    // the page moves when the image is moved.
    int node() const;
    // Moves the image's drawing in the content by `transform` (engine page
    // space); one step of the page's content history.
    bool applyTransform(const QTransform &transform, KWPDFError *error = nullptr);
    // The image alone as a one-page PDF, the page the size the image is
    // placed at (its pixel size for an image drawn by no page); an inline
    // image becomes an image object there.
    QByteArray pdfData(KWPDFError *error = nullptr) const;
    // The pixels, decoded (a null image for an inline image).
    QImage image(KWPDFError *error = nullptr) const;

    bool hasBeenBlankedOut() const { return m_blanked; }
    // Takes the image's drawing out of the content.
    bool blankOutImage(KWPDFError *error = nullptr);
    // Puts the content back as it was before the blanking.
    bool restoreImage(KWPDFError *error = nullptr);
    // Draws `image` in this drawing's place (same placement), an inline
    // image's too; other drawings of the old image keep it. The image's
    // alpha becomes a soft mask unless stripSMask.
    bool replaceWithImage(const QImage &image, bool stripSMask, KWPDFError *error = nullptr);
    // The same with the pixels stored as a JPEG of `quality` (1 to 100).
    bool replaceWithJPEG(const QImage &image, int quality, KWPDFError *error = nullptr);

private:
    // jpegQuality 0: the pixels Flate-compressed.
    bool replaceWith(const QImage &image, bool stripSMask, int jpegQuality, KWPDFError *error);
    // The image as a content record describes it.
    static std::shared_ptr<KWPDFImage> made(const KWPDFPageContent::Image &record);
    // Finds the image again in content of a later generation: at the same
    // placement, else by its place among the draws of the same XObject.
    void follow() const;
    // Where an image drawn by no page lives.
    std::shared_ptr<KWPDFDocument> document() const;
    std::weak_ptr<KWPDFPage> m_page;
    std::weak_ptr<KWPDFDocument> m_document;
    mutable quint64 m_generation = 0;
    int m_ordinal = 0;
    mutable int m_object = -1;
    int m_objectNumber = 0;
    QByteArray m_name;
    mutable QTransform m_placement;
    int m_pixelWidth = 0, m_pixelHeight = 0, m_bpc = 0, m_components = 0;
    qint64 m_length = 0;
    bool m_dct = false, m_softMask = false;
    bool m_blanked = false;
    std::shared_ptr<KWPDFPageContentState> m_beforeBlank;
};
