/*
 * Fits a smooth chain of cubic curves to the points of a hand-drawn path. smoothPath gathers the
 * points and end tangents, and Fitter tries one cubic over the whole span. If that cubic is too
 * far off, Fitter refines the parameters or splits the span and fits the left part before the
 * right. That order matters, because each finished curve is appended to the output at once and
 * starts where the one before it ended.
 */
#include "geometry/RZPathSmoothing.h"

#include <array>
#include <cmath>
#include <vector>

namespace rzpath {

// Least-squares fitting of cubic curves to digitised points with fixed end
// tangents, Newton-Raphson re-parameterisation and recursive splitting at the
// point of largest error (Schneider, Graphics Gems, 1990).
namespace {

struct V2 {
    double x = 0, y = 0;
};

V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(double s, V2 a) { return {s * a.x, s * a.y}; }

double V2SquaredLength(V2 a) { return a.x * a.x + a.y * a.y; }
double V2Length(V2 a) { return std::sqrt(V2SquaredLength(a)); }
double V2Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
double V2DistanceBetween2Points(V2 a, V2 b) { return V2Length(a - b); }

// A zero vector comes back unchanged instead of being divided by 0. Repeated points therefore give
// a zero tangent, which V2Scale also leaves at zero.
V2 V2Normalize(V2 v)
{
    const double len = V2Length(v);
    return len == 0 ? v : V2{v.x / len, v.y / len};
}

V2 V2Scale(V2 v, double newLength)
{
    const double len = V2Length(v);
    return len == 0 ? v : V2{v.x * newLength / len, v.y * newLength / len};
}

using Cubic = std::array<V2, 4>;

double B0(double u) { return (1 - u) * (1 - u) * (1 - u); }
double B1(double u) { return 3 * u * (1 - u) * (1 - u); }
double B2(double u) { return 3 * u * u * (1 - u); }
double B3(double u) { return u * u * u; }

// Evaluates by repeated interpolation between neighbouring points (de Casteljau). The buffer holds
// four points, so the degree may be at most 3; the lower degrees serve the derivatives.
V2 Bezier(int degree, const V2 *points, double t)
{
    V2 v[4];
    for (int i = 0; i <= degree; ++i)
        v[i] = points[i];
    for (int j = 1; j <= degree; ++j) {
        for (int i = 0; i <= degree - j; ++i)
            v[i] = (1 - t) * v[i] + t * v[i + 1];
    }
    return v[0];
}

void drawBezierCurve(RZBezierPath &out, const Cubic &c)
{
    // Only the first curve needs a move; later ones continue from the current point.
    if (out.isEmpty())
        out.moveTo({c[0].x, c[0].y});
    out.curveTo({c[3].x, c[3].y}, {c[1].x, c[1].y}, {c[2].x, c[2].y});
}

// The control points a third of the chord along the tangents.
Cubic chordThirds(V2 first, V2 last, V2 tHat1, V2 tHat2)
{
    // A chord of length 9 puts each handle 3 away from its end. With a zero tangent the handle
    // falls on the end point itself.
    const double dist = V2DistanceBetween2Points(last, first) / 3;
    return {first, first + V2Scale(tHat1, dist), last + V2Scale(tHat2, dist), last};
}

// Holds references to the points and the output path, so both must outlive it.
class Fitter {
public:
    Fitter(const std::vector<V2> &points, RZBezierPath &out) : d(points), out(out) {}

