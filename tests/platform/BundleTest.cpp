/*
 * Looks up files and version values through the main bundle, checking both what must be found and
 * what must come back empty.
 */
#include "platform/Bundle.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using platform::Bundle;

TEST(Bundle, FindsResourcesBesideTheExecutable)
{
    const Bundle &b = Bundle::mainBundle();
    EXPECT_TRUE(QFileInfo(b.resourcePath()).isDir());
    EXPECT_FALSE(b.pathForResource(QStringLiteral("MANIFEST")).isEmpty());
    EXPECT_FALSE(b.pathForResource(QStringLiteral("Localizable"), QStringLiteral("json"),
                                   QStringLiteral("strings")).isEmpty());
    EXPECT_TRUE(b.pathForResource(QStringLiteral("NoSuchThing"), QStringLiteral("pdf")).isEmpty());
    // A name that climbs out of the resource folder gets an empty path, as a missing file does.
    EXPECT_TRUE(b.pathForResource(QStringLiteral("../CMakeLists"), QStringLiteral("txt")).isEmpty());
}

TEST(Bundle, AnswersVersionKeys)
{
    const Bundle &b = Bundle::mainBundle();
    EXPECT_FALSE(b.objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString().isEmpty());
    // Unknown keys give an invalid QVariant.
    EXPECT_FALSE(b.objectForInfoDictionaryKey(QStringLiteral("Unknown")).isValid());
}
