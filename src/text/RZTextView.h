#pragma once

#include "text/RZTextAlignment.h"
#include "text/RZTextContainer.h"
#include "text/RZTextRange.h"

#include <QBasicTimer>
#include <QInputMethodEvent>
#include <QPainterPath>
#include <QPointer>
#include <QTextCursor>
#include <QWidget>

#include <memory>
#include <optional>

class QMimeData;
class QTextCharFormat;
class QTextDocument;
class RZBezierPathFlattener;
class RZLayoutManager;
class RZTagThing;
class RZTextViewHost;

// The editor of every text on a page (text boxes, free-text annotations,
// text fields). It edits a QTextDocument, lays it out line by line through
// its RZLayoutManager and RZTextContainer, gives every line a baseline path
// (an RZBezierPathFlattener) and draws each glyph at its point of that path.
// The baselines are straight lines across the view; the same view also
// draws comb fields (equal cells per line), text reflected top to bottom and
// a single line centred vertically.
//
// Coordinates are the view's own, y downward, in points. Character indices
// are positions in the document; query results that encode a character use
// its index when the point lies in its box and the bitwise complement of
// the nearest index otherwise (so -1 means index 0 or no character).
class RZTextView : public QWidget, public RZTextContainer::Client {
    Q_OBJECT
public:
    // A view over `textStorage`, or over a text of its own when null.
    explicit RZTextView(QTextDocument *textStorage = nullptr, QWidget *parent = nullptr);
    ~RZTextView() override;

    // The text edited; while an input method composes, the text shown is a
    // copy with the composed text in it (the layout manager's).
    QTextDocument *textStorage() const;
    RZLayoutManager *layoutManager() const { return m_layoutManager.get(); }
    RZTextContainer *textContainer() const { return m_container.get(); }
    void setHost(RZTextViewHost *host) { m_host = host; }
    RZTextViewHost *host() const { return m_host; }

    // The frame is in the superview's coordinates and keeps fractional
    // sizes; the widget covers it in whole pixels. The rotation turns the
    // view about its frame origin, in the superview's coordinates.
    void setFrame(const QRectF &frame);
    QRectF frame() const;
    QRectF bounds() const;
    void setFrameRotation(qreal degrees);
    qreal frameRotation() const { return m_frameRotation; }
    // The superview may be drawn zoomed or scrolled, or run y upward (the
    // document view does both): `superviewToParent` maps its coordinates
    // to the pixels of the parent widget, and `flipped` says they run y
    // downward like the view's own. By default the parent widget is the
    // superview.
    void setSuperviewTransform(const QTransform &superviewToParent, bool flipped);
    QTransform superviewTransform() const { return m_superviewTransform; }
    bool superviewFlipped() const { return m_superviewFlipped; }
    // The view's own coordinates into the superview's and into this
    // widget's pixels; a widget point back into the view's coordinates.
    QTransform viewToSuperviewTransform() const;
    QTransform viewToWidgetTransform() const;
    QPointF viewPointFromWidget(const QPointF &widgetPoint) const;

    void setCombingCount(unsigned count);
    int combingCount() const { return m_combingCount; }
    void setReflectVertically(bool flag);
    bool reflectVertically() const { return m_reflectVertically; }
    void setMultiline(bool flag);
    bool multiline() const { return m_multiline; }
    void setWantsTextColorChanges(bool flag) { m_wantsTextColorChanges = flag; }
    bool wantsTextColorChanges() const { return m_wantsTextColorChanges; }
    void setHandlePlainTextOnlyOnPaste(bool flag) { m_handlePlainTextOnly = flag; }
    bool handlePlainTextOnly() const { return m_handlePlainTextOnly; }
    void setCentersVerticallyForSingleLine(bool flag);
    bool centersVerticallyForSingleLine() const { return m_centersVerticallyForSingleLine; }
    void setTrackingInside(bool flag);
    bool trackingInside() const { return m_trackingInside; }
    void setEditable(bool flag) { m_editable = flag; }
    bool isEditable() const { return m_editable; }
    // The font of the whole text and of what is typed next.
    void setTextFont(const QFont &font);
    QFont textFont() const;
    void setTextColor(const QColor &color);
    void setAlignment(RZTextAlignment alignment);
    RZTextAlignment alignment() const;

    RZTextRange selectedRange() const;
    void setSelectedRange(const RZTextRange &range);
    QTextCursor textCursor() const { return m_cursor; }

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
    // view (a widget always does); otherwise every glyph is mirrored about
    // its baseline point so the caller's flip shows it upright.
    void drawRect(QPainter &painter, const QRectF &rect, bool isFlipped);
    void drawSelection(QPainter &painter, int endGlyph);
    void colorRange(QPainter &painter, int endGlyph, const RZTextRange &range, const QColor &color);
    struct UnderlineMetrics {
        float lineWidth = 0;
        float baselineOffset = 0;
    };
    UnderlineMetrics underlineMetricsForRange(const RZTextRange &range);
    void drawUnderlineForGlyphRange(QPainter &painter, const RZTextRange &range, int underlineType,
                                    float baselineOffset, float lineWidth);
    void setNeedsDisplayInRect(const QRectF &rect, bool avoidAdditionalLayout);
    void scrollRangeToVisible(const RZTextRange &range);
    void forceScrollRangeToVisible(const RZTextRange &range);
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

