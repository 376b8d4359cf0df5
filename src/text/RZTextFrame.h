#pragma once

#include "text/RZTextContainer.h"
#include "text/RZTextRange.h"

#include <QPainterPath>
#include <QPointer>
#include <QRectF>

#include <memory>
#include <optional>

class QPainter;
class QTextDocument;
class RZBezierPathFlattener;
class RZLayoutManager;

// A text laid out in a rectangle and drawn, with no widget: it lays its
// text out line by line through its RZLayoutManager and RZTextContainer,
// gives every line a baseline path (an RZBezierPathFlattener) and draws
// each glyph at its point of that path. The baselines are straight lines
// across the frame; the same frame also draws comb fields (equal cells per
// line), text reflected top to bottom and a single line centred vertically.
// Page objects lay out, measure and draw their text with one; the text view
// that edits a text in place is one too.
//
// Coordinates are the frame's own, y downward, in points. Character indices
// are positions in the document; query results that encode a character use
// its index when the point lies in its box and the bitwise complement of
// the nearest index otherwise (so -1 means index 0 or no character).
class RZTextFrame : public RZTextContainer::Client {
public:
    // A frame over `textStorage`, which must outlive it or be replaced first.
    explicit RZTextFrame(QTextDocument *textStorage);
    ~RZTextFrame() override;
    RZTextFrame(const RZTextFrame &) = delete;
    RZTextFrame &operator=(const RZTextFrame &) = delete;

    RZLayoutManager *layoutManager() const { return m_layoutManager.get(); }
    RZTextContainer *textContainer() const { return m_container.get(); }

    // The frame is in the superview's coordinates and keeps fractional
    // sizes. The rotation turns the frame about its origin.
    void setFrame(const QRectF &frame);
    QRectF frame() const;
    QRectF bounds() const;
    void setFrameRotation(qreal degrees);
    qreal frameRotation() const { return m_frameRotation; }

    void setCombingCount(unsigned count);
    int combingCount() const { return m_combingCount; }
    void setReflectVertically(bool flag);
    bool reflectVertically() const { return m_reflectVertically; }
    void setMultiline(bool flag);
    bool multiline() const { return m_multiline; }
    void setCentersVerticallyForSingleLine(bool flag);
    bool centersVerticallyForSingleLine() const { return m_centersVerticallyForSingleLine; }
    void setTrackingInside(bool flag);
    bool trackingInside() const { return m_trackingInside; }

    // Layout services asked by the text container.
    float formatHeight() const override;
    float computedTextRegionWidth() const;
    float lineWidthForLineAtY(float y, float height) override;
    float storedLineWidthForLineAtY(double y, float *height) override;
    bool useAccurateBaseline() const { return true; }
    float baselineForTopLineWidth(float width, float height);
    float baselineStartingLineAtY(float y, float width, float height);
    std::unique_ptr<RZBezierPathFlattener> computePath(float y, float height);
    RZBezierPathFlattener *createPathFrom(RZBezierPathFlattener *path, float y, float height);
    virtual void postInitNewPath(RZBezierPathFlattener *path);
    void clearPaths(float height);
    void initPaths();
    void forgetLinesOfOldSize();
    void invalidateTextContainers();
    RZBezierPathFlattener *path() const { return m_path.get(); }

    // Drawing. `isFlipped` says the destination runs y downward like the
    // frame; otherwise every glyph is mirrored about its baseline point so
    // the caller's flip shows it upright.
    void drawRect(QPainter &painter, const QRectF &rect, bool isFlipped);
    void colorRange(QPainter &painter, int endGlyph, const RZTextRange &range, const QColor &color);
    struct UnderlineMetrics {
        float lineWidth = 0;
        float baselineOffset = 0;
    };
    UnderlineMetrics underlineMetricsForRange(const RZTextRange &range);
    void drawUnderlineForGlyphRange(QPainter &painter, const RZTextRange &range, int underlineType,
                                    float baselineOffset, float lineWidth);
    void drawBaselines(QPainter &painter, bool isFlipped);
    int lastDisplayedIndexWithAttribute(int property = -1);
    // Where a character's glyph is drawn: its centre at `point`, its
    // baseline along the path, turned by `angle` and mirrored about the
    // point unless it stays upright (an attachment always does).
    struct GlyphPlacement {
        QPointF point;
        float angle = 0;
        bool mirrored = false;
        QRectF naturalRect; // where the layout put the character
        qreal naturalBaseline = 0;
    };
    std::optional<GlyphPlacement> glyphPlacementForCharacter(int index, bool isFlipped = true);
    // Vertical shift of a single centred line (0 when not centring).
    qreal singleLineCentringOffset();

    // Hit testing.
    RZBezierPathFlattener *lastPathOrPathForYLocation(float y);
    QPointF rectLocationForGlyphRange(const RZTextRange &range);
    QPointF locationForGlyphRange(const RZTextRange &range);
    RZTextRange rangeForLineAtPointOrNot(const QPointF &point, bool *inside);
    int characterLocationAtPointOrNot(const QPointF &point, float *distance) override;
    int characterLocationAtPoint(const QPointF &point);
    int characterLocationAtRectPoint(const QPointF &point);
    bool rangeContainsPoint(const RZTextRange &range, const QPointF &point);
    // Where a click at a point (text coordinates) puts the caret.
    int characterIndexForInsertionAtPoint(const QPointF &point);
    // Frame coordinates to the text's own (undoing reflection and centring).
    QPointF textPointFromViewPoint(const QPointF &point);

protected:
    // The text laid out and drawn (a text view shows a copy while an input
    // method composes).
    void setShownText(QTextDocument *textStorage);
    // Hooks of a frame shown on screen.
    virtual void needsDisplay() {}
    virtual void frameDidChange() {}
    virtual void drawBehindGlyphs(QPainter &, int /*endGlyph*/) {}

    QPainterPath bandAlongPath(const RZBezierPathFlattener &path, qreal x, qreal width, qreal bottom,
                               qreal top) const;
    qreal combCell(const RZBezierPathFlattener &path) const;
    bool isParagraphBreak(int index) const;
    // How far below its baseline a line's path reaches (the line's descent).
    static qreal depthBelowBaseline(const RZBezierPathFlattener &path);

    QPointer<QTextDocument> m_textStorage;
    std::unique_ptr<RZTextContainer> m_container;
    std::unique_ptr<RZLayoutManager> m_layoutManager;
    std::unique_ptr<RZBezierPathFlattener> m_path;
    QRectF m_cacheRect;
    QSizeF m_size;
    QPointF m_frameOrigin;
    qreal m_frameRotation = 0;
    bool m_trackingInside = false;
    bool m_reflectVertically = false;
    bool m_multiline = true;
    int m_combingCount = 0;
    bool m_centersVerticallyForSingleLine = false;

private:
    void drawGlyphs(QPainter &painter, int endGlyph, bool isFlipped);
    void drawUnderlines(QPainter &painter, int endGlyph);
};
