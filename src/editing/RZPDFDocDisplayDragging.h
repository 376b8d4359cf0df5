#pragma once

#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"
#include "platform/InputMapping.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <memory>

class RZPDFDocDisplay;
class RZPDFImprintDragEdit;

// Moving and scaling the selected page objects with the mouse. A drag that
// starts on the selection moves it (Shift locks it to the axis of the larger
// movement, the grid or the guides snap it, Ctrl inverts the guide
// setting); with Alt at any time of the drag, copies are dropped and the
// originals stay. Dropped with none of it left on its page, it goes to the
// page under the pointer. A drag that starts on a handle scales the
// selection in the handle object's own frame: Shift constrains, Alt scales
// about the centre, objects that keep their proportions never mirror. Each
// gesture is one edit (RZPDFImprintDragEdit), begun when the objects start
// to follow the pointer and committed on release: one undo step, also where
// it first turns content images into image objects of their own. Reached as RZPDFDocDisplayDragging::of(view);
// main thread only.
class RZPDFDocDisplayDragging : public QObject, public platform::Companion<RZPDFDocDisplayDragging> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayDragging(RZPDFDocDisplay &view);
    // A proportional object never gets smaller than this of its size at the
    // start of the gesture.
    static constexpr double minimumProportionalScale = 0.15;
    // No scale makes an object narrower or lower than this, in points.
    static constexpr double minimumExtent = 1.0;

    ~RZPDFDocDisplayDragging() override;

    // The factor along one axis: (newLocation - anchorSnapped) / (corner -
    // anchor), 1 when the axis does not scale or corner and anchor coincide.
    static double scaleFactor(bool canScale, double newLocation, double anchorSnapped, double corner, double anchor);
    // The scale of a gesture from the two factors: proportional objects take
    // the larger (never mirrored, at least minimumProportionalScale); with
    // constrain a nearly uniform change becomes uniform and a lopsided one
    // keeps the axis that changed less at its size.
    static QPointF scaleWith(double fx, double fy, bool constrain, bool proportional);

    bool moving() const { return m_moving; }
    bool scaling() const { return m_scaling; }
    // The whole move made since the press (page space).
    QPointF offset() const;
    bool duplicating() const { return m_optionDrag.isOptionDrag(); }

    // A press begins: the gesture's state is cleared.
    void pressed(const QPointF &downMouse, Qt::KeyboardModifiers modifiers);
    // One drag event of a move, at page point `location`; `viewPoint` is the
    // event's point in view coordinates.
    void moveTo(const QPointF &location, Qt::KeyboardModifiers modifiers, const QPointF &viewPoint);
    // One drag event of a handle drag of the selection's control-point object.
    void scaleTo(const QPointF &location, Qt::KeyboardModifiers modifiers, const QPointF &viewPoint);
    // A modifier went down or up while the button is held: the last event
    // runs again with the new keys.
    void modifiersChanged(Qt::KeyboardModifiers modifiers);
    // Mouse-up after a move, `viewPoint` where it was released.
    void endMove(const QPointF &viewPoint);
    // Mouse-up after a press on a handle (dragged or not).
    void endScale();

private:
    void finishMove(const QPointF &viewPoint);
    // The edit of a gesture whose release never came is kept as it stands.
    void commitLeftover();
    void autoscroll(const QPointF &viewPoint);
    void setDragType(int type);
    QPointF snapped(const QPointF &point) const;
    bool snapsToGuides(const platform::InputModifiers &modifiers) const;
    // Whether the document lets the object change.
    bool mayChange(const RZPDFImprint &imprint) const;
    // Copies of the selection, `offset` away on `page`.
    void dropCopies(RZPDFPage &page, const QPointF &offset);
    // Moves the selection (or copies of it), taken `offset` on the page
    // shown, onto page `pageNo`.
    void moveSelectionToOtherPage(qint64 pageNo, const QPointF &offset, bool copy);

    RZPDFDocDisplay &m_view;
    QPointF m_downMouse;
    QPointF m_lastLocation;
    QPointF m_lastViewPoint;
    bool m_moving = false;
    bool m_scaling = false;
    platform::OptionDrag m_optionDrag;
    QRectF m_startBounds;
    // The handle drag: its handle, the fixed point, the handle's point at
    // the start and the objects' points at the start.
    int m_controlPointIndex = -1;
    bool m_cornerHandle = false;
    QPointF m_controlPointOrigin;
    QPointF m_controlPointCorner;
    // The gesture under way, from its first drag event to the release.
    std::unique_ptr<RZPDFImprintDragEdit> m_edit;
};
