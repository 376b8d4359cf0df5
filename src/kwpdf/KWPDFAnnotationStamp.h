#pragma once

#include "kwpdf/KWPDFAnnotation.h"

#include <QStringList>

#include <functional>

class QPainter;

// A rubber stamp. The engine has three built-in families of labelled stamps
// (1 standard, 2 review, 3 signing) and family 4 for custom stamps (types 35
// to 37: box, rounded box and arrow shapes); a stamp with no type (0) shows
// whatever appearance it is given. Colours 0 to 5: red, green, blue, orange,
// purple, grey.
class KWPDFAnnotationStamp : public KWPDFAnnotation
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationStamp>;

    enum { StampTypeNone = 0, StampTypeBanner = 11, StampTypeBox = 35, StampTypeRoundedBox = 36, StampTypeArrow = 37 };
    enum { NoStampColor = 7 };

    // A new stamp. With an empty rectangle the stamp takes its own size.
    static Ptr annotationWithContents(const QString &contents, const QRectF &rect, int stampType,
                                      const QString &title, const std::shared_ptr<KWPDFPage> &page);

    // Type names of a built-in family (1 to 3) in display order.
    static QStringList namesForStampFamily(int family);
    static int stampTypeForName(const QString &name);     // 0 when unknown
    static QString nameForStampType(int type);
    static int stampColorForName(const QString &name);    // NoStampColor when unknown
    static QString nameForStampColor(int color);

    int stampFamily() const;                              // 0 for a stamp of no type
    int stampType() const;
    void setStampType(int type);
    int stampColor() const;
    void setStampColor(int color);
    double rotationDegrees() const;
    void setRotationDegrees(double degrees);
    // Draws the stamp's own appearance again (typed stamps).
    void rerender();
    // A typed stamp draws itself; others keep the appearance they were given.
    void update() override;
    // The normal appearance becomes what `draw` paints into the stamp's
    // rectangle (painter coordinates: points, y down, origin top left).
    bool renderStampAppearance(const std::function<void(QPainter &painter, const QRectF &bounds)> &draw);

protected:
    KWPDFAnnotationStamp() = default;
    friend struct KWPDFAnnotationAccess;
};
