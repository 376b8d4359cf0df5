#pragma once

#include <QByteArray>
#include <QImage>

namespace ledrintest {

// Renders a page (1-based) of PDF data with MuPDF's command line tool at
// 72 dpi, so one pixel is one point. A null image when mutool fails; a
// missing mutool fails the test (*available says so).
QImage renderWithMutool(const QByteArray &pdf, int page = 1, bool *available = nullptr);

} // namespace ledrintest