    // Needs last > first. Both tangents point into the span, tHat2 backwards from its end. `error`
    // is compared with squared distances, so 4 allows a deviation of 2.
    void FitCubic(int first, int last, V2 tHat1, V2 tHat2, double error)
    {
        const int nPts = last - first + 1;
        if (nPts == 2) {
            drawBezierCurve(out, chordThirds(d[first], d[last], tHat1, tHat2));
            return;
        }
        std::vector<double> u = ChordLengthParameterize(first, last);
        if (u.empty()) {
            // Every point of the span is the same point: nothing to fit.
            drawBezierCurve(out, chordThirds(d[first], d[last], tHat1, tHat2));
            return;
        }
        Cubic bezCurve = GenerateBezier(first, last, u, tHat1, tHat2);
        int splitPoint = 0;
        double maxError = ComputeMaxError(first, last, bezCurve, u, &splitPoint);
        if (maxError < error) {
            drawBezierCurve(out, bezCurve);
            return;
        }
        // A moderate miss may be due to poor parameters, so up to four rounds of refitting are
        // tried before splitting. With error 4 this applies below a squared distance of 16, that
        // is, within 4 points.
        if (maxError < error * error) {
            for (int i = 0; i < 4; ++i) {
                u = Reparameterize(first, last, u, bezCurve);
                bezCurve = GenerateBezier(first, last, u, tHat1, tHat2);
                maxError = ComputeMaxError(first, last, bezCurve, u, &splitPoint);
                if (maxError < error) {
                    drawBezierCurve(out, bezCurve);
                    return;
                }
            }
        }
        // The sum reduces to half the vector from the next point to the previous one, which points
        // back into the left part. Neighbours (0, 0) and (4, 0) give (-1, 0); the right part gets
        // the negated (1, 0). Sharing one direction keeps the join free of a corner. The split
        // point lies strictly inside the span, so both parts are shorter and the recursion ends at
        // two points.
        V2 tHatCenter = V2Normalize(0.5 * ((d[splitPoint - 1] - d[splitPoint]) + (d[splitPoint] - d[splitPoint + 1])));
        FitCubic(first, splitPoint, tHat1, tHatCenter, error);
        tHatCenter = -1 * tHatCenter;
        FitCubic(splitPoint, last, tHatCenter, tHat2, error);
    }

private:
    // Empty when the span has no length.
    std::vector<double> ChordLengthParameterize(int first, int last) const
    {
        // Each point's parameter is its share of the distance travelled: (0, 0), (3, 0), (3, 1)
        // give 0, 0.75 and 1.
        std::vector<double> u(last - first + 1, 0.0);
        for (int i = first + 1; i <= last; ++i)
            u[i - first] = u[i - first - 1] + V2DistanceBetween2Points(d[i], d[i - 1]);
        const double total = u[last - first];
        if (!(total > 0))
            return {};
        for (int i = first + 1; i <= last; ++i)
            u[i - first] /= total;
        return u;
    }

    // The end points and tangent directions are fixed, so only the two handle lengths are unknown.
    // C and X are the normal equations of the least-squares problem for them.
    Cubic GenerateBezier(int first, int last, const std::vector<double> &u, V2 tHat1, V2 tHat2) const
    {
        const int nPts = last - first + 1;
        double C[2][2] = {{0, 0}, {0, 0}};
        double X[2] = {0, 0};
        for (int i = 0; i < nPts; ++i) {
            const V2 a0 = V2Scale(tHat1, B1(u[i]));
            const V2 a1 = V2Scale(tHat2, B2(u[i]));
            C[0][0] += V2Dot(a0, a0);
            C[0][1] += V2Dot(a0, a1);
            C[1][1] += V2Dot(a1, a1);
            // What remains of the point after subtracting the curve whose handles sit on its ends;
            // the handles have to account for this rest.
            const V2 tmp = d[first + i]
                - ((B0(u[i]) + B1(u[i])) * d[first] + (B2(u[i]) + B3(u[i])) * d[last]);
            X[0] += V2Dot(a0, tmp);
            X[1] += V2Dot(a1, tmp);
        }
        C[1][0] = C[0][1];
        double det = C[0][0] * C[1][1] - C[1][0] * C[0][1];
        if (det == 0)
            det = C[0][0] * C[1][1] * 1e-11;
        // Cramer's rule for the two lengths. A negative length would turn a handle against its
        // tangent, so it takes the same fallback below as a value that is not finite.
        const double alphaL = (X[0] * C[1][1] - X[1] * C[0][1]) / det;
        const double alphaR = (C[0][0] * X[1] - C[1][0] * X[0]) / det;
        // A singular system (det still 0) leaves no usable lengths: the chord
        // thirds keep the curve finite instead of writing "nan" points.
        if (!std::isfinite(alphaL) || !std::isfinite(alphaR) || alphaL < 0 || alphaR < 0)
            return chordThirds(d[first], d[last], tHat1, tHat2);
        return {d[first], d[first] + V2Scale(tHat1, alphaL), d[last] + V2Scale(tHat2, alphaR), d[last]};
    }

