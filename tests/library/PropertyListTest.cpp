/*
 * Checks RZPropertyList from both sides: what write() puts out, read() must give back with its
 * values intact, and input that is not exactly one well-formed value must give an invalid
 * QVariant. No files are involved; everything passes through byte arrays.
 */
#include "foundation/RZPropertyList.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

TEST(RZPropertyList, ValuesComeBackAsTheyWentIn)
{
    // A leap day two seconds before midnight UTC, so a shift of time zone or a miscounted day
    // would show.
    const QDateTime date(QDate(2024, 2, 29), QTime(23, 59, 58), QTimeZone::utc());
    const QVariantList list{
        QVariantMap{{"filename", QStringLiteral("a & <b>.pdf")}, {"creationDate", date}, {"n", qint64(-7)},
                    {"x", 2.5}, {"on", true}, {"off", false}, {"bytes", QByteArray("\0\1\2", 3)}},
        QVariantList{}, QVariantMap{}};
    const QVariant read = RZPropertyList::read(RZPropertyList::write(list));
    ASSERT_EQ(read.typeId(), QMetaType::QVariantList);
    const QVariantMap first = read.toList().at(0).toMap();
    EXPECT_EQ(first.value("filename").toString(), QStringLiteral("a & <b>.pdf"));
    EXPECT_EQ(first.value("creationDate").toDateTime(), date);
    EXPECT_EQ(first.value("n").toLongLong(), -7);
    EXPECT_EQ(first.value("x").toDouble(), 2.5);
    EXPECT_EQ(first.value("on"), QVariant(true));
    EXPECT_EQ(first.value("off"), QVariant(false));
    // The length 3 is needed since the data starts with a NUL byte.
    EXPECT_EQ(first.value("bytes").toByteArray(), QByteArray("\0\1\2", 3));
    EXPECT_EQ(read.toList().size(), 3);
}

TEST(RZPropertyList, AnythingButOneWellFormedValueIsRefused)
{
    for (const QByteArray &bad : {QByteArray(), QByteArray("junk"), QByteArray("<plist><array><string>x</array>"),
                                  QByteArray("<plist><dict><string>no key</string></dict></plist>"),
                                  QByteArray("<plist><integer>12x</integer></plist>"),
                                  QByteArray("<plist><date>yesterday</date></plist>"),
                                  QByteArray("<plist><array/><array/></plist>"),
                                  QByteArray("<other><array/></other>"),
                                  QByteArray("<plist><set/></plist>")})
        EXPECT_FALSE(RZPropertyList::read(bad).isValid()) << bad.constData();
    // The 200 arrays are opened and never closed; the reader has to come back from this nesting
    // with an invalid value.
    QByteArray deep = "<plist>";
    for (int i = 0; i < 200; ++i)
        deep += "<array>";
    EXPECT_FALSE(RZPropertyList::read(deep).isValid());
    // The accepted counterpart of the list above: one array inside the plist passes, where two
    // side by side do not.
    EXPECT_TRUE(RZPropertyList::read("<plist><array/></plist>").isValid());
}

} // namespace
