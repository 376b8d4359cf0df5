#pragma once

#include <QByteArray>
#include <QVariant>

// XML property lists, the stored form of the library and stamp lists.
// Values map as: array <-> QVariantList, dict <-> QVariantMap (string keys),
// string <-> QString, date <-> QDateTime (UTC), integer <-> qint64,
// real <-> double, true/false <-> bool, data <-> QByteArray. Reading is
// strict: anything else, a missing root or trailing junk fails.
namespace RZPropertyList {

// An invalid QVariant when `data` is no XML property list.
QVariant read(const QByteArray &data);
// The XML text of `value`; empty when it holds a type a list cannot store.
QByteArray write(const QVariant &value);

} // namespace RZPropertyList
