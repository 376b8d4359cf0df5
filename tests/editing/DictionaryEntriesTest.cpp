// What the dictionary programs print, read into entries a person reads:
// sdcv's JSON and dict's text, as the programs of Debian 12 write them.
#include <gtest/gtest.h>

#include "editing/RZDictionaryEntries.h"

namespace {

using Entry = RZDictionaryEntries::Entry;

// The result is tested in two steps because it can be unset (the bytes were no answer) or set with
// an empty list (an answer with no entry). Three objects go in here and two entries come out.
TEST(DictionaryEntries, SdcvJsonGivesOneEntryPerDictionaryAsPlainText)
{
    // In a raw string the backslashes reach the parser as written, so \" and \n are JSON escapes
    // that it must decode: the first name arrives as Tiny "Test" and the first definition starts
    // with a real line break.
    const QByteArray json = R"([{"dict": "Tiny \"Test\"","word":"cat","definition":"\na small feline\nkept as a pet"},)"
                            R"({"dict": "Web","word":"cat","definition":"<b>cat</b><br>a <i>pet</i>"},)"
                            R"({"dict": "Empty","word":"cat","definition":"\n"}])";
    const auto entries = RZDictionaryEntries::fromSdcvJson(json);
    ASSERT_TRUE(entries);
    // The size is asserted before at(1) is read, so a wrong count ends the test here with its
    // message.
    ASSERT_EQ(entries->size(), 2u) << "an empty definition is no entry";
    EXPECT_EQ(entries->at(0).dictionary, QStringLiteral("Tiny \"Test\""));
    EXPECT_EQ(entries->at(0).headword, QStringLiteral("cat"));
    // The line break that opens the definition is trimmed, while the one between its two lines is
    // kept.
    EXPECT_EQ(entries->at(0).text, QStringLiteral("a small feline\nkept as a pet"));
    // A dictionary kept as HTML reads as the text it marks up.
    EXPECT_EQ(entries->at(1).text, QStringLiteral("cat\na pet"));

    // An empty array is a valid answer that found nothing, so the result is set; the plain text
    // below leaves it unset.
    const auto none = RZDictionaryEntries::fromSdcvJson("[]");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // sdcv's plain answer (without -j) or its complaint is not an answer.
    EXPECT_FALSE(RZDictionaryEntries::fromSdcvJson("Nothing similar to cat, sorry :("));
    EXPECT_FALSE(RZDictionaryEntries::fromSdcvJson("-->Tiny\n-->cat\n\na small feline"));

    // Here a plain yes or no is enough: an empty array and a reply that is not JSON both count as
    // no dictionaries.
    EXPECT_TRUE(RZDictionaryEntries::sdcvListsDictionaries(R"([{"name": "Tiny", "wordcount": "2"}])"));
    EXPECT_FALSE(RZDictionaryEntries::sdcvListsDictionaries("[]"));
    EXPECT_FALSE(RZDictionaryEntries::sdcvListsDictionaries("Dictionary's name   Word count\n"));
}

