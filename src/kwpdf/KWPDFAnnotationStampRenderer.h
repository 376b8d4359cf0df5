#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

class KWPDFAnnotationStamp;

// Draws the look of the engine's typed stamps as one-page PDF data.
class KWPDFAnnotationStampRenderer
{
public:
    // The stamp drawn at its own size (its rectangle, or the type's natural size).
    QByteArray pdfDataForStamp(const KWPDFAnnotationStamp &stamp) const;
    // A stamp of type, colour and label drawn in a box of `size`.
    static QByteArray pdfDataForStamp(int type, int color, const QString &label, const QSizeF &size);
    // The size a stamp of this type and label takes when it has none.
    static QSizeF naturalSize(int type, const QString &label);
};
