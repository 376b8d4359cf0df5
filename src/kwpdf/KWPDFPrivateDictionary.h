#pragma once
// Inside the engine only: the application's private dictionaries as PDF
// values, typed so that every value comes back as it went in.

#include "kwpdf/KWPDFObject.h"

#include <QColor>
#include <QVariantMap>

#include <functional>

namespace kwpdf {
// Stores large data as a stream and answers a reference to it (or an
// invalid value to keep the data inline).
using StreamMaker = std::function<KWPDFObject(const QByteArray &data)>;
// The decoded bytes of stream `number`, or nothing when it is no stream or
// larger than `limit`.
using StreamLoader = std::function<QByteArray(int number, qint64 limit)>;

KWPDFObject encodePrivate(const QVariantMap &map, const StreamMaker &makeStream = {});
// Values of a wrong shape (a NaN, an unknown type, a colour without three
// numbers, nesting too deep, too many items) are left out; *complete tells
// whether anything was.
QVariantMap decodePrivate(const KWPDFObject &dictionary, const StreamLoader &load = {}, bool *complete = nullptr);

// PDF colour arrays: [] none, [g], [r g b], [c m y k].
KWPDFObject colorArray(const QColor &color);
QColor colorFromArray(const KWPDFObject &array);
// A finite number of a numeric value.
bool finiteNumber(const KWPDFObject &value, double *out);
} // namespace kwpdf
