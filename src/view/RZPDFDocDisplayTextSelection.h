#pragma once

#include "kwpdf/KWPDFBaseline.h"
#include "kwpdf/KWPDFRichText.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

class QAction;
class KWPDFTextPage;
class QMimeData;
class RZPDFDocDisplay;

// What the view's text selection covers: the characters of each page (a
// flowing selection from one page and character to another, the end
// inclusive, or a rectangle on one page taking the characters of every line
// it crosses), their quad points and outline in page space, and the
// selected text itself, plain and with its formats; the Copy command puts
// that text on the clipboard as plain text and RTF. Character indices count
// UTF-16 units of the engine page's text. Reached as
// RZPDFDocDisplayTextSelection::of(view); main thread only.
class RZPDFDocDisplayTextSelection : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayTextSelection> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayTextSelection(RZPDFDocDisplay &view);
    struct CharRange {
        int location = -1; // -1: not found
        int length = 0;
        bool found() const { return location >= 0; }
        int last() const { return location + length - 1; }
        bool operator==(const CharRange &o) const { return location == o.location && length == o.length; }
    };
    // One line met by the rectangular selection: its bounds (engine page
    // space), its characters inside the rectangle and their text.
    struct LineEntry {
        QRectF bounds;
        KWPDFRichText text;
        CharRange range;
        KWPDFBaseline line;
        QRectF rect; // of the characters inside, engine space
    };
    struct PageRange {
        int page = -1;
        CharRange range;
    };
    // Lines whose bottoms lie this close are one line of a rectangular selection.
    static constexpr float sameLineTolerance = 3.0f;

    // The selected characters of a page; not found when none (a selection
    // whose start and end are one character is empty).
    CharRange selectedCharRangeInPage(int page, int *start = nullptr, int *end = nullptr) const;
    // Four points a line holding part of the range, upper left, upper
    // right, lower left, lower right in the text's own direction; page
    // space. Empty when no line holds the range.
    QList<QPointF> quadPointsForCharRange(const CharRange &range, int page) const;
    // The same in engine page space (what annotations store).
    QList<QPointF> engineQuadPointsForCharRange(const CharRange &range, int page) const;
    // The rectangle enclosing those quad points; (0, 0, -1, -1) when none.
    QRectF boundsForCharRange(const CharRange &range, int page) const;
    QList<QPointF> quadPointsForCharSelectionInPage(int page) const;
    QList<QPointF> engineQuadPointsForCharSelectionInPage(int page) const;
    // The outline of the selection on a page (page space); empty when none.
    QPainterPath pathForCharSelectionInPage(int page) const;
    // The lines of the rectangular selection in reading order.
    std::vector<LineEntry> sortedBaselinesInRectCharSelection() const;
    // The selected text (empty when nothing is selected); `ranges` receives
    // the page ranges it came from.
    KWPDFRichText selectedText(std::vector<PageRange> *ranges = nullptr) const;
    // Makes the range of a page the flowing selection and redisplays.
    void setSelectionRange(const CharRange &range, int page);
    void setCharSelectionNeedsDisplay();
    static bool approxEqualsLine(float a, float b);
    // Reading order of two lines (engine space, y up): true when `a` comes first.
    static bool sortsBefore(const QRectF &a, const QRectF &b);

    // The rectangle of a line's characters in [from, to] (engine space);
    // null when none of them has a box.
    static QRectF rectForRange(const KWPDFTextPage &text, const KWPDFBaseline &line, int from, int to);
    // The characters of a line whose centres lie in the rectangle (engine
    // space), first to last; not found when none.
    static CharRange charRangeWithinRect(const KWPDFTextPage &text, const KWPDFBaseline &line, const QRectF &rect);

    // The part [from, to] of a page's rich text, its formats cut to fit;
    // and one rich text appended to another.
    static KWPDFRichText richSubstring(const KWPDFRichText &rich, int from, int to);
    static void appendRichText(KWPDFRichText &to, const KWPDFRichText &part);

    // Plain text and RTF of the selection (what Copy puts on the clipboard);
    // null when nothing is selected.
    QMimeData *mimeDataForSelection() const;

private:
    // The engine rectangles of the lines holding part of the range.
    std::vector<QRectF> lineRectsForCharRange(const CharRange &range, int page) const;
    // The rectangular selection's rectangle in engine space of its page.
    std::optional<QRectF> engineRectOfRectSelection() const;

    RZPDFDocDisplay &m_view;
};
