#pragma once

#include "kwpdf/KWPDFError.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QTransform>

#include <memory>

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
    QByteArray name() const { return m_name; }
    int xObjectNumber() const { return m_objectNumber; }
    // Unit square -> engine page space, and the rectangle it covers.
    QTransform placement() const { return m_placement; }
    QRectF bounds() const { return m_placement.mapRect(QRectF(0, 0, 1, 1)); }
    // The content object (index into the page content's objects) drawing it.
    int contentObject() const { return m_object; }

    bool hasBeenBlankedOut() const { return m_blanked; }
    // Takes the image's drawing out of the content.
    bool blankOutImage(KWPDFError *error = nullptr);
    // Puts the content back as it was before the blanking.
    bool restoreImage(KWPDFError *error = nullptr);
    // Draws `image` in place of the XObject's pixels (same placement). The
    // image's alpha becomes a soft mask unless stripSMask.
    bool replaceWithImage(const QImage &image, bool stripSMask, KWPDFError *error = nullptr);

private:
    std::weak_ptr<KWPDFPage> m_page;
    int m_object = -1;
    int m_objectNumber = 0;
    QByteArray m_name;
    QTransform m_placement;
    int m_pixelWidth = 0, m_pixelHeight = 0, m_bpc = 0, m_components = 0;
    bool m_dct = false, m_softMask = false;
    bool m_blanked = false;
    std::shared_ptr<KWPDFPageContentState> m_beforeBlank;
};
