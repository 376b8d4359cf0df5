#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

class KWPDFObject;

// A point with finite coordinates.
bool KWPDFCGPointIsValid(const QPointF &point);
// The bounding rectangles of quad points (four points each; a trailing
// incomplete group and groups with invalid points are skipped).
QList<QRectF> CGRectArrayFromNSPointArray(const QList<QPointF> &points);
// A rectangle from a PDF array [x0 y0 x1 y1], normalised; null when the
// value is not four finite numbers.
QRectF CGRectFromPDFArray(const KWPDFObject &array);