    std::vector<double> Reparameterize(int first, int last, const std::vector<double> &u,
                                       const Cubic &bezCurve) const
    {
        std::vector<double> uPrime(u.size());
        for (int i = first; i <= last; ++i)
            uPrime[i - first] = NewtonRaphsonRootFind(bezCurve, d[i], u[i - first]);
        return uPrime;
    }

    // One Newton step towards the parameter where the curve is closest to P, which is where the
    // vector from P to the curve is perpendicular to the curve's derivative. Q1 and Q2 are the
    // control points of the first and second derivatives. At the span's ends the curve passes
    // through P, the numerator is 0, and the parameters stay 0 and 1.
    static double NewtonRaphsonRootFind(const Cubic &Q, V2 P, double u)
    {
        V2 Q1[3], Q2[2];
        for (int i = 0; i <= 2; ++i)
            Q1[i] = 3.0 * (Q[i + 1] - Q[i]);
        for (int i = 0; i <= 1; ++i)
            Q2[i] = 2.0 * (Q1[i + 1] - Q1[i]);
        const V2 Q_u = Bezier(3, Q.data(), u);
        const V2 Q1_u = Bezier(2, Q1, u);
        const V2 Q2_u = Bezier(1, Q2, u);
        const double numerator = V2Dot(Q_u - P, Q1_u);
        const double denominator = V2Dot(Q1_u, Q1_u) + V2Dot(Q_u - P, Q2_u);
        if (denominator == 0)
            return u;
        return u - numerator / denominator;
    }

    double ComputeMaxError(int first, int last, const Cubic &bezCurve, const std::vector<double> &u,
                           int *splitPoint) const
    {
        // Starts in the middle of the span so that a split stays inside it.
        *splitPoint = first + (last - first + 1) / 2;
        double maxDist = 0;
        // The end points are skipped because the curve passes through them. The result is a
        // squared distance, and among equal errors the last point becomes the split.
        for (int i = first + 1; i < last; ++i) {
            const V2 P = Bezier(3, bezCurve.data(), u[i - first]);
            const double dist = V2SquaredLength(P - d[i]);
            if (dist >= maxDist) {
                maxDist = dist;
                *splitPoint = i;
            }
        }
        return maxDist;
    }

    const std::vector<V2> &d;
    RZBezierPath &out;
};

} // namespace

RZBezierPath smoothPath(const RZBezierPath &path)
{
    std::vector<V2> points;
    for (const RZBezierPath::Element &e : path.elements()) {
        if (e.type == RZBezierPath::ElementType::MoveTo || e.type == RZBezierPath::ElementType::LineTo)
            points.push_back({e.points[0].x(), e.points[0].y()});
    }
    RZBezierPath out;
    if (points.empty())
        return out;
    if (points.size() < 2) {
        const QPointF p(points[0].x, points[0].y);
        return RZBezierPath::bezierPathWithOvalInRect(QRectF(p - QPointF(0.05, 0.05), QSizeF(0.1, 0.1)));
    }
    const int n = int(points.size());
    const V2 tHat1 = V2Normalize(points[1] - points[0]);
    // Points backwards from the last point, as FitCubic expects of an end tangent.
    const V2 tHat2 = V2Normalize(points[n - 2] - points[n - 1]);
    Fitter(points, out).FitCubic(0, n - 1, tHat1, tHat2, 4.0);
    return out;
}

} // namespace rzpath
