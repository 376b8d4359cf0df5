#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>

namespace ledrin {

// Measures a single line of text whose characters each carry a face and a
// kerning, the way the text is later drawn. Tests use a measurer whose
// numbers are exact.
class OCRTextMeasurer
{
public:
    virtual ~OCRTextMeasurer() = default;
    // Natural width and height of the line.
    virtual QSizeF size(const QString &text, const QList<QString> &faces,
                        const QList<double> &kerning, double pointSize) const = 0;
    // Descender of the face at that size: negative, below the baseline.
    virtual double descender(const QString &face, double pointSize) const = 0;

    // Helvetica's metrics (a metric-compatible face from the system).
    static std::shared_ptr<const OCRTextMeasurer> helvetica();
};

} // namespace ledrin
