/*
 * Checks reading, replacing, inserting and removing 32-bit integers by index in a byte array,
 * including indexes outside it and bytes left over at the end.
 */
#include "foundation/RZData.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"

#include <QList>

using namespace rzdata;

namespace {

// Appends by inserting at the current count, the one index past the last value that insertInt
// accepts.
QByteArray ints(const QList<std::int32_t> &values)
{
    QByteArray data;
    for (std::int32_t v : values)
        insertInt(data, v, intCount(data));
    return data;
}

} // namespace

TEST(RZData, ReadsAndEditsIntegers)
{
    QByteArray data = ints({1, -2, 3});
    EXPECT_EQ(data.size(), 12);
    EXPECT_EQ(intAtIndex(data, 1), -2);

    // The steps give {1, -2, 30}, then {10, 1, -2, 30}; 99 goes in at index 4, which is the count
    // by then.
    EXPECT_TRUE(replaceIntAtIndex(data, 2, 30));
    EXPECT_TRUE(insertInt(data, 10, 0));     // front
    EXPECT_TRUE(insertInt(data, 99, 4));     // at the end
    EXPECT_TRUE(removeIntAtIndex(data, 2)); // the -2
    EXPECT_EQ(data, ints({10, 1, 30, 99}));
}

TEST(RZData, OutOfRangeChangesNothing)
{
    const QByteArray original = ints({1, 2, 3});
    // With three values, index 3 can be inserted at but not read. 1LL << 40 cut to 32 bits would
    // be 0, a valid index.
    const struct {
        qsizetype index;
        bool insertable;
    } cases[] = {{-1, false}, {3, true}, {4, false}, {1LL << 40, false}};
    for (const auto &c : cases) {
        QByteArray data = original;
        bool ok = true;
        EXPECT_EQ(intAtIndex(data, c.index, &ok), 0);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(replaceIntAtIndex(data, c.index, 7));
        EXPECT_FALSE(removeIntAtIndex(data, c.index));
        EXPECT_EQ(data, original) << c.index;
        EXPECT_EQ(insertInt(data, 7, c.index), c.insertable) << c.index;
    }

    // Bytes that make no whole integer are no integer.
    QByteArray ragged = ints({5});
    // 4 + 3 bytes make 7, and 7 / 4 leaves one whole integer.
    ragged.append("xyz", 3);
    EXPECT_EQ(intCount(ragged), 1);
    bool ok = true;
    intAtIndex(ragged, 1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(removeIntAtIndex(ragged, 1));

    QByteArray empty;
    EXPECT_FALSE(removeIntAtIndex(empty, 0));
    EXPECT_TRUE(insertInt(empty, 4, 0));
    EXPECT_EQ(intAtIndex(empty, 0), 4);
}
