#pragma once

#include <QByteArray>

#include <cstdint>

// A byte array used as an array of 32-bit signed integers in machine order.
// Indices count integers, not bytes. Every operation checks its index: out of
// range it changes nothing and reports it, so a bad index is never a crash.
namespace rzdata {

// Number of whole integers held.
qsizetype intCount(const QByteArray &data);
// The integer at `index`; 0 (and *ok false) when out of range.
std::int32_t intAtIndex(const QByteArray &data, qsizetype index, bool *ok = nullptr);
// Each returns false, leaving `data` alone, when `index` is out of range.
bool replaceIntAtIndex(QByteArray &data, qsizetype index, std::int32_t value);
bool removeIntAtIndex(QByteArray &data, qsizetype index);
// `index` may be intCount(data), which appends.
bool insertInt(QByteArray &data, std::int32_t value, qsizetype index);

} // namespace rzdata
