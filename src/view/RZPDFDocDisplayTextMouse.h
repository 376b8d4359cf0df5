#pragma once

#include "platform/CompanionTable.h"
#include "view/RZPDFDocDisplayTextSelection.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <optional>

class QMouseEvent;
class RZPDFDocDisplay;

// Selecting page text with the mouse under the select-text tool and the
// highlighter: a click places the selection, a double click takes the word
// and a triple click the line, a drag extends from what the press took (by
// characters, words or lines, across pages), Shift moves the nearer end of
// the selection, Alt selects a rectangle of one page. A click on a web or
// mail address of the page text opens it. With the highlighter the
// finished selection becomes a highlight at once, and extending it
// replaces that highlight. The view's mouse dispatch calls in while the
// gesture works within text. Reached as RZPDFDocDisplayTextMouse::of(view);
// main thread only.
class RZPDFDocDisplayTextMouse : public QObject, public platform::Companion<RZPDFDocDisplayTextMouse> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayTextMouse(RZPDFDocDisplay &view);
    using CharRange = RZPDFDocDisplayTextSelection::CharRange;
    enum Granularity { Character = 0, Word = 1, Line = 2 };
    enum class End { Start, End };

    // The character at a point of a page (page space): the one whose box
    // holds it, else the nearest; -1 on a page without text.
    int charPositionInPage(int page, const QPointF &point) const;
    // Where a press or drag at the point falls for the granularity: between
    // two characters when selecting characters (so a drag past the middle
    // of a line's last character takes it), else on the character.
    int hitInPage(int page, const QPointF &point) const;
    // Whether text lies within 5 points of the point.
    bool hasCharPositionInPage(int page, const QPointF &point) const;
    // Whether the point lies on a character of a web or mail address in
    // the page's text (the character's own box, not the line around it).
    bool isOnAddress(int page, const QPointF &point) const;
    // What the granularity takes around character c: (c, 0), the word or
    // the line; not found when c is.
    CharRange expandRangeInPage(int page, int c) const;
    int granularity() const { return m_granularity; }
    void setGranularity(int granularity) { m_granularity = granularity; }

    // Which end of the selection a Shift-click at `range` of `page` moves:
    // pages count 1 apart, characters as fractions of the page text's
    // `pageLength`.
    static End nearerEnd(int page, const CharRange &range, int pageLength, int startPage, int startChar, int endPage,
                         int endChar);

    // The word a lookup at a view point would show: longer than one
    // character, with the origin of its baseline in view coordinates. None
    // off the pages or over a single letter or mark (the desktop then does
    // its own handling). The editing page and the granularity are left as
    // they were. (No dictionary overlay exists on this desktop to show it.)
    struct LookupWord {
        QString word;
        QPointF baselineOrigin;
    };
    std::optional<LookupWord> wordForLookupAt(const QPointF &viewPoint);

    // The gesture; `downMouse` in the editing page's space.
    void mouseDown(const QMouseEvent &event, const QPointF &downMouse, int clickCount);
    void mouseDragged(const QMouseEvent &event);
    void mouseUp(const QMouseEvent &event);

private:
    int pageLength(int page) const;
    // Moves the nearer end to the range of `page`.
    void extendTo(int page, const CharRange &range);
    // The view point of an event, and the page there with the point in its space.
    QPointF viewPoint(const QMouseEvent &event) const;
    void openAddressAt(int page, int position, const QPointF &point) const;

    RZPDFDocDisplay &m_view;
    int m_granularity = Character;
    bool m_shiftDown = false;
    CharRange m_initialRange;
    QPointF m_downMouse;
};
