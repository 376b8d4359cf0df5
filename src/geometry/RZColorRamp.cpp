/*
 * Keeps gradient stops in a fixed array whose first m_nColors entries are in use, and converts
 * them to and from text, a keyed map and a data stream. The readers go through append, which keeps
 * the order they find, while addColor inserts by position. colorAtValue scans from the front and
 * relies on ascending positions, which append does not enforce.
 */
#include "geometry/RZColorRamp.h"

#include "foundation/KWLogging.h"
#include "foundation/RZStringNumbers.h"

#include <QColor>
#include <QDataStream>
#include <QStringList>

#include <algorithm>

RZColorRamp::RZColorRamp(const QString &text)
{
    const QStringList parts = text.split(u',');
    // With 12 parts, i = 0 and i = 5 pass and i = 10 fails because 15 > 12, so two stops are made.
    for (int i = 0; i + 5 <= parts.size() && m_nColors < kMaxColors; i += 5) {
        Stop stop;
        stop.index = rzstring::floatValue(parts.at(i));
        for (int c = 0; c < 4; ++c)
            stop.rgba[c] = rzstring::floatValue(parts.at(i + 1 + c));
        append(stop);
    }
}

void RZColorRamp::append(const Stop &stop)
{
    // A full ramp drops the stop silently, which lets the stream reader keep consuming data after
    // the 16th.
    if (m_nColors < kMaxColors)
        m_colors[m_nColors++] = stop;
}

QVariantMap RZColorRamp::encodeWithCoder() const
{
    QVariantMap archive;
    archive.insert(QStringLiteral("RZnColors"), m_nColors);
    static const char components[] = "rgba";
    for (int i = 0; i < m_nColors; ++i) {
        archive.insert(QStringLiteral("%1-i").arg(i), m_colors[i].index);
        for (int c = 0; c < 4; ++c)
            archive.insert(QStringLiteral("%1-%2").arg(i).arg(QLatin1Char(components[c])), m_colors[i].rgba[c]);
    }
    return archive;
}

RZColorRamp RZColorRamp::initWithCoder(const QVariantMap &archive)
{
    RZColorRamp ramp;
    // A missing count reads as 0 and gives an empty ramp; the clamp bounds the loop whatever the
    // archive holds.
    const int count = std::clamp(archive.value(QStringLiteral("RZnColors")).toInt(), 0, kMaxColors);
    static const char components[] = "rgba";
    for (int i = 0; i < count; ++i) {
        Stop stop;
        stop.index = archive.value(QStringLiteral("%1-i").arg(i)).toFloat();
        for (int c = 0; c < 4; ++c)
            stop.rgba[c] = archive.value(QStringLiteral("%1-%2").arg(i).arg(QLatin1Char(components[c]))).toFloat();
        ramp.append(stop);
    }
    return ramp;
}

void RZColorRamp::encodeWithCoder(QDataStream &stream) const
{
    // The floats that follow are written at the stream's floating-point precision, so the reading
    // stream must be set up like the writing one.
    stream << qint32(m_nColors);
    for (int i = 0; i < m_nColors; ++i) {
        stream << m_colors[i].index;
        for (float component : m_colors[i].rgba)
            stream << component;
    }
}

RZColorRamp RZColorRamp::initWithCoder(QDataStream &stream)
{
    RZColorRamp ramp;
    qint32 count = 0;
    stream >> count;
    // Stops past the 16th are read and dropped so that what follows in the
    // stream stays in place; a wrong count ends with the stream's data.
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        Stop stop;
        stream >> stop.index;
        for (float &component : stop.rgba)
            stream >> component;
        // A stop cut short by the end of the data is discarded rather than kept half filled.
        if (stream.status() == QDataStream::Ok)
            ramp.append(stop);
    }
    return ramp;
}

bool RZColorRamp::hasTransparency() const
{
    for (int i = 0; i < m_nColors; ++i) {
        if (m_colors[i].rgba[3] < 1)
            return true;
    }
    return false;
}

float RZColorRamp::valueAtIndex(int index, float rgba[4]) const
{
    const Stop stop = index >= 0 && index < m_nColors ? m_colors[index] : Stop();
    std::copy(stop.rgba, stop.rgba + 4, rgba);
    return stop.index;
}

RZColorRamp &RZColorRamp::addColor(const QColor &color, float value)
{
    if (m_nColors >= kMaxColors) {
        KWLog(QStringLiteral("ignoring ramp color, as max ramp exceeded"));
        return *this;
    }
    int at = 0;
    // Equal positions are passed over, so with stops at 0, 0.5 and 1 a new one at 0.5 lands at
    // index 2.
    while (at < m_nColors && !(m_colors[at].index > value))
        ++at;
    // Shifting from the back moves each stop before its slot is overwritten; the check for a full
    // ramp guarantees the extra slot.
    for (int i = m_nColors; i > at; --i)
        m_colors[i] = m_colors[i - 1];
    Stop stop;
    stop.index = value;
    color.toRgb().getRgbF(&stop.rgba[0], &stop.rgba[1], &stop.rgba[2], &stop.rgba[3]);
    m_colors[at] = stop;
    ++m_nColors;
    return *this;
}

bool RZColorRamp::isEqualTo(const RZColorRamp &other) const
{
    if (m_nColors != other.m_nColors)
        return false;
    for (int i = 0; i < m_nColors; ++i) {
        const Stop &a = m_colors[i], &b = other.m_colors[i];
        // Components are compared exactly, so a ramp and its copy read back from rounded text can
        // differ.
        if (a.index != b.index || !std::equal(a.rgba, a.rgba + 4, b.rgba))
            return false;
    }
    return true;
}

std::array<double, 4> RZColorRamp::colorAtValue(double value) const
{
    auto components = [](const Stop &stop) {
        return std::array<double, 4>{stop.rgba[0], stop.rgba[1], stop.rgba[2], stop.rgba[3]};
    };
    if (m_nColors < 2)
        return m_nColors == 1 ? components(m_colors[0]) : std::array<double, 4>{0, 0, 0, 0};
    int i = 0;
    // Finds the first stop at or after the value. The negated test sends NaN to the end, where it
    // gets the last stop's colour.
    while (i < m_nColors && !(value <= m_colors[i].index))
        ++i;
    if (i == 0)
        return components(m_colors[0]);
    if (i == m_nColors)
        return components(m_colors[m_nColors - 1]);
    const Stop &lo = m_colors[i - 1], &hi = m_colors[i];
    // The scan leaves lo.index < value <= hi.index, so two stops at one position cannot make the
    // divisor zero. With stops at 0.2 and 0.6, the value 0.3 gives t = 0.25.
    const float t = (float(value) - lo.index) / (hi.index - lo.index);
    std::array<double, 4> out{};
    for (int c = 0; c < 4; ++c)
        out[c] = lo.rgba[c] + t * (hi.rgba[c] - lo.rgba[c]);
    return out;
}

QString RZColorRamp::asString() const
{
    QStringList stops;
    for (int i = 0; i < m_nColors; ++i) {
        const Stop &s = m_colors[i];
        stops.append(QString::asprintf("%.3f,%.3f,%.3f,%.3f,%.3f", s.index, s.rgba[0], s.rgba[1], s.rgba[2],
                                       s.rgba[3]));
    }
    return stops.join(u',');
}
