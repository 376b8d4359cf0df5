#include "geometry/svg/RZXMLData.h"
#include "geometry/svg/RZXMLParser.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

TEST(RZXMLParser, BuildsTheElementTreeWithNamespacedNames)
{
    const auto parser = RZXMLParser::parse(
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:x='urn:x'><g id='a' x:k='v'><path d='M0 0'/></g>"
        "<x:note/></svg>");
    ASSERT_TRUE(parser);
    const RZXMLData *root = parser->root();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->nodeString(), "http://www.w3.org/2000/svg|svg");
    ASSERT_EQ(root->childCount(), 2);
    const RZXMLData *g = root->childAtIndex(0);
    EXPECT_EQ(g->parentData(), root);
    EXPECT_EQ(g->objectForKey("id"), "a");
    EXPECT_EQ(g->objectForKey("urn:x|k"), "v");
    EXPECT_EQ(g->childAtIndex(0)->nodeString(), "http://www.w3.org/2000/svg|path");
    EXPECT_EQ(g->childAtIndex(0)->objectForKey("d"), "M0 0");
    EXPECT_EQ(root->childAtIndex(1)->nodeString(), "urn:x|note");
    EXPECT_EQ(root->childAtIndex(2), nullptr);

    const auto plain = RZXMLParser::parse("<svg><g id='a'/></svg>");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->root()->nodeString(), "svg");
    EXPECT_EQ(plain->root()->childAtIndex(0)->nodeString(), "g");
}

// An element keeps the last run of its own content that is not white space
// only; the run goes to the element it stands in, not to a child.
TEST(RZXMLParser, ElementKeepsItsLastTextRun)
{
    struct Case {
        const char *xml;
        const char *rootText;
        const char *childText;
    } cases[] = {
        {"<a>first<b>inner</b>second</a>", "second", "inner"},
        {"<a>first<b>inner</b>  \n\t</a>", "first", "inner"},
        {"<a>one<!-- note -->two<b/></a>", "onetwo", ""},
        {"<a><b/>caf&#233; &amp; tea</a>", "caf\xc3\xa9 & tea", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        const auto parser = RZXMLParser::parse(c.xml);
        ASSERT_TRUE(parser);
        EXPECT_EQ(parser->root()->textDataString(), QString::fromUtf8(c.rootText));
        EXPECT_EQ(parser->root()->childAtIndex(0)->textDataString(), QString::fromUtf8(c.childText));
    }
}

TEST(RZXMLData, TextThatIsNotUtf8ReadsAsLatin1)
{
    RZXMLData data;
    data.setTextData("caf\xe9");
    EXPECT_EQ(data.textDataString(), QString::fromUtf8("caf\xc3\xa9"));
}

QByteArray nested(int depth)
{
    return QByteArray("<g>").repeated(depth) + QByteArray("</g>").repeated(depth);
}

// Untrusted documents: no entity is ever declared or loaded, and size and
// nesting are bounded. Each refused document is longer than one read pass,
// so the reading must also stop once the parse has been ended.
TEST(RZXMLParser, RefusesEntitiesAndDocumentsBeyondItsLimits)
{
    const QByteArray padding = "<!--" + QByteArray(20000, '.') + "-->";
    struct Case {
        const char *name;
        QByteArray xml;
        bool reads;
    } cases[] = {
        {"a named document type is not loaded",
         "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'>"
         "<svg/>" + padding,
         true},
        {"internal entity", "<!DOCTYPE a [<!ENTITY x 'xxxxxxxx'>]><a>&x;</a>" + padding, false},
        {"expansion bomb",
         "<!DOCTYPE a [<!ENTITY a 'aaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;'>]>"
         "<a>&c;</a>" + padding,
         false},
        {"external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><a>&x;</a>" + padding, false},
        {"parameter entity", "<!DOCTYPE a [<!ENTITY % p SYSTEM 'file:///etc/passwd'> %p;]><a/>" + padding, false},
        {"nesting at the limit", nested(XMLParser::maxDepth) + padding, true},
        {"nesting beyond the limit", nested(XMLParser::maxDepth + 1) + padding, false},
        {"size beyond the limit", "<a>" + QByteArray(XMLParser::maxInputBytes, ' ') + "</a>", false},
        {"malformed", "<a><b></a>" + padding, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parser = RZXMLParser::parse(c.xml);
        EXPECT_EQ(bool(parser), c.reads);
        if (parser) {
            EXPECT_TRUE(parser->root());
        }
    }
}

// Counts what the reader hands to expat.
class CountingParser : public RZXMLParser {
public:
    qint64 fed = 0;
    int dataRead(char *buffer, int size) override
    {
        const int count = RZXMLParser::dataRead(buffer, size);
        fed += count;
        return count;
    }
};

// expat reads an unfinished piece of markup again with every buffer: a
// piece longer than the bound is refused once the reader has fed that much,
// not after the whole input. Text is reported as it comes and has no bound
// of its own.
TEST(RZXMLParser, RefusesOverlongMarkupOnceItPassesTheBound)
{
    const qsizetype whole = XMLParser::maxInputBytes - 64;
    const qsizetype bound = XMLParser::maxTokenBytes;
    struct Case {
        const char *name;
        QByteArray xml;
        bool reads;
    } cases[] = {
        {"a comment of the whole input", "<svg><!--" + QByteArray(whole, '.') + "--></svg>", false},
        // Checked after each buffer of 8192 bytes.
        {"an attribute two buffers beyond the bound", "<svg><path d='" + QByteArray(bound + 16384, '0') + "'/></svg>",
         false},
        {"a comment within the bound", "<svg><!--" + QByteArray(bound - 64, '.') + "--></svg>", true},
        {"text four times the bound", "<svg>" + QByteArray(4 * bound, 'x') + "</svg>", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CountingParser parser;
        parser.setData(c.xml);
        parser.start();
        EXPECT_EQ(!parser.hasError(), c.reads);
        if (!c.reads) {
            EXPECT_LE(parser.fed, bound + 2 * 8192);
        }
    }
}

} // namespace
