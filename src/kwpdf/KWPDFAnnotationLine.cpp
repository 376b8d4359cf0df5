/*
 * Keeps a line's two end points in L and its two ending styles in LE. The getters always produce a
 * pair, filling in defaults where the dictionary is short or holds unknown names, and the setters
 * write both members of a pair at once. Each setter then calls appearanceChanged so that the
 * drawing can follow the data.
 */
#include "kwpdf/KWPDFAnnotationLine.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFGeometry.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

namespace {
// The accepted ending names. Both reading and writing check against this list, and anything
// outside it becomes None.
const QStringList endingNames{QStringLiteral("None"),       QStringLiteral("Square"),    QStringLiteral("Circle"),
                              QStringLiteral("Diamond"),    QStringLiteral("OpenArrow"), QStringLiteral("ClosedArrow"),
                              QStringLiteral("Butt"),       QStringLiteral("ROpenArrow"),
                              QStringLiteral("RClosedArrow"), QStringLiteral("Slash")};
}

KWPDFAnnotationLine::Ptr KWPDFAnnotationLine::annotationWithContents(const QString &contents, const QRectF &rect,
                                                                    const QString &title,
                                                                    const std::shared_ptr<KWPDFPage> &page,
                                                                    const QColor &color)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationLine>();
    // Normalized first so that the diagonal runs from the smallest to the largest coordinates. A
    // rectangle at (110, 70) sized -100 by -50 becomes (10, 20) sized 100 by 50, and the line goes
    // from (10, 20) to (110, 70).
    const QRectF r = rect.normalized();
    if (!createRaw(a.get(), "Line", r, page,
                   {{"Contents", KWPDFMakeString(contents)},
                    {"T", KWPDFMakeString(title)},
                    {"C", kwpdf::colorArray(color.isValid() ? color : QColor::fromRgbF(0.9, 0, 0))},
                    {"BS", KWPDFMakeDictionary({{"W", KWPDFMakeReal(1)}})},
                    {"L", kwpdf::pointsArray({r.topLeft(), r.bottomRight()})},
                    {"LE", KWPDFMakeArray({KWPDFMakeName(QStringLiteral("None")), KWPDFMakeName(QStringLiteral("None"))})}}))
        return nullptr;
    return a;
}

void KWPDFAnnotationLine::points(QPointF *start, QPointF *end) const
{
    const QList<QPointF> l = kwpdf::pointsFromArray(objectForKey("L"), 2);
    // Either pointer may be null. If L has fewer than two points both ends read as (0, 0), never
    // one real end with one default.
    if (start)
        *start = l.size() == 2 ? l[0] : QPointF();
    if (end)
        *end = l.size() == 2 ? l[1] : QPointF();
}

void KWPDFAnnotationLine::setPoints(const QPointF &start, const QPointF &end)
{
    // One invalid point rejects the whole call, leaving the old line and its appearance in place.
    if (!KWPDFCGPointIsValid(start) || !KWPDFCGPointIsValid(end))
        return;
    setObjectForKey("L", kwpdf::pointsArray({start, end}));
    appearanceChanged();
}

QStringList KWPDFAnnotationLine::lineEndings() const
{
    QStringList out{QStringLiteral("None"), QStringLiteral("None")};
    const QList<KWPDFObject> le = objectForKey("LE").arrayValue();
    // An LE of Circle and an unknown name reads as Circle, None; a missing LE reads as None twice,
    // and entries past the second are ignored.
    for (int i = 0; i < 2 && i < le.size(); ++i)
        if (endingNames.contains(le[i].stringValue()))
            out[i] = le[i].stringValue();
    return out;
}

QString KWPDFAnnotationLine::lineEndingAtIndex(int index) const
{
    // Index 0 is the start and 1 the end; others give a null string, which differs from the name
    // None.
    if (index < 0 || index > 1)
        return {};
    return lineEndings().value(index);
}

void KWPDFAnnotationLine::setLineEndings(const QStringList &endings)
{
    QList<KWPDFObject> le;
    for (int i = 0; i < 2; ++i) {
        // value() returns an empty string past the end of the list, so a list with one name sets
        // the start and makes the end None.
        const QString e = endings.value(i);
        le.append(KWPDFMakeName(endingNames.contains(e) ? e : QStringLiteral("None")));
    }
    setObjectForKey("LE", KWPDFMakeArray(le));
    appearanceChanged();
}
