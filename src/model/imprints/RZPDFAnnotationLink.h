#pragma once

#include "model/imprints/RZPDFAnnotation.h"

class KWPDFAnnotationLink;
class KWPDFDestination;

// A link: a rectangle leading to a page of the document, a URL or a page of
// another file. Drawn only on screen (its border, and the link highlight
// when the document asks for it); following it and editing its target
// belong to the document view.
class RZPDFAnnotationLink : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationLink, AnnotationLink)
public:
    static const QString LinkKey; // "link"
    // Destination kinds of a new link.
    enum LinkType : quint8 { PageLink = 1, URLLink = 2, FileLink = 3 };

    // A new 24 x 24 link at the page origin: type 1 leads to its own page,
    // 2 to an empty URL, anything else to an empty file.
    static std::shared_ptr<RZPDFAnnotationLink> linkWithType(quint8 type, RZPDFPage *page);

    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    RZPDFImprintPtr copy() const override;
    std::shared_ptr<KWPDFAnnotationLink> pdfAnnotationLink() const;
    std::shared_ptr<KWPDFDestination> pdfDestination() const;

    // The page of this document the link leads to; null when it leads
    // elsewhere or the page is not in the document's list.
    RZPDFPagePtr destination() const;
    // Leads to the page; null clears the destination.
    void setDestination(const RZPDFPagePtr &page);
    // Scripts: the URL string of a URL or file link, the page of a page
    // link, else null. A string sets the URL, a page the page, null (or an
    // invalid value) clears both; anything else changes nothing.
    QVariant destinationFromScript() const;
    void setDestinationFromScript(const QVariant &value);

    // "Link to <URL>" or "Link to page <n>".
    QString displayStringRep() const override;

    void draw(RZCanvas &canvas) override;
    void rerenderInRect(const QRectF &rect) override;
    float strokeWidthF() const { return engineStrokeWidth(); }
    void setStrokeWidthF(float width);
    void setColor(const QColor &color) override;
    std::optional<RZBezierPath> selectionOutlinePath() const override { return std::nullopt; }
    bool isUsedWithGuides() const override { return false; }
    bool canBeCachedForScreen() const override { return false; }

    // A press on the link is pending its release (the release follows it).
    bool mouseDown() const { return m_mouseDown; }
    void setMouseDown(bool on) { m_mouseDown = on; }

private:
    QVariantMap saveDictionary() const;
    bool m_mouseDown = false;

protected:
    bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read) override;
};
