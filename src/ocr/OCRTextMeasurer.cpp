#include "ocr/OCRTextMeasurer.h"

#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QThreadStorage>

namespace ledrin {

namespace {

class HelveticaMeasurer : public OCRTextMeasurer
{
public:
    QSizeF size(const QString &text, const QList<QString> &faces, const QList<double> &kerning,
                double pointSize) const override
    {
        double width = 0;
        double height = 0;
        // A font sized anew is a font engine made anew: one for each face
        // of the line, not one for each character.
        QHash<QString, QRawFont> sized;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QString face = faces.value(i);
            auto found = sized.find(face);
            if (found == sized.end())
                found = sized.insert(face, rawFont(face, pointSize));
            const QRawFont &font = *found;
            const QList<quint32> glyphs = font.glyphIndexesForString(text.mid(i, 1));
            const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
            for (const QPointF &a : advances)
                width += a.x();
            width += kerning.value(i);
            height = qMax(height, font.ascent() + font.descent());
        }
        return {width, height};
    }

    double descender(const QString &face, double pointSize) const override
    {
        return -rawFont(face, pointSize).descent();
    }

private:
    // Liberation Sans has Helvetica's advance widths. Each thread has fonts
    // of its own: a font engine holds its thread's FreeType state, which
    // another thread must not use (recognition workers measure side by side).
    static QRawFont rawFont(const QString &face, double pointSize)
    {
        static QThreadStorage<QHash<QString, QRawFont>> fonts;
        QRawFont &font = fonts.localData()[face];
        if (!font.isValid()) {
            QFont f(QStringLiteral("Liberation Sans"));
            f.setBold(face.contains(QLatin1String("Bold")));
            f.setItalic(face.contains(QLatin1String("Oblique")));
            font = QRawFont::fromFont(f);
        }
        QRawFont sized = font;
        sized.setPixelSize(pointSize);
        return sized;
    }
};

} // namespace

std::shared_ptr<const OCRTextMeasurer> OCRTextMeasurer::helvetica()
{
    static const auto measurer = std::make_shared<const HelveticaMeasurer>();
    return measurer;
}

} // namespace ledrin
