/*
 * Turns a JSON list of colours into a flat palette and paints the round swatches that stand for
 * its entries. The constructor fixes the order of the entries, and lookups and swatches then speak
 * of colours by index. For drawing, layersFor looks up fill and stroke with indexOfColor and
 * decides what is visible, and drawOval paints those layers from back to front. The icon functions
 * end in drawOval too, so an icon and a direct painting look alike.
 */
#include "inspector/RZColorPicker.h"

#include "inspector/RZColorPickerExtensions.h"
#include "widgets/RZVectorIcon.h"
#include "platform/Bundle.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

const QString RZColorPicker::CustomColor = QStringLiteral("CustomColor");

namespace {

QVariantList paletteFile()
{
    QFile file(platform::Bundle::mainBundle().pathForResource(QStringLiteral("RZColorPicker"), QStringLiteral("json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The read stops at 1 MiB. JSON cut off there no longer parses and, like a top-level value
    // that is not an array, ends as an empty list.
    const QJsonDocument json = QJsonDocument::fromJson(file.read(1 << 20));
    return json.isArray() ? json.array().toVariantList() : QVariantList();
}

// Red, green and blue of a grey or RGB colour; false for other models.
bool comparable(const QColor &color, double rgb[3])
{
    if (!rzcolorpicker::canProvideRGBColor(color))
        return false;
    const QColor c = color.toRgb();
    rgb[0] = c.redF();
    rgb[1] = c.greenF();
    rgb[2] = c.blueF();
    return true;
}

} // namespace

RZColorPicker &RZColorPicker::sharedColorPicker()
{
    // Built on the first call and kept until the program ends, so a resource changed later is not
    // read again.
    static RZColorPicker shared(paletteFile());
    return shared;
}

RZColorPicker::RZColorPicker(const QVariantList &entries)
{
    // Up to position 29 a valid colour counts at multiples of 5 and is skipped elsewhere. With
    // thirty valid entries, positions 0, 5, ..., 25 give 6 x 5 = 30 colours, so position 30 lands
    // on index 30 again. An entry that does not read as a colour adds a no-colour slot at any
    // position.
    for (qsizetype p = 0; p < entries.size(); ++p) {
        const QColor c = rzcolorpicker::colorFromPropertyRepresentation(entries.at(p));
        if (!c.isValid()) {
            if (m_noColorIndex == NotFound)
                m_noColorIndex = m_colors.size();
            m_colors.append(QVariant());
        } else if (p > 29) {
            m_colors.append(c);
        } else if (p % 5 == 0) {
            using namespace rzcolorpicker;
            // Hue moves first, then saturation and brightness, both clamped. A white base has no
            // saturation, so its column gets brightness 0.9, 1, 1, 1, 1, and a search of that
            // column finds white in second place, not at the base in third.
            const auto shade = [&](double h, double s, double b) {
                return colorAdjustedBySaturationBrightness(colorAdjustedByHue(c, h), s, b);
            };
            m_colors << shade(0.04, -0.05, -0.1) << shade(0.02, -0.05, 0) << c << shade(-0.04, -0.2, 0.05)
                     << shade(-0.1, -0.5, 0.1);
        }
    }
    // Counted before CustomColor is added, so that entry is not taken for a swatch. With the
    // no-colour entry at index 36 the count is 37, and colours behind it are drawn from the
    // caller's value.
    m_swatchCount = m_noColorIndex == NotFound ? m_colors.size() : m_noColorIndex + 1;
    m_colors.append(CustomColor);
}

QVariant RZColorPicker::colorAtIndex(qsizetype index) const
{
    return index >= 0 && index < m_colors.size() ? m_colors.at(index) : QVariant();
}

bool RZColorPicker::isColorAtIndex(qsizetype index) const
{
    return colorAtIndex(index).typeId() == QMetaType::QColor;
}

qsizetype RZColorPicker::indexOfColor(const QColor &color) const
{
    if (!color.isValid())
        return m_noColorIndex;
    double want[3];
    if (!comparable(color, want))
        return NotFound;
    for (qsizetype i = 0; i < m_colors.size(); ++i) {
        double have[3];
        if (!isColorAtIndex(i) || !comparable(m_colors.at(i).value<QColor>(), have))
            continue;
        // One 8-bit step, 1/255 or about 0.0039, still matches; two steps, about 0.0078, do not.
        if (std::abs(have[0] - want[0]) < 0.005 && std::abs(have[1] - want[1]) < 0.005
            && std::abs(have[2] - want[2]) < 0.005)
            return i;
    }
    return NotFound;
}

RZColorPicker::Layers RZColorPicker::layersFor(const QColor &fill, const QColor &stroke) const
{
    Layers layers;
    qsizetype f = indexOfColor(fill);
    if (f >= m_swatchCount)
        f = NotFound;
    // An invalid fill comes back as the no-colour index. In a palette without that entry both are
    // NotFound, and the last branch leaves noColor false.
    if (f != NotFound && f == m_noColorIndex) {
        layers.noColor = true;
    } else if (f != NotFound && fill.alphaF() >= 1) {
        // The lookup ignores alpha, so the stored colour serves opaque fills alone. A matching
        // fill at alpha 0.5 goes to the next branch and keeps its own alpha.
        layers.fill = true;
        layers.storedFill = f;
    } else if (fill.isValid() && fill.alphaF() > 0) {
        layers.fill = true;
    } else {
        layers.noColor = m_noColorIndex != NotFound;
    }
    qsizetype s = indexOfColor(stroke);
    // A translucent stroke gives up its match for the same reason. Below, a visible stroke also
    // clears the noColor set by the fill, so a ring without a fill is not covered by the no-colour
    // image.
    if (s != m_noColorIndex && stroke.alphaF() < 1)
        s = NotFound;
    if (s == NotFound || s >= m_swatchCount) {
        if (stroke.isValid() && stroke.alphaF() > 0) {
            layers.stroke = true;
            layers.noColor = false;
        }
    } else if (s != m_noColorIndex) {
        layers.stroke = true;
        layers.storedStroke = s;
        layers.noColor = false;
    }
    return layers;
}

void RZColorPicker::drawOval(QPainter &painter, const QColor &fill, const QColor &stroke, int opacity,
                             bool selected) const
{
    const Layers layers = layersFor(fill, stroke);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn before the opacity is set, so the selection ring stays strong around a faint swatch.
    if (selected)
        drawSelectionRing(painter);
    painter.setOpacity(qBound(0, opacity, 100) / 100.0);
    // A stored swatch shows the palette colour itself, at full alpha.
    const QColor fillShown = layers.storedFill != NotFound ? m_colors.at(layers.storedFill).value<QColor>() : fill;
    const QColor strokeShown =
        layers.storedStroke != NotFound ? m_colors.at(layers.storedStroke).value<QColor>() : stroke;
    if (layers.fill) {
        // Beside a stroke the disc shares the ring's outline, 14 wide plus a pen of 3, so 17
        // across; alone it is 18. A valid stroke with alpha 0 still picks the smaller disc.
        if (layers.stroke || stroke.isValid()) {
            painter.setPen(QPen(fillShown, 3));
            painter.setBrush(fillShown);
            painter.drawEllipse(QRectF(5, 5, 14, 14));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fillShown);
            painter.drawEllipse(QRectF(3, 3, 18, 18));
        }
    }
    if (layers.stroke) {
        painter.setPen(QPen(strokeShown, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(5, 5, 14, 14));
    }
    // drawNoColor inherits the painter's opacity, so it must be back at 1 first.
    painter.setOpacity(1.0);
    if (layers.noColor)
        drawNoColor(painter);
    painter.restore();
}

void RZColorPicker::drawNoColor(QPainter &painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(5.5, 5.5, 13, 13));
    painter.setPen(QPen(QColor(220, 30, 30), 2));
    painter.drawLine(QPointF(7.5, 16.5), QPointF(16.5, 7.5));
    painter.restore();
}

void RZColorPicker::drawSelectionRing(QPainter &painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 110, 220), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1, 1, 22, 22));
    painter.restore();
}

// The painting function holds a copy, so the icon can outlive this palette; QList shares its data,
// which keeps the copy cheap.
QIcon RZColorPicker::ovalWithFillColor(const QColor &fill, const QColor &stroke, int opacity, bool selected) const
{
    // The swatch is drawn when first shown: with the palette as it is now.
    return RZVectorIcon(QSize(SwatchSize, SwatchSize), [palette = *this, fill, stroke, opacity, selected](QPainter &p) {
        palette.drawOval(p, fill, stroke, opacity, selected);
    });
}

QIcon RZColorPicker::filledOvalAtIndex(qsizetype index, bool selected) const
{
    if (index == m_noColorIndex && index != NotFound)
        return ovalWithFillColor({}, {}, 100, selected);
    return ovalWithFillColor(colorAtIndex(index).value<QColor>(), {}, 100, selected);
}

QIcon RZColorPicker::strokedOvalAtIndex(qsizetype index, bool selected) const
{
    if (index == m_noColorIndex && index != NotFound)
        return ovalWithFillColor({}, {}, 100, selected);
    return ovalWithFillColor({}, colorAtIndex(index).value<QColor>(), 100, selected);
}
