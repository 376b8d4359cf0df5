#pragma once

#include <QByteArray>

#include <functional>

class QPainter;
class QPdfWriter;

namespace ledrintest {

// A Letter PDF drawn in points (y down) as a word processor or a scanner's
// software would write it; `draw` may start further pages.
QByteArray letterPdf(const std::function<void(QPdfWriter &, QPainter &)> &draw);

} // namespace ledrintest
