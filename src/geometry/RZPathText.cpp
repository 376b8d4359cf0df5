/*
 * Writes bezier paths as lines of text, reads them back, and computes bounds that allow for the
 * stroke. On each line the operands come before the operator, and a line of two slashes separates
 * paths. Writer and reader must agree on the operators and their operand counts, which the reader
 * checks against operandCount. Lines that do not fit are skipped, so one bad line does not lose
 * the rest of the path.
 */
#include "geometry/RZPathText.h"

#include "geometry/RZSVGBezierPath.h"
#include "foundation/RZStringNumbers.h"

#include <QStringList>

#include <cmath>

namespace {

using ElementType = RZBezierPath::ElementType;

// A coordinate token; false when it is not a finite number.
bool coordinate(QStringView token, qreal *value)
{
    if (rzstring::isNonFiniteNumberText(token))
        return false;
    *value = rzstring::floatValue(token);
    return true;
}

// Reads the tokens at `first` and `first + 1`, which the caller's check of the operand count
// guarantees to exist. On failure *p keeps its value.
bool point(const QList<QStringView> &tokens, int first, QPointF *p)
{
    qreal x = 0, y = 0;
    if (!coordinate(tokens.at(first), &x) || !coordinate(tokens.at(first + 1), &y))
        return false;
    *p = QPointF(x, y);
    return true;
}

int operandCount(QStringView op)
{
    if (op == u"m" || op == u"l")
        return 2;
    if (op == u"c")
        return 6;
    if (op == u"h")
        return 0;
    if (op == u"cap" || op == u"join" || op == u"strokewidth" || op == u"filled" || op == u"stroked")
        return 1;
    // No line has -1 operands, so unknown operators and blank lines never match and are skipped.
    return -1;
}

} // namespace

// Coordinates are rounded to two decimals, so 1.236 is read back as 1.24. Cap, join and width are
// written even for a path without elements.
QString RZPathText::pathStringFromBezier(const RZBezierPath &path)
{
    QString text;
    for (const RZBezierPath::Element &e : path.elements()) {
        const QPointF *p = e.points;
        switch (e.type) {
        case ElementType::MoveTo:
            text += QString::asprintf("%.2f %.2f m\n", p[0].x(), p[0].y());
            break;
        case ElementType::LineTo:
            text += QString::asprintf("%.2f %.2f l\n", p[0].x(), p[0].y());
            break;
        case ElementType::CurveTo:
            text += QString::asprintf("%.2f %.2f %.2f %.2f %.2f %.2f c\n", p[0].x(), p[0].y(), p[1].x(), p[1].y(),
                                      p[2].x(), p[2].y());
            break;
        case ElementType::ClosePath:
            text += QStringLiteral("h\n");
            break;
        }
    }
    text += QString::asprintf("%lu cap\n", static_cast<unsigned long>(path.lineCapStyle()));
    text += QString::asprintf("%lu join\n", static_cast<unsigned long>(path.lineJoinStyle()));
    text += QString::asprintf("%.3f strokewidth\n", path.lineWidth());
    if (path.isSVG()) {
        text += QString::asprintf("%d filled\n", path.isFilled() ? 1 : 0);
        text += QString::asprintf("%d stroked\n", path.isStroked() ? 1 : 0);
    }
    return text;
}

QString RZPathText::pathStringFromBezierPaths(const RZBezierPathList &paths)
{
    if (paths.empty())
        return {};
    QStringList texts;
    for (const RZBezierPath &path : paths)
        texts.append(pathStringFromBezier(path));
    // Every text ends with a newline, so the separator stands on a line of its own.
    return texts.join(QStringLiteral("//\n"));
}

