/*
 * Measures how far two pictures differ as a share of their pixels, going row by row through copies
 * in one byte format.
 */
#include "support/ImageCompare.h"

#include <cstdlib>

namespace ledrintest {

double imageMismatch(const QImage &a, const QImage &b, int tolerance)
{
    // Two null images have equal sizes too; answering 1 here also keeps the final division from
    // being 0/0.
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    // Compare bytes of one format: pixelColor() is too slow under valgrind.
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    qint64 bad = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row), *q = y.constScanLine(row);
        // Four bytes a pixel; the fourth, alpha, is not compared.
        for (int col = 0; col < x.width(); ++col, p += 4, q += 4)
            if (std::abs(p[0] - q[0]) > tolerance || std::abs(p[1] - q[1]) > tolerance
                || std::abs(p[2] - q[2]) > tolerance)
                ++bad;
    }
    return double(bad) / (double(x.width()) * x.height());
}

} // namespace ledrintest
