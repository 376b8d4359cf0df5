#pragma once

#include <QString>
#include <QVariantMap>

#include <array>

class QColor;
class QDataStream;

// The colour stops of a gradient: at most 16, each a position (0..1 along
// the gradient) with red, green, blue and alpha.
class RZColorRamp {
public:
    static constexpr int kMaxColors = 16;

    RZColorRamp() = default;
    // From the ramp text: every five numbers (position, red, green, blue,
    // alpha) separated by "," make one stop, in the order written; stops
    // past the 16th and an incomplete last group are ignored.
    explicit RZColorRamp(const QString &text);

    // Keyed archive: "RZnColors" and, per stop i, "<i>-i", "<i>-r", "<i>-g",
    // "<i>-b", "<i>-a".
    QVariantMap encodeWithCoder() const;
    static RZColorRamp initWithCoder(const QVariantMap &archive);
    // Sequential archive: the count, then five floats per stop.
    void encodeWithCoder(QDataStream &stream) const;
    static RZColorRamp initWithCoder(QDataStream &stream);

    int numberOfColors() const { return m_nColors; }
    bool hasTransparency() const;
    // Position of stop `index` and its components (zeros when out of range).
    float valueAtIndex(int index, float rgba[4]) const;
    // Inserts a stop after every stop at or before `value`; a 17th stop is
    // refused (logged).
    RZColorRamp &addColor(const QColor &color, float value);
    bool isEqualTo(const RZColorRamp &other) const;
    // The colour at a position, interpolated linearly between neighbouring
    // stops and held at the end stops.
    std::array<double, 4> colorAtValue(double value) const;
    // Each stop as "%.3f,%.3f,%.3f,%.3f,%.3f", joined by ","; "" when empty.
    QString asString() const;

private:
    struct Stop {
        float index = 0;
        float rgba[4] = {0, 0, 0, 0};
    };
    void append(const Stop &stop);

    int m_nColors = 0;
    std::array<Stop, kMaxColors> m_colors{};
};
