#pragma once

#include "kwpdf/KWPDFAnnotation.h"

#include <QList>
#include <QPointF>

// Annotations drawn as stroked lists of points: Ink (one list per stroke),
// Polygon and PolyLine (one list of vertices). Setting the points fits the
// rectangle to them; the points follow the rectangle when it moves or resizes.
class KWPDFAnnotationStroked : public KWPDFAnnotation
{
protected:
    KWPDFAnnotationStroked() = default;
    // Makes a new annotation of `subtype` with the entries every stroked kind
    // starts with (red when no colour is given, a width of 1) and `extra`.
    static bool createStroked(KWPDFAnnotationStroked *annotation, const QByteArray &subtype, const QRectF &rect,
                              const QString &contents, const QString &title, const std::shared_ptr<KWPDFPage> &page,
                              const QColor &color, KWPDFObject::Entries extra);
    // The point lists as the kind stores them, and storing them (the
    // rectangle is left alone).
    virtual QList<QList<QPointF>> pointLists() const = 0;
    virtual void storePointLists(const QList<QList<QPointF>> &lists) = 0;
    // Stores `lists` and fits the rectangle to their points grown by half the
    // stroke width; nothing changes when a point is not finite.
    void setPointLists(const QList<QList<QPointF>> &lists);
    void moveGeometry(const QRectF &from, const QRectF &to) final;
};
