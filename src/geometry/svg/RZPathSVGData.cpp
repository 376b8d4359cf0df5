/*
 * Turns SVG path data and polyline point lists into path elements. setupFromString takes one
 * command letter at a time, lets fetchFloats or fetchPoints collect the numbers after it, and
 * appends the result to the path. Only the path and the read index carry meaning from one command
 * to the next: the current point serves relative coordinates, and the last element serves the
 * smooth curves.
 */
#include "geometry/svg/RZPathSVGData.h"

#include "foundation/KWLogging.h"
#include "foundation/RZStringNumbers.h"

namespace rzpath {

namespace {

constexpr int maxNumbers = 1000;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Reads up to maxNumbers numbers from `index`, separated by white space
// and, after the first, commas; answers the count. At the limit the index
// stays where it was, so the caller passes over the rest.
int fetchFloats(std::vector<double> &values, QStringView text, qsizetype &index)
{
    values.clear();
    const qsizetype entry = index;
    qsizetype i = index;
    for (;;) {
        // A comma counts as a separator only after a number, so a leading comma ends the list at
        // once. One behind the last number is left for the caller: in "M1 2,L3 4" the loop in
        // setupFromString passes over it as an unknown command.
        while (i < text.size() && (isBlank(text.at(i)) || (!values.empty() && text.at(i) == u',')))
            ++i;
        double value = 0;
        if (!rzstring::scanNumber(text, i, value))
            break;
        values.push_back(value);
        index = i;
        if (int(values.size()) == maxNumbers) {
            KWLog(QStringLiteral("point limit exceeded in RZSVGImporter (ignored)"));
            // The values read so far are still answered and drawn. Exactly 1000 numbers already
            // count as reaching the limit, and the caller then meets their characters again one by
            // one, as unknown commands.
            index = entry;
            return maxNumbers;
        }
    }
    if (values.empty())
        index = i;
    return int(values.size());
}

int fetchPoints(std::vector<QPointF> &points, QStringView text, qsizetype &index)
{
    std::vector<double> values;
    // An odd last number is consumed but makes no point: "1 2 3" gives only (1, 2).
    const int count = fetchFloats(values, text, index) / 2;
    points.clear();
    for (int i = 0; i < count; ++i)
        points.emplace_back(values[size_t(2 * i)], values[size_t(2 * i + 1)]);
    return count;
}

// Drawing needs a current point; data that does not begin with a move
// starts from the origin.
void ensureStart(RZBezierPath &path)
{
    if (path.isEmpty())
        path.moveTo(QPointF(0, 0));
}

void relativeHorizontalLineTo(RZBezierPath &path, float dx)
{
    const QPointF current = path.currentPoint();
    path.lineTo(QPointF(current.x() + dx, current.y()));
}

void horizontalLineTo(RZBezierPath &path, float x)
{
    // The distance is rounded to single precision and added back to the current x, so the end can
    // differ from x by that rounding.
    relativeHorizontalLineTo(path, float(x - path.currentPoint().x()));
}

void relativeVerticalLineTo(RZBezierPath &path, float dy)
{
    const QPointF current = path.currentPoint();
    path.lineTo(QPointF(current.x(), current.y() + dy));
}

void verticalLineTo(RZBezierPath &path, float y)
{
    relativeVerticalLineTo(path, float(y - path.currentPoint().y()));
}

bool endsInCurve(const RZBezierPath &path)
{
    return !path.isEmpty() && path.elements().last().type == RZBezierPath::ElementType::CurveTo;
}

// The last curve's second control point mirrored through its end.
QPointF reflectedControlPoint(const RZBezierPath &path)
{
    // Needs endsInCurve() to hold, since points[1] and points[2] are read as second control point
    // and end. An end of (10, 0) with a control point of (8, 3) gives (12, -3).
    const RZBezierPath::Element &last = path.elements().last();
    return 2 * last.points[2] - last.points[1];
}

} // namespace

RZSVGBezierPath bezierPathWithSVGPathDataString(const QString &data)
{
    RZSVGBezierPath path;
    setupFromString(path, data);
    return path;
}

RZSVGBezierPath bezierPathWithPolylineDataString(const QString &points)
{
    RZSVGBezierPath path;
    setupFromPolylineString(path, points);
    return path;
}

void setupFromString(RZBezierPath &path, const QString &data)
{
    const QStringView text(data);
    std::vector<QPointF> points;
    std::vector<double> numbers;
    qsizetype index = 0;
    for (;;) {
        while (index < text.size() && isBlank(text.at(index)))
            ++index;
        if (index >= text.size())
            return;
        const char16_t letter = text.at(index++).unicode();
        const bool relative = letter >= u'a' && letter <= u'z';
        const char16_t command = relative ? char16_t(letter - u'a' + u'A') : letter;
        // Asks for the current point at each call, so every relative point counts from the end of
        // the one before: "l 1 0 1 0" from (0, 0) ends at (2, 0).
        auto offset = [&]() { return relative ? path.currentPoint() : QPointF(); };
        switch (command) {
        case u'M':
            fetchPoints(points, text, index);
            // On an empty path "m 1 1 2 2" moves to (1, 1) and then to (3, 3); the test for an
            // empty path comes first because there is no current point to add yet.
            for (size_t i = 0; i < points.size(); ++i)
                path.moveTo(relative && !(i == 0 && path.isEmpty()) ? path.currentPoint() + points[i] : points[i]);
            break;
        case u'L':
            fetchPoints(points, text, index);
            for (const QPointF &p : points) {
                ensureStart(path);
                path.lineTo(offset() + p);
            }
            break;
        case u'H':
        case u'V':
            fetchFloats(numbers, text, index);
            for (double value : numbers) {
                ensureStart(path);
                if (command == u'H')
                    relative ? relativeHorizontalLineTo(path, float(value)) : horizontalLineTo(path, float(value));
                else
                    relative ? relativeVerticalLineTo(path, float(value)) : verticalLineTo(path, float(value));
            }
            break;
        case u'C':
            // The count is in whole points, so seven numbers make three points and draw one curve,
            // while eight make four and draw none.
            if (fetchPoints(points, text, index) % 3 != 0)
                break;
            for (size_t i = 0; i < points.size(); i += 3) {
                ensureStart(path);
                // Both controls and the end count from where this curve begins. ensureStart() has
                // to run before this, so that an empty path has a current point to read.
                const QPointF start = offset();
                // curveTo takes the end first and then the controls, while the data lists the end
                // last.
                path.curveTo(start + points[i + 2], start + points[i], start + points[i + 1]);
            }
            break;
        case u'Q':
            if (fetchPoints(points, text, index) % 2 != 0)
                break;
            for (size_t i = 0; i < points.size(); i += 2) {
                ensureStart(path);
                const QPointF start = offset();
                path.curveTo(start + points[i + 1], start + points[i], start + points[i]);
            }
            break;
        case u'S':
        case u'T':
            // Only a curve has a control point to reflect.
            if (!endsInCurve(path))
                return;
            if (command == u'S') {
                if (fetchPoints(points, text, index) % 2 != 0)
                    break;
                // Each curve drawn here becomes the last element, so the next round can reflect it
                // without testing again.
                for (size_t i = 0; i < points.size(); i += 2) {
                    const QPointF start = offset();
                    path.curveTo(start + points[i + 1], reflectedControlPoint(path), start + points[i]);
                }
            } else {
                fetchPoints(points, text, index);
                for (const QPointF &p : points) {
                    // A quadratic curve stores its control point twice, so reflecting the second
                    // control of the last curve also continues a Q or an earlier T correctly.
                    const QPointF control = reflectedControlPoint(path);
                    path.curveTo(offset() + p, control, control);
                }
            }
            break;
        case u'A':
            // The arc's numbers are not fetched; the loop passes over them character by character.
            // The current point stays where it was, so a relative command after the arc counts
            // from the arc's start.
            KWLog(QStringLiteral("ignoring elliptical arc in SVG"));
            break;
        case u'Z':
            path.closePath();
            break;
        default:
            break;
        }
    }
}

void setupFromPolylineString(RZBezierPath &path, const QString &points)
{
    std::vector<QPointF> read;
    qsizetype index = 0;
    fetchPoints(read, QStringView(points), index);
    for (size_t i = 0; i < read.size(); ++i) {
        if (i == 0)
            path.moveTo(read[i]);
        else
            path.lineTo(read[i]);
    }
}

} // namespace rzpath
