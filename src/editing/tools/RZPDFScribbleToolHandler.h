#pragma once

#include "editing/tools/RZPDFDocDisplayCreatingHandler.h"

#include <memory>

class RZPDFScribbleImprint;

// Freehand strokes: the Scribble tool's, in the editing bar's look, and the
// highlighter's away from page text, wide and half transparent. A stroke
// begun soon after the last one ended joins it; the path is smoothed
// unless Ctrl is held (a tablet's strokes the other way round). Where the
// highlighter does not mark text, its stroke becomes a locked stamp that
// darkens what lies under it.
class RZPDFScribbleToolHandler : public RZPDFDocDisplayCreatingHandler {
public:
    // The highlighter's stroke width and the alpha of its colour.
    static constexpr float highlighterWidth = 8.0f;
    static constexpr float highlighterAlpha = 0.5f;

    enum class Pen { Scribble, Highlighter };

    RZPDFScribbleToolHandler(RZPDFDocDisplay &view, RZPDFDocDisplayGesture &gesture, Pen pen = Pen::Scribble)
        : RZPDFDocDisplayCreatingHandler(view, gesture), m_pen(pen)
    {
    }

    bool createsAnnotation() const override { return true; }
    bool grabs(const RZPDFImprint &imprint) const override;
    void finish(const RZPDFImprintPtr &object, bool command, bool withDefaultSize) override;
    bool shapeNewObject(QMouseEvent &event, const QPointF &location) override;

protected:
    RZPDFImprintPtr make(const RZPDFPagePtr &page, const QPointF &origin) override;
    // Freehand strokes always start a new one.
    bool grabsOnPress() const override { return false; }
    bool continuesStrokes() const override { return true; }
    void drawNew(QPainter &painter, RZCanvas &canvas, RZPDFImprint &object) const override;

private:
    void insertHighlightStamp(const std::shared_ptr<RZPDFScribbleImprint> &stroke, const RZPDFPagePtr &page,
                              bool command);

    Pen m_pen;
};
