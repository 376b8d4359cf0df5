/*
 * Measures text with a throwaway QTextDocument or with font metrics, and from that decides whether
 * an edit to a form field may go ahead and at which font size. proposeChange() is the entry for an
 * edit: it builds the text as it would be afterwards, then asks measureWillFit() for fields of
 * fixed size, or shrinkToFit() or expandToFit() for fields that fit their text. The other
 * functions keep no state, so they can be called on their own and in any order.
 */
#include "editing/RZFormTextFitting.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace RZFormTextFitting {

namespace {

// A layout width meant to be wide enough that a single-line text does not wrap.
constexpr double unbounded = 99999;

// The last character's right edge and bottom, and whether the text takes
// one line only, laid out `width` wide.
struct Extent {
    double right = 0;
    double bottom = 0;
    bool oneLine = true;
};

Extent measure(const QString &text, const QFont &font, double width)
{
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    doc.setPlainText(text);
    doc.setTextWidth(width);
    doc.documentLayout(); // lays the text out
    Extent e;
    int lines = 0;
    // Each line overwrites the extent, so the values that remain belong to the last line; `right`
    // is not the widest line's edge.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        // Line positions are relative to their block, so the block's own position is added to get
        // document coordinates.
        const QPointF origin = layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            ++lines;
            e.bottom = origin.y() + line.y() + line.height();
            e.right = origin.x() + line.x() + line.naturalTextWidth();
        }
    }
    e.oneLine = lines <= 1;
    return e;
}

double singleLineWidth(const QString &text, const QFont &font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

QFont sized(const QFont &font, double size)
{
    QFont f = font;
    f.setPointSizeF(size);
    return f;
}

} // namespace

bool measureWillFit(const QString &text, const QFont &font, double width, double height, bool multiline)
{
    // Answered before any measuring, so a first character is accepted even in a box too small for
    // it.
    if (text.size() < 2)
        return true;
    const Extent e = measure(text, font, multiline ? width : unbounded);
    // A multiline text that still takes one line falls through to the width test, and its height
    // is not looked at.
    if (multiline && !e.oneLine)
        return height > e.bottom;
    return width >= e.right - 1;
}

double shrinkToFit(const QString &text, const QFont &font, double width, double height, bool multiline)
{
    // pointSizeF() is -1 for a font whose size was set in pixels; 12 stands in for it.
    const double start = font.pointSizeF() > 0 ? font.pointSizeF() : 12;
    double s = start;
    // From 6 the sizes tried are 6 and 5.75; if neither fits, the loop ends at 5.5 and returns it.
    // A start of 5.5 or less comes back unchanged.
    while (s > smallestSize) {
        const QFont f = sized(font, s);
        if (multiline ? measure(text, f, width).bottom < height : singleLineWidth(text, f) <= width)
            break;
        s -= step;
    }
    return s;
}

double expandToFit(const QString &text, const QFont &font, double width, double height, bool multiline,
                   double defaultSize)
{
    const double start = font.pointSizeF() > 0 ? font.pointSizeF() : defaultSize;
    if (start <= 1)
        return start;
    double s = start;
    for (int guard = 0; guard < 4000; ++guard) {
        // Tested before measuring, so a font already at or above the default size keeps its size
        // whether or not the text fits.
        if (defaultSize <= s)
            return s;
        const Extent e = measure(text, sized(font, s), multiline ? width : unbounded);
        const bool room = height > e.bottom && (multiline || width > e.right);
        if (room) {
            s += step;
            continue;
        }
        // With a start of 8 and no room at 9, the result is 8.5. With no room at 8.25, two steps
        // back would be 7.75, below the start, so shrinking takes over from 8.25.
        const double back = s - 2 * step;
        if (back < start)
            return shrinkToFit(text, sized(font, s), width, height, multiline);
        return back;
    }
    return s;
}

Verdict proposeChange(const QString &text, int from, int length, const QString &replacement, const Field &field,
                      const QFont &font)
{
    Verdict v;
    from = std::clamp(from, 0, int(text.size()));
    // `from` has to be clamped first: it keeps this upper bound from going negative, which
    // std::clamp does not allow.
    length = std::clamp(length, 0, int(text.size()) - from);
    // A null replacement passes without checks; an empty but non-null one is a deletion and goes
    // on through them.
    if (replacement.isNull())
        return v;
    // Counts the text after the change: 10 characters with 3 replaced by 4 make 11, which a limit
    // of 10 refuses.
    if (field.maxLength > 0 && text.size() - length + replacement.size() > field.maxLength)
        return {false, true, 0};
    if (!field.multiline && (replacement.contains(QLatin1Char('\r')) || replacement.contains(QLatin1Char('\n'))))
        return {false, true, 0};
    QString changed = text;
    changed.replace(from, length, replacement);
    if (field.fixedSize()) {
        if (!measureWillFit(changed, font, field.width, field.height, field.multiline))
            return {false, true, 0};
    } else if (field.sizeToFit && !changed.isEmpty()) {
        const double width = field.multiline ? field.width : std::max(1.0, field.width - 1);
        double size = font.pointSizeF();
        // Text that does not get shorter can only need a smaller size, so it shrinks; a net
        // removal may leave room to grow.
        if (replacement.size() >= length)
            size = shrinkToFit(changed, sized(font, size), width, field.height, field.multiline);
        else
            size = expandToFit(changed, sized(font, size), width, field.height, field.multiline, field.defaultFontSize);
        if (size != font.pointSizeF())
            v.fontSize = size;
    }
    return v;
}

} // namespace RZFormTextFitting