// Each "From" heading starts an entry and gives it its dictionary; the lines up to the next
// heading become its text.
TEST(DictionaryEntries, DictTextLosesItsCountHeadingsBracesAndWrapping)
{
    // dict's answer from WordNet and GCIDE, as dictd serves them.
    const QString text = QStringLiteral(
        "2 definitions found\n"
        "\n"
        "From WordNet (r) 3.0 (2006) [wn]:\n"
        "\n"
        "  hello\n"
        "      n 1: an expression of greeting; \"every morning they exchanged\n"
        "           polite hellos\" [syn: {hello}, {hullo}, {hi}, {howdy}, {how-\n"
        "           do-you-do}]\n"
        "      n 2: a second sense\n"
        "\n"
        "From The Collaborative International Dictionary of English v.0.48 [gcide]:\n"
        "\n"
        "  Hello \\Hel*lo\"\\, interj. & n.\n"
        "     An exclamation used as a greeting, to call attention, as an\n"
        "     exclamation of surprise, or to encourage one.\n"
        "     [1913 Webster +PJC]\n");
    const std::vector<Entry> entries = RZDictionaryEntries::fromDictText(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].dictionary, QStringLiteral("WordNet (r) 3.0 (2006)"));
    // The two columns that indent the headword come off every line, so a sense at column six lands
    // at column four. Joined lines get one space between them ("exchanged polite"), except after a
    // hyphen: "{how-" and "do-you-do}" become "how-do-you-do".
    EXPECT_EQ(entries[0].text, QStringLiteral("hello\n"
                                              "    n 1: an expression of greeting; \"every morning they exchanged "
                                              "polite hellos\" [syn: hello, hullo, hi, howdy, how-do-you-do]\n"
                                              "    n 2: a second sense"));
    // The bracketed short name and its colon are cut from the heading, while the version before
    // them stays.
    EXPECT_EQ(entries[1].dictionary, QStringLiteral("The Collaborative International Dictionary of English v.0.48"));
    // Indentation alone can't decide what is joined: the wrapped lines and the "[1913 Webster
    // +PJC]" line all start at column five, yet the first are joined and the last keeps its own
    // line.
    EXPECT_EQ(entries[1].text, QStringLiteral("Hello \\Hel*lo\"\\, interj. & n.\n"
                                              "   An exclamation used as a greeting, to call attention, as an "
                                              "exclamation of surprise, or to encourage one.\n"
                                              "   [1913 Webster +PJC]"));

    // A sense after one whose last line is long stays a line of its own.
    const std::vector<Entry> senses = RZDictionaryEntries::fromDictText(QStringLiteral(
        "1 definition found\n\nFrom WordNet (r) 3.0 (2006) [wn]:\n\n"
        "  running\n"
        "      adj 1: (of fluids) moving or issuing in a stream; \"as mountain\n"
        "             stream with freely running water\" and a few more words\n"
        "      2: continually repeated over a period of time; \"a running joke\n"
        "         among us\"\n"));
    ASSERT_EQ(senses.size(), 1u);
    // The second sense opens with a bare "2:", with no part of speech before it, and must still be
    // told from wrapped text.
    EXPECT_EQ(senses[0].text, QStringLiteral("running\n"
                                             "    adj 1: (of fluids) moving or issuing in a stream; \"as mountain "
                                             "stream with freely running water\" and a few more words\n"
                                             "    2: continually repeated over a period of time; \"a running joke "
                                             "among us\""));

    // A reply without headings (another dict's) is one
    // entry of its own, with no dictionary named.
    const std::vector<Entry> bare = RZDictionaryEntries::fromDictText(
        QStringLiteral("  cat\n      n 1: feline mammal usually having thick soft fur and no ability\n"
                       "           to roar [syn: {cat}, {true cat}]\n"));
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_TRUE(bare[0].dictionary.isEmpty());
    // Indentation, wrapping and braces are handled as they are under a heading.
    EXPECT_EQ(bare[0].text, QStringLiteral("cat\n    n 1: feline mammal usually having thick soft fur and no ability "
                                           "to roar [syn: cat, true cat]"));

    // Nothing but the count: no entry.
    EXPECT_TRUE(RZDictionaryEntries::fromDictText(QStringLiteral("0 definitions found\n")).empty());
}

TEST(DictionaryEntries, TheWindowsTextIsEscaped)
{
    // Each of the three strings carries characters special to HTML, so one left unescaped would
    // fail a check below.
    const QString html = RZDictionaryEntries::html({{QStringLiteral("<Dict>"), QStringLiteral("a&b"),
                                                     QStringLiteral("<script>x</script> <a href=\"file:/\">y</a>")}});
    EXPECT_FALSE(html.contains(QLatin1String("<script>")));
    EXPECT_FALSE(html.contains(QLatin1String("<a href")));
    // The checks above would also pass if the markup were dropped; these show that it stays, as
    // text to read.
    EXPECT_TRUE(html.contains(QLatin1String("&lt;script&gt;")));
    EXPECT_TRUE(html.contains(QLatin1String("a&amp;b")));
    EXPECT_TRUE(html.contains(QLatin1String("&lt;Dict&gt;")));
}

} // namespace
