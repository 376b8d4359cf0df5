#pragma once

#include "model/RZPDFPage.h"
#include "platform/InputMapping.h"

#include <QPointF>
#include <QRectF>

class QMouseEvent;
class RZPDFDocDisplay;

// The mouse in the document view: the page under the pointer becomes the
// editing page, and the current tool decides what the gesture does. With
// the select-objects tool a click selects the object under it (Shift or
// Ctrl add and remove), a click on empty page space deselects, dragging the
// selection moves it, lining it up with the other objects' edges and
// centres, and dragging over empty space draws a selection rectangle: with
// select objects it selects what it meets, with select rectangle it stays
// on the page. A creating tool pressed on an object of its own kind selects
// it; elsewhere it makes a new object (RZPDFDocDisplayCreating) when the
// document allows it, else the owner-password dialog opens. Clicks on
// pictures or page text may switch between the select-text and
// select-objects tools (the autoSwitchSelectionTool preference). Owned by
// the view (view.mouse()); main thread only.
class RZPDFDocDisplayMouse {
public:
    explicit RZPDFDocDisplayMouse(RZPDFDocDisplay &view);

    void mouseDown(QMouseEvent &event);
    void mouseDragged(QMouseEvent &event);
    void mouseUp(QMouseEvent &event);
    // A move with no button down: the text-box tool's baseline guide.
    void mouseMoved(QMouseEvent &event);

    // Whether the document lets the current tool create: it may be changed,
    // or its annotations may and the tool makes what counts as one.
    bool mayCreate() const;
    bool willCreateAnnotation() const;
    // Whether page text lies under a point of the editing page (5 points
    // of tolerance).
    bool hasCharPositionInPage(const QPointF &pagePoint) const;

    // The page a point of the view (view coordinates) belongs to.
    qint64 selectedPageAtPoint(const QPointF &viewPoint) const;
    // Makes `pageNo` the editing page; the object selection is emptied.
    void flipStartingPageInViewTo(qint64 pageNo);

    bool mouseButtonIsDown() const { return m_mouseButtonIsDown; }
    bool potentiallyDragging() const { return m_potentiallyDragging; }
    bool dragging() const { return m_dragging; }
    QPointF downMouse() const { return m_downMouse; }
    int clickCount() const { return m_clicks.count(); }
    // The selection as it was before the last mouse-down.
    const RZPDFImprintList &previouslySelected() const { return m_previouslySelected; }

    bool draggingSelectionRect() const { return m_draggingSelectionRect; }

private:
    QPointF pagePoint(const QMouseEvent &event) const;
    // The selection rectangle follows a drag from its anchor (square with Shift).
    void stretchSelectionRect(const QPointF &location, const platform::InputModifiers &modifiers);
    bool pressedOnEditingPage(const QMouseEvent &event) const;
    bool drawsSelectionRect() const;
    bool selectionCanBeDragged() const;
    // The steps of a press on the editing page, by tool.
    void mouseDownInPage(QMouseEvent &event);
    void mouseDraggedInPage(QMouseEvent &event);
    void mouseUpInPage(QMouseEvent &event);
    // A press of a creating tool on objects of its kind selects the topmost.
    bool grabObjectOfToolKind();
    // A sticky note shows its open icon while a double click is held on it.
    void showNotePressed(const RZPDFImprintPtr &imprint, bool down, bool inside);

    RZPDFDocDisplay &m_view;
    platform::ClickCounter m_clicks;
    bool m_mouseButtonIsDown = false;
    bool m_potentiallyDragging = false;
    bool m_dragging = false;
    // A press landed in the select-rectangle tool's rectangle: the drag moves it.
    bool m_draggingSelectionRect = false;
    // The handle of that rectangle the press landed on, -1 for the inside.
    int m_selectionRectHandle = -1;
    QPointF m_selectionRectOrigin;
    QPointF m_downMouse;
    QPointF m_lastMouse;
    // The object of the current press was made by it.
    bool m_createdNow = false;
    // A link pressed with the select-text tool: its release follows it.
    RZPDFImprintPtr m_pressedLink;
    RZPDFImprintPtr m_pressedNote;
    RZPDFImprintList m_previouslySelected;
};