    // Caret and hit testing.
    RZBezierPathFlattener *lastPathOrPathForYLocation(float y);
    QPointF rectLocationForGlyphRange(const RZTextRange &range);
    QPointF locationForGlyphRange(const RZTextRange &range);
    std::optional<QPainterPath> computeCursorPath();
    static constexpr qreal kCaretWidth = 0.4;
    void drawInsertionPointInRect(QPainter &painter, const QRectF &rect, const QColor &color, bool turnedOn);
    void scrollToCursor();
    bool hitTest(const QPointF &pointInSuperview) const;
    RZTextRange rangeForLineAtPointOrNot(const QPointF &point, bool *inside);
    int characterLocationAtPointOrNot(const QPointF &point, float *distance) override;
    int characterLocationAtPoint(const QPointF &point);
    int characterLocationAtRectPoint(const QPointF &point);
    bool rangeContainsPoint(const RZTextRange &range, const QPointF &point);
    // Where a click at a point (text coordinates) puts the caret.
    int characterIndexForInsertionAtPoint(const QPointF &point);
    // Widget coordinates to the text's own (undoing reflection and centring).
    QPointF textPointFromViewPoint(const QPointF &point);

    int moveUpLocation();
    int moveDownLocation();
    void moveUp();
    void moveDown();
    void moveUpAndModifySelection();
    void moveDownAndModifySelection();

    void updateDragInsertionIndicatorWith(const QPointF &point);
    void cleanUpAfterDragOperation();
    int drawInsertionPointOnDrag() const { return m_drawInsertionPointOnDrag; }

    // Commands by name ("paste:", "increaseFontSize:", ...).
    bool performAction(const QString &selector);
    bool validateMenuItem(const QString &selector) const;
    void paste();
    void copy();
    // The selection as plain text and RTF (what copying and dragging give).
    QMimeData *mimeDataForSelection() const;
    void cut();
    void selectAll();
    void undo();
    void redo();
    void changeColor(const QColor &color);
    void decreaseFontSize();
    void increaseFontSize();
    void modifyFont(const RZTagThing &sender);
    void pageUp();
    void pageDown();
    void toggleRuler();
    bool isRulerVisible() const;
    QString accessibilityTitle() const;
    // The cursor rectangle is in this widget's pixels.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // Posted when the view stops being the focus: editing of its text ended.
    void textDidEndEditing(QTextDocument *textStorage);
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void applyToWholeText(const QTextCharFormat &format);
    void drawGlyphs(QPainter &painter, int endGlyph, bool isFlipped);
    void drawUnderlines(QPainter &painter, int endGlyph);
    QPainterPath bandAlongPath(const RZBezierPathFlattener &path, qreal x, qreal width, qreal bottom,
                               qreal top) const;
    qreal combCell(const RZBezierPathFlattener &path) const;
    bool isParagraphBreak(int index) const;
    void insertText(const QString &text);
    void insertFromMimeData(const QMimeData *mime, bool plainOnly);
    void selectWordAt(int index);
    void dragSelection();
    void showPreedit(const QString &preedit, const QList<QInputMethodEvent::Attribute> &attributes);
    void endPreedit();
    void finishComposing();
    void moveDraggedTextTo(int index);
    void selectParagraphAt(int index);
    void setCursorPosition(int position, bool extend);
    void moveToLineEdge(bool end, bool extend);
    void afterEdit();
    void restartCaretBlink();
    void runPendingScroll();

    QPointer<QTextDocument> m_textStorage;
    std::unique_ptr<RZTextContainer> m_container;
    std::unique_ptr<RZLayoutManager> m_layoutManager;
    RZTextViewHost *m_host = nullptr;
    QTextCursor m_cursor;

    std::unique_ptr<RZBezierPathFlattener> m_path;
    QRectF m_cacheRect;
    int m_drawInsertionPointOnDrag = -1;
    int m_lastDrawInsertionPointOnDrag = -1;
    bool m_hasScrollingRange = false;
    RZTextRange m_scrollingRange;
    bool m_trackingInside = false;
    bool m_reflectVertically = false;
    bool m_handlePlainTextOnly = false;
    bool m_multiline = true;
    bool m_wantsTextColorChanges = true;
    int m_combingCount = 0;
    bool m_centersVerticallyForSingleLine = false;

    void placeWidget();
    // Text coordinates (reflection undone) into this widget's pixels.
    QTransform textToWidgetTransform() const;
    bool isPlainlyPlaced() const;

    QSizeF m_size;
    QPointF m_frameOrigin;
    qreal m_frameRotation = 0;
    QTransform m_superviewTransform;
    bool m_superviewFlipped = true;
    bool m_placing = false;
    bool m_editable = true;
    bool m_drawingToScreen = false;
    bool m_caretOn = true;
    QBasicTimer m_caretTimer;
    quint64 m_doubleClickTime = 0;
    bool m_afterDoubleClick = false;
    QPointF m_doubleClickPoint;
    bool m_mouseSelecting = false;
    bool m_dragPending = false;
    QPointF m_dragStartPoint;
    QTextCursor m_draggedText;
    // While an input method composes: the view shows a copy of the text
    // with the composed text in it; the text itself and its cursor wait.
    std::unique_ptr<QTextDocument> m_shownWithPreedit;
    QPointer<QTextDocument> m_storageUnderPreedit;
    QTextCursor m_cursorUnderPreedit;
    QString m_preeditText;
    bool m_preeditCaretVisible = true;
};
