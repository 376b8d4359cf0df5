/*
 * Reads and edits 32-bit integers stored back to back in a byte array. Each function checks its
 * index against the count of whole integers and then turns it into a byte offset by multiplying by
 * four.
 */
#include "foundation/RZData.h"

#include <cstring>

namespace rzdata {

namespace {
constexpr qsizetype kIntSize = sizeof(std::int32_t);

bool inRange(const QByteArray &data, qsizetype index)
{
    return index >= 0 && index < intCount(data);
}
} // namespace

qsizetype intCount(const QByteArray &data)
{
    // Division rounds down, so 10 bytes hold two integers and the last two bytes cannot be reached
    // by index.
    return data.size() / kIntSize;
}

std::int32_t intAtIndex(const QByteArray &data, qsizetype index, bool *ok)
{
    const bool valid = inRange(data, index);
    if (ok)
        *ok = valid;
    std::int32_t value = 0;
    // Copied bytewise because the array's data need not be aligned for a 32-bit read.
    if (valid)
        std::memcpy(&value, data.constData() + index * kIntSize, kIntSize);
    return value;
}

bool replaceIntAtIndex(QByteArray &data, qsizetype index, std::int32_t value)
{
    if (!inRange(data, index))
        return false;
    std::memcpy(data.data() + index * kIntSize, &value, kIntSize);
    return true;
}

bool removeIntAtIndex(QByteArray &data, qsizetype index)
{
    if (!inRange(data, index))
        return false;
    data.remove(index * kIntSize, kIntSize);
    return true;
}

bool insertInt(QByteArray &data, std::int32_t value, qsizetype index)
{
    // One past the last index is allowed here, unlike in the other functions.
    if (index < 0 || index > intCount(data))
        return false;
    data.insert(index * kIntSize, reinterpret_cast<const char *>(&value), kIntSize);
    return true;
}

} // namespace rzdata
