#pragma once

#include "model/RZPDFPage.h"
#include "view/RZPDFTextRange.h"

#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <memory>
#include <vector>

class QAction;
class RZCollector;
class RZPDFDocDisplay;
class RZPDFImprint;

// The document view's selections and the questions asked about them: the
// selected page objects (always on the editing page, in the order they
// were selected), the rectangular text selection and the selection
// rectangle of the select-rectangle tool; hit tests of the editing page's
// objects and the click selection. (The flowing text selection, from a
// page and character to another, is kept by the view itself.) Page
// space of the editing page, y up. Owned by the view (view.selection());
// main thread only.
class RZPDFDocDisplaySelection {
public:
    // A text selection rectangle on one page; page -1 means none.
    struct RectCharSelection {
        int page = -1;
        QRectF rect;
    };
    // A position for computeRangeForSelectionRangeStart: a location and a
    // kind 0 to 2.
    struct RangePosition {
        qint64 location = 0;
        qint64 kind = 0;
    };
    struct Range {
        qint64 location = 0;
        qint64 length = 0;
        bool operator==(const Range &o) const { return location == o.location && length == o.length; }
    };
    static constexpr float defaultGridSpacing = 18.0f;

    explicit RZPDFDocDisplaySelection(RZPDFDocDisplay &view);
    ~RZPDFDocDisplaySelection();

    // --- The object selection ---------------------------------------------------------------
    const RZPDFImprintList &selection() const { return m_selection; }
    // Changed in place by the editing gestures, which call changedSelection
    // when they are done.
    RZPDFImprintList &mutableSelection() { return m_selection; }
    // Replaces the selection without announcing it.
    void selectNoChange(const RZPDFImprintList &imprints);
    // Replaces and announces it (nothing is announced once the document
    // has gone).
    void select(const RZPDFImprintList &imprints);
    void selectNone();
    // Announces the selection: "RZPDFDocSelectionChanged" with "selection"
    // (a QVariantList of RZPDFImprintPtr) while there is an editing page.
    void changedSelection();
    // The image crop and resample overlays end (none are built yet).
    void hideOverlays() {}
    // Every unlocked object of layer 0 on the editing page.
    void selectAllImprints();
    bool isSelected(const RZPDFImprint *imprint) const;

    // --- The text selection ----------------------------------------------------------------------
    // The flowing text selection (a rectangular one is rectCharSelection()).
    const RZPDFTextRange &textRange() const { return m_textRange; }
    void setTextRange(const RZPDFTextRange &range) { m_textRange = range; }
    bool stackedSelectionHighlight() const { return m_stackedSelectionHighlight; }
    void setStackedSelectionHighlight(bool on) { m_stackedSelectionHighlight = on; }
    // Clears the text selection and redisplays.
    void selectNoneText();
    void selectAllText();
    // The "selectAll:" command: all text with the select-text tool, all
    // objects otherwise.
    void selectAll(QAction *sender);
    const RectCharSelection &rectCharSelection() const { return m_rectCharSelection; }
    void setRectCharSelection(const RectCharSelection &selection) { m_rectCharSelection = selection; }

    // --- The selection rectangle ------------------------------------------------------------------
    bool hasSelectionRect() const { return m_hasSelectionRect; }
    // Hiding a shown rectangle redisplays the view.
    void setHasSelectionRect(bool on);
    // The zero rectangle while none is shown.
    QRectF selectionRect() const { return m_hasSelectionRect ? m_selectionRect : QRectF(); }
    void setSelectionRect(const QRectF &rect) { m_selectionRect = rect; }
    bool doToggle() const { return m_doToggle; }
    void setDoToggle(bool on) { m_doToggle = on; }
    // The old selection with the objects the rectangle meets; with toggling
    // an object both selected and met is dropped. Empty when the document
    // may not be changed.
    RZPDFImprintList itemsSelectedBySelectionRect() const;

