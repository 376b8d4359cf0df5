/*
 * Checks how interface text is looked up and how the word Ledrin in it turns into the product
 * name. A lookup goes by exact key, a missing key stands for its own text, and the name is put in
 * either way. The first test covers that path on one thread and the second runs it from several at
 * once; the last two call the replacement helpers directly, without the table.
 */
#include "app/KWAppDelegate.h"
#include "foundation/KWAppName.h"
#include "foundation/RZLocalizedString.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"

#include <thread>
#include <vector>

TEST(RZLocalizedString, ReadsTheTableAndNamesTheProduct)
{
    EXPECT_EQ(KWAppNameAppName, QStringLiteral("Ulmex Vela Leaf"));
    const struct {
        const char *key;
        const char *expected;
    } cases[] = {
        {"LedrinPreferences", "Ulmex Vela Leaf Preferences"}, // table entry
        {"Quit", "Quit"},
        {"No such key", "No such key"},                               // missing: the key
        {"Ledrin Help", "Ulmex Vela Leaf Help"},              // missing key still replaced
        {"ledrin preferences", "ledrin preferences"},                 // case-sensitive
    };
    for (const auto &c : cases)
        EXPECT_EQ(RZLocalizedString(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected)) << c.key;
}

TEST(RZLocalizedString, LoadsOnceUnderConcurrentFirstUse)
{
    std::vector<std::thread> threads;
    // Sized before any thread starts, so each thread writes an element of its own and the vector
    // never reallocates under them.
    std::vector<QString> results(8);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = RZLocalizedString(QStringLiteral("LedrinPreferences")); });
    // Join before reading the results; destroying a thread that is still joinable would end the
    // process.
    for (auto &t : threads)
        t.join();
    for (const QString &r : results)
        EXPECT_EQ(r, QStringLiteral("Ulmex Vela Leaf Preferences"));
}

TEST(RZLocalizedString, ReplacementSkippedOnlyForTheBareFamilyWord)
{
    // In the second row the inserted Ledrin Pro itself contains Ledrin, and it must not be
    // replaced again.
    const struct {
        const char *text, *product, *expected;
    } cases[] = {
        {"Ledrin Help", "Ledrin", "Ledrin Help"},            // the product is called exactly Ledrin
        {"Ledrin Help", "Ledrin Pro", "Ledrin Pro Help"},    // starts with it but is longer
        {"About Ledrin", "Leaf", "About Leaf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RZProductNameText(QString::fromUtf8(c.text), QString::fromUtf8(c.product)),
                  QString::fromUtf8(c.expected)) << c.text << " / " << c.product;
}

TEST(KWAppDelegate, PerhapsProStringReplacesEveryOccurrence)
{
    const struct {
        const char *text, *expected;
    } cases[] = {
        {"Ledrin Help", "Ulmex Vela Leaf Help"},
        {"LedrinLedrin", "Ulmex Vela LeafUlmex Vela Leaf"},
        {"ledrin", "ledrin"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KWAppDelegate::perhapsProString(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
}
