#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
class RZPDFDocDisplay;
class RZPDFViewGeometry;

// What the document view draws of its selections on a page: the text
// selection of the text tools, the handles of the selected objects, and
// the selection rectangle with the page dimmed around it and its distances
// and size labelled in the preferred unit. It also sets up the focus ring
// of a field or text edited in place. Owned by the view
// (view.selectionFeedback()); drawn by the view's paint pass. Main thread.
class RZPDFDocDisplaySelectionFeedback {
public:
    // One dimension label: its text and the box it fills in page space
    // (for a turned label, the box after turning), turned 0, 90
    // (counter-clockwise, reads upward) or -90 degrees (clockwise).
    struct DimensionLabel {
        QString text;
        QRectF box;
        int rotation = 0;
    };
    using Measure = std::function<QSizeF(const QString &)>;

    explicit RZPDFDocDisplaySelectionFeedback(RZPDFDocDisplay &view);

    // A length in points in the preferred unit: "72.0 pts", "1.00 in",
    // "25.4 mm"; none for an unknown unit.
    static std::optional<QString> formatUnits(float points);
    static std::optional<QString> formatUnits(float points, int unit);
    // The labels of selection rectangle `q` on a page of bounds `page`:
    // the four distances to the page's edges (only while no object is
    // selected), then the width and the height. A label goes outside the
    // rectangle where there is room, else inside when the rectangle is
    // large enough, else it is left out.
    static std::vector<DimensionLabel> dimensionLabels(const QRectF &q, const QSizeF &page, bool objectsSelected,
                                                       int unit, const Measure &measure);

    // Feedback for page `pageNo` (-1: the editing page) drawn with the
    // view's pass geometry.
    void drawSelection(QPainter &painter, const RZPDFViewGeometry &geometry, qint64 pageNo);
    // The rectangle the labels and dimming go around: the selection
    // rectangle, cut to the last selected object with the select-rectangle
    // tool.
    QRectF selectedRectIntersect() const;
    // The colour of the text selection for the window's state.
    QColor textSelectionColor() const;

    bool hasFocusRingRect() const { return m_hasFocusRingRect; }
    QRectF focusRingRect() const { return m_focusRingRect; }
    void clearFocusRing() { m_hasFocusRingRect = false; }
    // Draws the focus ring set up by the last pass (view coordinates).
    void drawFocusRing(QPainter &painter, const RZPDFViewGeometry &geometry) const;

private:
    // The page's painter transform with its origin on a whole device pixel,
    // so handles and frames of whole-point sizes fall on whole pixels.
    QTransform pageTransform(QPainter &painter, const RZPDFViewGeometry &geometry, qint64 pageNo) const;
    void drawTextSelection(QPainter &painter, const RZPDFViewGeometry &geometry, qint64 pageNo);
    // The highlight the highlighter is about to make.
    void drawHighlightSelection(QPainter &painter, const RZPDFViewGeometry &geometry, qint64 pageNo);
    void drawHandles(QPainter &painter, const QTransform &toWidget);
    void drawSelectionRect(QPainter &painter, const RZPDFViewGeometry &geometry, const QTransform &toWidget);
    // A field or text edited in place takes the focus ring instead of the
    // text selection: answers whether one does.
    bool setUpFocusRing(qint64 pageNo);

    RZPDFDocDisplay &m_view;
    bool m_hasFocusRingRect = false;
    QRectF m_focusRingRect;
};
