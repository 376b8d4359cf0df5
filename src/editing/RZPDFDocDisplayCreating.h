#pragma once

#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"
#include "platform/InputMapping.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

class QPainter;
class RZPDFDocDisplay;
class RZPDFViewGeometry;

// A new page object between the press that made it and its insertion: the
// drag shapes it (Shift constrains a line to the axes or 45 degrees and a
// rectangle to a square; the grid and the guides snap the point), polygons
// collect a corner per click, a plain click gives the object its default
// size, and mouse-up inserts it with undo. While the text-box tool is
// chosen, the page-text baseline under the pointer is shown. Reached as
// RZPDFDocDisplayCreating::of(view); main thread only.
class RZPDFDocDisplayCreating : public QObject, public platform::Companion<RZPDFDocDisplayCreating> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayCreating(RZPDFDocDisplay &view);
    // Default sizes of objects made by a click, in points.
    static constexpr double clickWidth = 96, clickHeight = 16;
    static constexpr double buttonSide = 16;
    static constexpr double listHeight = 40;
    // A Shift-dragged line within this of an axis lies on it.
    static constexpr double lineSnap = 16;
    // A press, a drag and a release within this of each other are a click.
    static constexpr double clickSlop = 4;

    const RZPDFImprintPtr &newCreateItem() const { return m_item; }
    // The factory's object for a press at `point` (page space, snapped).
    void begin(const QPointF &point);
    // The end of the press that made or extended the object: polygons take
    // the point as a corner (a double click closes them).
    void pressEnded(const QPointF &downMouse, int clickCount, bool createdNow);
    // One drag event; `location` may be moved by the grid, Shift or guides.
    void createNewItemWithEvent(QPointF &location, const platform::InputModifiers &modifiers, double pressure);
    // Mouse-up: sized, inserted with undo, the tool handed back.
    void finish(const platform::InputModifiers &modifiers);
    // Finishes a pending object without a mouse-up (another tool, page or press).
    void releaseNewCreateItemIfNeeded();
    // The baseline guide under the pointer for the text-box tool; none for
    // a null point (view coordinates).
    void handleBaselineGuidesForTextImprint(const QPointF *viewPoint);

    // Draws the pending object and its marks on the editing page.
    void draw(QPainter &painter, const RZPDFViewGeometry &geometry) const;

private:
    void redisplayItem() const;
    QPointF snapped(const QPointF &point) const;
    // Exactly a stroke object being built corner by corner.
    static bool isPolygon(const RZPDFImprint &imprint);

    RZPDFDocDisplay &m_view;
    RZPDFImprintPtr m_item;
    QPointF m_downMouse;
    qint64 m_lastMouseMovedPage = -1;
};
