#pragma once

#include "editing/RZPDFDocDisplayObjectGestureHandler.h"

#include <memory>

class RZPDFScribbleToolHandler;

// The selecting tools and the highlighter. Select objects: a click selects
// the object under it (Shift or Ctrl add and remove), a click on empty page
// space deselects, a drag moves the selection or draws a selection
// rectangle; a double click on a link or an attachment edits its target, a
// click on a sound plays it. Select text: a link pressed is followed on
// release, page text is selected by dragging. Select rectangle: a rectangle
// that stays on the page, moved or reshaped by its handles. The highlighter
// marks page text, and away from text draws freehand as the Scribble tool
// does, with its own pen. Clicks on pictures or
// page text may switch between the select-text and select-objects tools
// (the autoSwitchSelectionTool preference).
class RZPDFDocDisplaySelectingHandler : public RZPDFDocDisplayObjectGestureHandler {
public:
    RZPDFDocDisplaySelectingHandler(RZPDFDocDisplay &view, RZPDFDocDisplayGesture &gesture);
    ~RZPDFDocDisplaySelectingHandler() override;

    void pressed(QMouseEvent &event) override;
    void dragged(QMouseEvent &event) override;
    bool releasedAlone(QMouseEvent &event) override;
    void released(QMouseEvent &event) override;
    void drawOverlay(QPainter &painter, const RZPDFViewGeometry &geometry) const override;
    bool shapeNewObject(QMouseEvent &event, const QPointF &location) override;
    bool finishNewObject(QMouseEvent &event) override;

    Selects selects() const override;
    bool highlights() const override;
    // Select Objects takes any object pressed.
    bool grabs(const RZPDFImprint &imprint) const override;
    // The text tools' and the select-rectangle tool's cursors; Select
    // Objects leaves it to the objects.
    std::optional<QCursor> cursorAt(const QPointF &viewPoint, Qt::KeyboardModifiers modifiers,
                                    Qt::MouseButtons buttons) const override;

private:
    bool selectsText() const;
    // A sticky note shows its open icon while a double click is held on it.
    void showNotePressed(const RZPDFImprintPtr &imprint, bool down, bool inside);

    // A link pressed with the select-text tool: its release follows it.
    RZPDFImprintPtr m_pressedLink;
    RZPDFImprintPtr m_pressedNote;
    // The highlighter's freehand stroke of this press.
    std::unique_ptr<RZPDFScribbleToolHandler> m_highlighter;
};
