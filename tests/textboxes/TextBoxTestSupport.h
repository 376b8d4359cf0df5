#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>

#include <memory>

class QTextDocument;
class RZPDFDocument;
class RZPDFTextImprint;

namespace textboxtest {

// DejaVu Sans at `size`: the font the measuring tests count on.
QFont testFont(qreal size = 12);
// A text in the test font.
std::unique_ptr<QTextDocument> text(const QString &plain);
// The first text box of page `index`.
std::shared_ptr<RZPDFTextImprint> firstBox(RZPDFDocument &document, int index = 0);

} // namespace textboxtest
