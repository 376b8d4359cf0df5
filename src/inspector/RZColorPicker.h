#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>

class QPainter;

// The one colour palette every colour button offers: the colours of the
// palette resource, each of its first six (at positions 0, 5, ..., 25)
// widened into a column of five shades, the later ones as they are, then
// the no-colour entry and last "CustomColor" (the system colour dialog).
// It also draws the 24 x 24 swatches colour buttons show: a disc for a
// fill, a ring for a stroke, both, at an opacity, with or without the
// selection ring. Main thread only.
class RZColorPicker {
public:
    static constexpr qsizetype NotFound = -1;
    static constexpr int SwatchSize = 24;
    static const QString CustomColor; // "CustomColor"

    // Made from the resource "RZColorPicker.json" on first use; a missing or
    // unreadable file gives a palette of only "CustomColor".
    static RZColorPicker &sharedColorPicker();
    // A palette of these entries (what the resource holds).
    explicit RZColorPicker(const QVariantList &entries);

    qsizetype countOfColors() const { return m_colors.size(); }
    // A colour, an invalid QVariant for the no-colour entry, or the string
    // "CustomColor".
    QVariant colorAtIndex(qsizetype index) const;
    bool isColorAtIndex(qsizetype index) const;
    // The index of the no-colour entry, or NotFound.
    qsizetype noColorIndex() const { return m_noColorIndex; }
    // The first entry whose red, green and blue each differ by less than
    // 0.005 (alpha ignored; a grey counts as equal components); an invalid
    // colour finds the no-colour entry. Other colour models find nothing.
    qsizetype indexOfColor(const QColor &color) const;

    // The swatch of fill and stroke (invalid: none) at `opacity` percent,
    // drawn at 1x and 2x when first shown.
    QIcon ovalWithFillColor(const QColor &fill, const QColor &stroke, int opacity = 100, bool selected = false) const;
    // The same into a painter, over a 24 x 24 square at the origin.
    void drawOval(QPainter &painter, const QColor &fill, const QColor &stroke, int opacity, bool selected) const;
    // The palette swatch of an entry (disc or ring), plain or selected.
    QIcon filledOvalAtIndex(qsizetype index, bool selected) const;
    QIcon strokedOvalAtIndex(qsizetype index, bool selected) const;

    // Which layers a swatch is made of: the fill disc and the stroke ring
    // (the stored swatch of a palette index, or drawn afresh), and the
    // no-colour image (always drawn at full strength).
    struct Layers {
        bool fill = false;
        qsizetype storedFill = NotFound;
        bool stroke = false;
        qsizetype storedStroke = NotFound;
        bool noColor = false;
    };
    Layers layersFor(const QColor &fill, const QColor &stroke) const;

private:
    static void drawNoColor(QPainter &painter);
    static void drawSelectionRing(QPainter &painter);

    QList<QVariant> m_colors;
    qsizetype m_noColorIndex = NotFound;
    qsizetype m_swatchCount = 0; // colour entries with a stored swatch, and the no-colour one
};
