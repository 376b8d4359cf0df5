/*
 * Declares the link annotation, whose target can be read, replaced or edited in place. The
 * destination is created on demand and shared with callers, so an edit made through any holder of
 * it reaches the dictionary by way of destinationChanged.
 */
#pragma once

#include "kwpdf/KWPDFAnnotation.h"

class KWPDFDestination;

// A rectangle leading to a page, a URL or a file. Its destination is a live
// object: changing it changes the link.
class KWPDFAnnotationLink : public KWPDFAnnotation
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationLink>;

    static Ptr annotationWithRectDestinationPage(const QRectF &rect, const std::shared_ptr<KWPDFPage> &destination,
                                                 const std::shared_ptr<KWPDFPage> &page);
    static Ptr annotationWithRectDestinationURL(const QRectF &rect, const QString &url,
                                                const std::shared_ptr<KWPDFPage> &page);
    // The file comes before the rectangle here, unlike in the two factories above.
    static Ptr annotationWithRectDestinationFile(const QString &file, const QRectF &rect,
                                                 const std::shared_ptr<KWPDFPage> &page);

    double borderWidth() const;
    void setBorderWidth(double width);
    // Stroke width and border width are one value, so code holding only a base pointer reaches the
    // same setting.
    double strokeWidth() const override { return borderWidth(); }
    void setStrokeWidth(double width) override { setBorderWidth(width); }
    std::shared_ptr<KWPDFDestination> destination() const;
    void setDestination(const std::shared_ptr<KWPDFDestination> &destination);

protected:
    KWPDFAnnotationLink() = default;
    friend struct KWPDFAnnotationAccess;
    friend class KWPDFDestination;
    void destinationChanged(const KWPDFDestination &destination);
    // Null until destination() is first called; mutable so that this const method can fill it.
    mutable std::shared_ptr<KWPDFDestination> m_destination;
};
