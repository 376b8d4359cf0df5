#pragma once

#include <QImage>

namespace ledrintest {

// Share (0..1) of pixels whose colour differs by more than `tolerance` in any
// channel; 1 when the sizes differ.
double imageMismatch(const QImage &a, const QImage &b, int tolerance = 40);

} // namespace ledrintest