    // --- Queries --------------------------------------------------------------------------------------
    bool hasSelection() const { return !m_selection.empty(); }
    // One selected object that is an image: exactly an image object or a
    // proxy of an image of the page content.
    bool hasSingleImageSelected() const;
    bool hasSingleImageSelectedOrContainsImages() const;
    // The image a crop works on: the one selected, or, with nothing
    // selected, the editing page's only image when it is locked (a scan's
    // page picture, locked by preference, which no click selects). Null
    // when there is none.
    RZPDFImprintPtr imageToCrop() const;
    bool hasSingleTextItemSelected() const;
    bool hasSingleStampSelected() const;
    bool hasAtLeastOneTextItemSelected() const;
    bool hasCopyableSelection() const;
    // Whether Copy takes the object: text markup, carets and the stamps
    // that stand for a highlight stay with the text they mark.
    static bool isCopyable(const RZPDFImprint &imprint);
    // Only with the select-text or highlight tool.
    bool hasTextSelection() const;
    bool hasTextSelectionOnCurrentPage() const;
    // The selected objects' bounds widened for their handles at the
    // display zoom; the zero rectangle when nothing is selected.
    QRectF selectionBoundsRectangle() const;
    QRectF selectionBoundsRectanglePrecise() const;
    QPointF centerPointOfSelection() const;
    // Redisplays the area of every selected object with its handles.
    void selectionNeedsDisplay() const;
    static Range computeRangeForSelectionRangeStart(const RangePosition &start, const RangePosition &end);
    // A page object of the text kind (text box, comment, text field).
    static bool isTextImprint(const RZPDFImprint &imprint);
    // Whether the object may be selected when only annotations may change.
    static bool itemIsAnnotation(const RZPDFImprint &imprint);

    // --- Hit testing and click selection ------------------------------------------------------------
    // The display zoom: the current zoom times the viewing scale.
    float displayZoomFactor() const;
    // The editing page's objects under the point, bottom to top (the last is
    // the topmost).
    RZPDFImprintList hitTest(const QPointF &point, bool removeHidden = false) const;
    RZPDFImprintPtr topmostImprintAt(const QPointF &point, bool removeHidden = false) const;
    // The selected objects with a handle under the point.
    RZPDFImprintList handleTest(const QPointF &point) const;
    // A click at a page point, toggling with Shift or Ctrl: answers whether
    // a drag that follows may move the selection.
    bool selectItemAt(const QPointF &point, bool toggle);
    // The selected object whose handle the last click hit (a drag scales it).
    const RZPDFImprintPtr &controlPointItem() const { return m_controlPointItem; }
    void setControlPointItem(const RZPDFImprintPtr &imprint) { m_controlPointItem = imprint; }
    bool controlPointDragged() const { return m_controlPointDragged; }
    int controlPointIndex() const { return m_controlPointIndex; }
    // The nearest point of the preferred grid (18 points when unset).
    static QPointF gridSnap(const QPointF &point);
    static QPointF gridSnap(const QPointF &point, float spacing);

    // --- Images locked by preference -------------------------------------------------
    // Image objects of the page: mode 0 unlocks them all, 2 locks them all,
    // 1 locks those covering more than 0.6 of the page; others change nothing.
    static void lockImagesInPage(const RZPDFPagePtr &page, int mode);
    // Applies the preference to the editing page the first time the user
    // works on it.
    void lockImagesPreferentially();
    // The editing page whose images were last locked by preference; -1
    // for none (they are locked again on its next use).
    qint64 lastPageStartingCache() const { return m_lastPageStartingCache; }
    void setLastPageStartingCache(qint64 pageNo) { m_lastPageStartingCache = pageNo; }

private:
    RZPDFImprintList editingPageImprints() const;

    RZPDFDocDisplay &m_view;
    RZPDFImprintList m_selection;
    RectCharSelection m_rectCharSelection;
    RZPDFTextRange m_textRange;
    bool m_stackedSelectionHighlight = false;
    QRectF m_selectionRect;
    bool m_hasSelectionRect = false;
    bool m_doToggle = false;
    RZPDFImprintPtr m_controlPointItem;
    bool m_controlPointDragged = false;
    int m_controlPointIndex = -1;
    qint64 m_lastPageStartingCache = -1;
};
