#pragma once

#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFProxyImageNaming.h"

class KWPDFImage;
class KWPDFPage;

// Stands for an image the page content draws, so that it can be selected,
// moved, replaced, removed or turned into an image object like any other.
// It has no engine object of its own: the page content keeps drawing the
// image, its geometry is always read from the engine image, and every change
// is made to the content (one step of the page's content history each).
class RZPDFProxyImageImprint : public RZPDFImprint, public RZPDFProxyImageNaming {
public:
    static std::shared_ptr<RZPDFProxyImageImprint> imprintWithPDFImage(const std::shared_ptr<KWPDFImage> &image,
                                                                       RZPDFPage *page);
    void initWithPDFImage(const std::shared_ptr<KWPDFImage> &image, RZPDFPage *page);

    Kind kind() const override { return Kind::ProxyImage; }
    RZPDFImprintPtr newInstance() const override { return std::make_shared<RZPDFProxyImageImprint>(); }
    RZPDFImprintPtr copy() const override;
    QString description() const override;

    std::shared_ptr<KWPDFImage> pdfImage() const { return m_pdfImage; }
    // The engine image's resource name with its object, so that two images
    // that happen to share a name in different resources, or an image and
    // the one that replaced it, never share a bitmap; empty for an inline
    // image.
    QString proxyImageName() const override;
    // The page's rotation when the proxy was made if a quarter turn, else 0.
    int rotation() const { return m_rotation; }

    // Four corners of the image as the content now places it.
    const std::vector<QPointF> &controlPoints() override;
    QRectF drawnBounds() const override;
    // Stores the points and places the image in their rectangle.
    void setControlPoints(const std::vector<QPointF> &points) override;
    void positionInteractableIn(const QRectF &rect);
    // Moves the image in the content stream.
    void transform(const QTransform &transform) override;
    void transformImageDataWithATransform(const QTransform &transform) override;

    // The image alone as one-page PDF; turned upright for a quarter-turned page.
    QByteArray imageData() const override;
    QByteArray pdfImageData() const;
    // Replaces the content image's pixels.
    void setImageData(const QByteArray &data) override;
    void setImageRep(const QImage &image) override;
    void setImageRepStripSMask(const QImage &image, bool stripSMask);
    QImage computeImageRep() override;
    // Paints into the content image's pixels where `rects` (the page as
    // shown, as a redaction's boxes are) lie over it, whatever the page's
    // turn (one step of the page's content history); other drawings of the
    // same image keep theirs.
    bool fillRects(const QList<QRectF> &rects, const QColor &color) override;
    // Where the page as shown has the image.
    QRectF boundsAsShown() const;
    QImage imageRepForCrop() { return computeImageRep(); }
    // The content image as a bitmap: its own pixel size (a vector image at
    // the page's scale), grey or 1-bit as the image is unless upsampleRGB,
    // on white when clear or 1-bit, through JPEG when the image is JPEG.
    static QImage bitmapRepFrom(const KWPDFImage &image, const QByteArray &data, const KWPDFPage *page,
                                bool upsampleRGB, bool clear);
    // A real image object in the proxy's place: JPEG pixels for a JPEG
    // image, the image's PDF otherwise. Not inserted anywhere.
    RZPDFImprintPtr imageImprint();
    RZPDFImprintPtr imageImprintForCorrectText();

    // Removing takes the image out of the content; adding it back (an
    // undone removal) restores it.
    void preRemoveFrom(RZPDFPage *page) override;
    void postAddTo(RZPDFPage *page) override;
    void blankOutPDFImage();
    void restoreImage();

private:
    // Engine page space -> the page's user space (origin of the cropped box).
    QPointF originOffset() const;
    // The image's unit square -> the page as shown.
    QTransform unitToPageAsShown() const;

    std::shared_ptr<KWPDFImage> m_pdfImage;
    int m_rotation = 0;
};