// The matrix applies to the points but not to the stroke width. Each piece yields a path, even
// with no usable line, so an empty text gives a list with one empty path rather than an empty
// list.
RZBezierPathList RZPathText::bezierPathsFromString(const QString &text, const QTransform &matrix)
{
    RZBezierPathList paths;
    const bool identity = matrix.isIdentity();
    auto map = [&](const QPointF &p) { return identity ? p : matrix.map(p); };
    for (const QString &piece : text.split(QStringLiteral("//\n"))) {
        RZBezierPath path;
        for (QStringView line : QStringView(piece).split(u'\n')) {
            const QList<QStringView> tokens = line.split(u' ');
            const QStringView op = tokens.last();
            // The count must match exactly: "10 20 m" has three tokens and two operands. A doubled
            // or trailing space adds an empty token, and the line is skipped.
            if (operandCount(op) != tokens.size() - 1)
                continue;
            const QList<QStringView> &t = tokens;
            QPointF end;
            if (op == u"m") {
                if (point(t, 0, &end))
                    path.moveTo(map(end));
            } else if (op == u"l") {
                if (point(t, 0, &end))
                    path.lineTo(map(end));
            } else if (op == u"c") {
                // Without a valid end point the curve is dropped, while an invalid control point
                // is replaced by the end point.
                if (!point(t, 4, &end))
                    continue;
                QPointF c1, c2;
                if (!point(t, 0, &c1))
                    c1 = end;
                if (!point(t, 2, &c2))
                    c2 = end;
                path.curveTo(map(end), map(c1), map(c2));
            } else if (op == u"h") {
                path.closePath();
            } else if (op == u"cap" || op == u"join") {
                const int value = rzstring::intValue(t.at(0));
                // Values outside 0 to 2 are ignored before the cast to an enum, leaving the
                // earlier style in place.
                if (value < 0 || value > 2)
                    continue;
                if (op == u"cap")
                    path.setLineCapStyle(RZBezierPath::LineCap(value));
                else
                    path.setLineJoinStyle(RZBezierPath::LineJoin(value));
            } else if (op == u"strokewidth") {
                qreal width = 0;
                if (coordinate(t.at(0), &width))
                    path.setLineWidth(width);
            } else {
                // The flags are set on an RZSVGBezierPath made from the path read so far, which is
                // then assigned back. Any integer other than 0 means true.
                RZSVGBezierPath svg = convertToSVGBezier(path);
                if (op == u"filled")
                    svg.setFilled(rzstring::intValue(t.at(0)) != 0);
                else
                    svg.setStroke(rzstring::intValue(t.at(0)) != 0);
                path = svg;
            }
        }
        paths.push_back(path);
    }
    return paths;
}

QRectF RZPathText::boundsForPaths(const RZBezierPathList &paths, float strokeWidth)
{
    QRectF bounds;
    bool first = true;
    for (const RZBezierPath &path : paths) {
        if (path.isEmpty())
            continue;
        const QRectF b = path.bounds();
        // The union is formed by hand because QRectF::united ignores a rectangle with neither
        // width nor height, such as the bounds of a single point.
        if (first)
            bounds = b;
        else
            bounds = QRectF(QPointF(std::min(bounds.left(), b.left()), std::min(bounds.top(), b.top())),
                            QPointF(std::max(bounds.right(), b.right()), std::max(bounds.bottom(), b.bottom())));
        first = false;
    }
    // Half the stroke lies on each side of the line: bounds (0, 0, 10, 0) with stroke 2 become
    // (-1, -1, 12, 2). With no elements at all, the result is a square of the stroke width around
    // the origin.
    const qreal w = strokeWidth;
    return QRectF(bounds.x() - w / 2, bounds.y() - w / 2, bounds.width() + w, bounds.height() + w);
}

QRectF RZPathText::boundsForDictionary(const QVariantMap &dictionary)
{
    // The width comes from the dictionary, or is 1 if absent; strokewidth lines in the path text
    // do not affect the growth.
    const float width = dictionary.contains(QStringLiteral("strokeWidth"))
        ? dictionary.value(QStringLiteral("strokeWidth")).toFloat()
        : 1.0f;
    return boundsForPaths(bezierPathsFromString(dictionary.value(QStringLiteral("path")).toString()), width);
}

RZSVGBezierPath RZPathText::convertToSVGBezier(const RZBezierPath &path)
{
    return RZSVGBezierPath(path);
}
