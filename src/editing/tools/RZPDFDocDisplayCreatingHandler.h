#pragma once

#include "editing/RZPDFDocDisplayObjectGestureHandler.h"

#include <QSizeF>

class RZCanvas;

// The gesture of every tool that makes page objects, done once: a press on
// an object of the tool's own kind selects it (a drag then moves or scales
// it); elsewhere on the page it makes a new object when the document allows
// it, else the owner-password dialog opens. The drag shapes the new object
// (the grid and the guides snap the point, Shift constrains it) and the
// release gives a click's object its default size, hands the tool back and
// finishes the object. A subclass says what its tool makes and how the
// object takes shape and is finished; this class alone is a tool that makes
// nothing.
class RZPDFDocDisplayCreatingHandler : public RZPDFDocDisplayObjectGestureHandler {
public:
    using RZPDFDocDisplayObjectGestureHandler::RZPDFDocDisplayObjectGestureHandler;

    // Default size of objects made by a click, in points.
    static constexpr QSizeF clickSize{96, 16};
    // A press, a drag and a release within this of each other are a click.
    static constexpr double clickSlop = 4;

    void pressed(QMouseEvent &event) override;
    void drawOverlay(QPainter &painter, const RZPDFViewGeometry &geometry) const override;
    bool shapeNewObject(QMouseEvent &event, const QPointF &location) override;
    bool finishNewObject(QMouseEvent &event) override;

    // Whether what the tool makes counts as an annotation (a document may
    // allow only those to be added).
    virtual bool createsAnnotation() const { return false; }
    // Whether a press on the object takes it rather than making a new one:
    // it is of the kind the tool makes (kinds include subclasses).
    bool grabs(const RZPDFImprint &) const override { return false; }
    // The tool's new object at `origin` (page space) on the editing page,
    // still off the page, or null when the document refuses it.
    RZPDFImprintPtr makeAt(const QPointF &origin);
    // Inserts the new object with undo and starts what its kind needs next.
    // `command`: Command (Ctrl) held at the release; `withDefaultSize`: a
    // click made it.
    virtual void finish(const RZPDFImprintPtr &object, bool command, bool withDefaultSize);
    // The drag moved the object's free point to `point`, from `origin`
    // (both page space, snapped).
    virtual void shape(RZPDFImprint &object, const QPointF &origin, const QPointF &point);

protected:
    // The new object at `origin` on `page`, or null for none.
    virtual RZPDFImprintPtr make(const RZPDFPagePtr &, const QPointF &) { return nullptr; }
    // Whether the document must allow annotations even where it allows
    // changes (a refusal opens the owner-password dialog).
    virtual bool needsAnnotationRights() const { return false; }
    // Whether a press on an object of the tool's kind takes it.
    virtual bool grabsOnPress() const { return true; }
    // Whether Shift lays the drag along an axis or a diagonal (a line)
    // rather than squaring it.
    virtual bool shapesLine() const { return false; }
    // The size a click gives the object.
    virtual QSizeF defaultSize(const RZPDFImprint &) const { return clickSize; }
    // The drag ended: the object is as the drag left it.
    virtual void shapingEnded(RZPDFImprint &) {}
    // The extent a click is told by.
    virtual QRectF drawnExtent(RZPDFImprint &object) const;
    // The press that made or extended the object ended (`createdNow`: it
    // made it).
    virtual void pressEnded(RZPDFImprint &, int /*clickCount*/, bool /*createdNow*/) {}
    // The release: false while the object waits for more presses.
    virtual bool readyToFinish(RZPDFImprint &) { return true; }
    // Whether the object may extend the last freehand stroke.
    virtual bool continuesStrokes() const { return false; }
    // Draws the object being made, in page space.
    virtual void drawNew(QPainter &painter, RZCanvas &canvas, RZPDFImprint &object) const;

    // The drag's point on the grid when it is on, and the guides drawn
    // from the first drag on.
    QPointF startShaping(const QPointF &location) const;
    QPointF snapped(const QPointF &point) const;
    // Inserts the object with undo.
    void insert(const RZPDFImprintPtr &object);

private:
    // A press of a creating tool on objects of its kind selects the topmost.
    bool grabObjectOfToolKind();
    // Makes the tool's object at the press, when the press is on the
    // editing page and the document allows it.
    bool begin(const QMouseEvent &event);
    bool pressedOnEditingPage(const QMouseEvent &event) const;
    // Shift and the guides move the dragged point.
    void constrain(QPointF &location, const QPointF &origin, const platform::InputModifiers &modifiers);
};
