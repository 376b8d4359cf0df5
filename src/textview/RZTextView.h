#pragma once

#include "text/RZTextAlignment.h"
#include "text/RZTextEditor.h"
#include "text/RZTextFrame.h"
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
// text fields) while it is edited in place: a text frame (layout along
// baselines, drawing, hit testing) as a widget, with the caret, the
// selection, typing, input methods, the clipboard and dragging. The document
// view makes one for a page object that starts editing; the page object lays
// out and draws its text with a frame of its own at all other times.
//
// Coordinates are the view's own, y downward, in points.
class RZTextView : public QWidget, public RZTextFrame, public RZTextEditor {
    Q_OBJECT
public:
    // A view over `textStorage`, or over a text of its own when null.
    explicit RZTextView(QTextDocument *textStorage = nullptr, QWidget *parent = nullptr);
    // The text view behind an editor (null for null).
    static RZTextView *fromEditor(RZTextEditor *editor) { return dynamic_cast<RZTextView *>(editor); }
    ~RZTextView() override;

    // The text edited; while an input method composes, the text shown is a
    // copy with the composed text in it (the layout manager's).
    QTextDocument *textStorage() const;
    RZLayoutManager *layoutManager() const { return m_layoutManager.get(); }
    RZTextContainer *textContainer() const { return m_container.get(); }
    void setHost(RZTextViewHost *host) override { m_host = host; }
    RZTextViewHost *host() const { return m_host; }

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

    void setWantsTextColorChanges(bool flag) override { m_wantsTextColorChanges = flag; }
    bool wantsTextColorChanges() const { return m_wantsTextColorChanges; }
    void setHandlePlainTextOnlyOnPaste(bool flag) override { m_handlePlainTextOnly = flag; }
    bool handlePlainTextOnly() const { return m_handlePlainTextOnly; }
    void setEditable(bool flag) override { m_editable = flag; }
    bool isEditable() const override { return m_editable; }
    // The font of the whole text and of what is typed next.
    void setTextFont(const QFont &font) override;
    QFont textFont() const override;
    void setTextColor(const QColor &color) override;
    void setAlignment(RZTextAlignment alignment) override;
    RZTextAlignment alignment() const override;

    // --- Editing a page object's text in place ---
    RZTextFrame &textFrame() override { return *this; }
    QObject *editorObject() override { return this; }
    int insertionIndexAtSuperviewPoint(const QPointF &point) override;
    void takeKeyFocus() override;
    bool hasKeyFocus() const override;
    bool isShown() const override { return isVisible(); }
    QWidget *superview() const override { return parentWidget(); }
    QWidget *editorWindow() const override { return window(); }
    void removeFromSuperview() override;
    void dispose() override;

    RZTextRange selectedRange() const override;
    void setSelectedRange(const RZTextRange &range) override;
    QTextCursor textCursor() const { return m_cursor; }


    // Drawing: what the frame draws, under the selection when on screen.
    void drawSelection(QPainter &painter, int endGlyph);
    void setNeedsDisplayInRect(const QRectF &rect, bool avoidAdditionalLayout);
    void scrollRangeToVisible(const RZTextRange &range);
    void forceScrollRangeToVisible(const RZTextRange &range);

    // Caret and hit testing.
    std::optional<QPainterPath> computeCursorPath();
    static constexpr qreal kCaretWidth = 0.4;
    void drawInsertionPointInRect(QPainter &painter, const QRectF &rect, const QColor &color, bool turnedOn);
    void scrollToCursor();
    bool hitTest(const QPointF &pointInSuperview) const;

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
    void needsDisplay() override { update(); }
    void frameDidChange() override { placeWidget(); }
    void drawBehindGlyphs(QPainter &painter, int endGlyph) override;

private:
    void applyToWholeText(const QTextCharFormat &format);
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

    RZTextViewHost *m_host = nullptr;
    QTextCursor m_cursor;

    int m_drawInsertionPointOnDrag = -1;
    int m_lastDrawInsertionPointOnDrag = -1;
    bool m_hasScrollingRange = false;
    RZTextRange m_scrollingRange;
    bool m_handlePlainTextOnly = false;
    bool m_wantsTextColorChanges = true;

    void placeWidget();
    // Text coordinates (reflection undone) into this widget's pixels.
    QTransform textToWidgetTransform() const;
    bool isPlainlyPlaced() const;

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
