#pragma once

#include "text/RZTextRange.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QVector>

#include <memory>
#include <vector>

class QPaintDevice;
class QTextDocument;
class RZTextContainer;

// Lays out a text storage line by line, asking its text container for the
// width of every line (the text view decides it from its baselines). Layout
// runs in the foreground only, so the view's baselines are never built from
// another thread; it draws nothing itself (the text view draws glyphs and
// underlines along the baselines) and hit-tests through the text view.
//
// Glyph indices are character indices: every line keeps its characters.
// Lengths are in points: text is laid out for a 72 dpi device.
class RZLayoutManager : public QObject {
    Q_OBJECT
public:
    struct LineFragment {
        QRectF rect;        // the line across the container
        QRectF usedRect;    // the part its glyphs use
        RZTextRange range;  // its characters, a closing paragraph break included
        qreal ascent = 0;
        qreal descent = 0;
        int block = 0;      // index of its paragraph's layout
        int lineInBlock = 0;
    };

    explicit RZLayoutManager(QObject *parent = nullptr);
    ~RZLayoutManager() override;

    // The device every text is measured for: 72 dots per inch, one point a unit.
    static QPaintDevice *paintDevice();

    QTextDocument *textStorage() const { return m_textStorage; }
    void setTextStorage(QTextDocument *textStorage);
    void addTextContainer(RZTextContainer *container);
    void removeTextContainer();
    RZTextContainer *textContainer() const { return m_container; }
    bool backgroundLayoutEnabled() const { return false; }

    void invalidateLayout();
    void textContainerChangedGeometry(RZTextContainer *container);
    void ensureLayout();
    bool isLayingOut() const { return m_layingOut; }

    int numberOfGlyphs() const;
    const std::vector<LineFragment> &lineFragments();
    // The lines laid out so far, without starting a layout.
    const std::vector<LineFragment> &lineFragmentsSoFar() const { return m_lines; }
    // Index of the line that holds a glyph (the end of the text: the last line).
    int lineFragmentIndexForGlyph(int glyph);
    QRectF lineFragmentRectForGlyphAtIndex(int glyph, RZTextRange *effectiveRange = nullptr);
    QRectF lineFragmentUsedRectForGlyphAtIndex(int glyph, RZTextRange *effectiveRange = nullptr);
    // x of the glyph from its line's origin, y of the baseline from the line's top.
    QPointF locationForGlyphAtIndex(int glyph);
    // One rectangle per line the range touches (a caret rectangle for an
    // empty range); a range that goes on past a line's end reaches its edge.
    QVector<QRectF> rectArrayForCharacterRange(const RZTextRange &range);
    QRectF boundingRectForGlyphRange(const RZTextRange &range);
    QRectF usedRectForTextContainer();
    RZTextRange glyphRangeForTextContainer();

    // Ascent and descent of the line at y, also while that line is still
    // being fitted (the text view places its baseline from them).
    bool lineMetricsAtY(qreal y, qreal *ascent, qreal *descent) const;

    QTextLine textLine(int lineIndex);
    QTextLayout *blockLayout(int blockIndex);
    int blockPosition(int blockIndex) const;
    QTextCharFormat characterFormatAtIndex(int index);

    // Hit tests at the point given, through the text view's path-aware test.
    int glyphIndexForPoint(const QPointF &point, RZTextContainer *container, float *fraction);
    int glyphIndexForPoint(const QPointF &point, RZTextContainer *container);
    float fractionOfDistanceThroughGlyphForPoint(const QPointF &point, RZTextContainer *container);
    int characterIndexForPoint(const QPointF &point, RZTextContainer *container, float *fraction);

signals:
    void layoutInvalidated();

private:
    struct BlockLayout {
        std::unique_ptr<QTextLayout> layout;
        int position = 0;
        int length = 0; // characters, without the paragraph break
    };
    void performLayout();
    qreal caretX(int lineIndex, int position);

    struct PendingLine {
        bool valid = false;
        qreal y = 0;
        qreal ascent = 0;
        qreal descent = 0;
    };
    PendingLine m_pending;

    QPointer<QTextDocument> m_textStorage;
    QMetaObject::Connection m_changeConnection;
    RZTextContainer *m_container = nullptr;
    std::vector<BlockLayout> m_blocks;
    std::vector<LineFragment> m_lines;
    bool m_valid = false;
    bool m_layingOut = false;
};
