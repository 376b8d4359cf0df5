#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>

namespace rznumber {

// A byte count in decimal units: 999 is "999 B", 1536 "1.536 KB", 2500000
// "2.5 MB" (at most three decimals), 0 the localised "Zero KB".
QString humanReadableBase10(std::uint64_t bytes);

// For views bound to a size value: a number becomes its humanReadableBase10,
// anything else (an invalid value included) the empty string.
QString humanReadableSizeValueTransformer(const QVariant &value);

// A number as PDF content writes it: fixed point with at most four
// decimals and no trailing zeros ("612", "595.2756", "-0.5").
QByteArray pdfOperand(double value);

} // namespace rznumber
