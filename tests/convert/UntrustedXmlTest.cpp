/*
 * Sends three troublesome XML documents through six different readers and expects each reader to
 * refuse each of them. A table pairs every reader with the opening and closing markup it accepts
 * and a small function that turns its own way of failing into an empty optional. The test first
 * wraps the plain word "text" in that markup and requires it to be read, so a later refusal comes
 * from the prolog or body put in its place and not from the markup.
 */
#include "convert/DCSXmlElement.h"
#include "foundation/RZPropertyList.h"
#include "geometry/svg/RZXMLData.h"
#include "geometry/svg/RZXMLParser.h"
#include "kwpdf/KWPDFXmp.h"
#include "ocr/OCRResultReader.h"
#include "view/RZPDFDocDisplayOpening.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <optional>

using ledrin::OCRFormItem;
using ledrin::OCRResultReader;

namespace {

// Written to the file that the external entity names, so a reader that followed the entity would
// have something to bring back.
const QByteArray Secret = "contents-of-a-local-file";

// Each reader of outside XML, with the root it expects: what it read, or
// nothing when it refused the document.
struct Reader {
    const char *name;
    QByteArray open;
    QByteArray close;
    std::function<std::optional<QString>(const QByteArray &)> read;
};

// Joins an element's own text with that of its children, depth first. It always returns a value,
// so the inner call can be dereferenced unchecked. The recursion goes as deep as the tree, which
// only a document that parsed can reach.
std::optional<QString> elementText(const DCSXmlElement &element)
{
    QString text = element.text;
    for (const DCSXmlElement &child : element.children)
        text += *elementText(child);
    return text;
}

const std::vector<Reader> &readers()
{
    // Built on the first call and kept, so the reference handed out stays valid.
    static const std::vector<Reader> list = {
        {"property list", "<plist><string>", "</string></plist>",
         [](const QByteArray &xml) -> std::optional<QString> {
             const QVariant value = RZPropertyList::read(xml);
             return value.isValid() ? std::optional(value.toString()) : std::nullopt;
         }},
        {"recognition result", "<page><zones><zone><formZone><checkBox l='0' t='0' r='200' b='200'>",
         "</checkBox></formZone></zone></zones></page>",
         [](const QByteArray &xml) -> std::optional<QString> {
             const QList<OCRFormItem> items = OCRResultReader::collectFormFieldsFromData(xml, 792);
             // Any form item counts as read; the wrapped markup holds one check box.
             return items.isEmpty() ? std::nullopt : std::optional(QString::number(items.size()));
         }},
        {"service reply", "<reply>", "</reply>",
         [](const QByteArray &xml) -> std::optional<QString> {
             const std::optional<DCSXmlElement> root = DCSXmlElement::parse(xml, nullptr);
             return root ? elementText(*root) : std::nullopt;
         }},
        {"archive metadata", "<x xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'>", "</x>",
         [](const QByteArray &xml) -> std::optional<QString> {
             // An optional holding an empty string still has a value: this reader answers only yes
             // or no, and yes is what counts as read.
             return RZPDFDocDisplayOpening::xmpDeclaresPDFArchive(xml) ? std::optional(QString()) : std::nullopt;
         }},
        {"metadata packet", "<x>", "</x>",
         [](const QByteArray &xml) -> std::optional<QString> {
             // Upper case makes the reading visible: "text" comes back as "TEXT". A packet
             // returned byte for byte counts as refused, so the sample must hold lower-case
             // letters.
             const QByteArray out = KWPDFXmp::packetWithTexts(xml, [](const QString &text) { return text.toUpper(); });
             return out == xml ? std::nullopt : std::optional(QString::fromUtf8(out));
         }},
        {"drawing", "<svg>", "</svg>",
         [](const QByteArray &xml) -> std::optional<QString> {
             const std::unique_ptr<RZXMLParser> parser = RZXMLParser::parse(xml);
             return parser && parser->root() ? std::optional(parser->root()->textDataString()) : std::nullopt;
         }},
    };
    return list;
}

// Entities that multiply, an entity that names a local file and nesting far
// beyond any real document: every reader refuses each of them, so nothing
// is expanded, fetched or followed.
TEST(UntrustedXml, EveryReaderRefusesEntitiesAndDeepNesting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile local(dir.filePath(QStringLiteral("local.txt")));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write(Secret);
    local.close();

    // a0 is "lol" and each of a1 to a9 is ten references to the one before, so expanding a9 would
    // give a thousand million copies, about three gigabytes of text from a short document.
    QByteArray laughs = "<!DOCTYPE d [<!ENTITY a0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY a%1 \"%2\">")
                      .arg(i)
                      .arg(QStringLiteral("&a%1;").arg(i - 1).repeated(10))
                      .toUtf8();
    laughs += "]>";
    const QByteArray external =
        "<!DOCTYPE d [<!ENTITY x SYSTEM \"" + QUrl::fromLocalFile(local.fileName()).toEncoded() + "\">]>";
    // One hundred thousand open elements at once, enough to exhaust the stack of a parser that
    // calls itself for each level.
    constexpr int deep = 100000;
    struct Document {
        const char *name;
        QByteArray prolog;
        QByteArray body;
    } documents[] = {
        {"multiplying entities", laughs, "&a9;"},
        {"external entity", external, "&x;"},
        {"deep nesting", "", QByteArray("<g>").repeated(deep) + QByteArray("</g>").repeated(deep)},
    };
    for (const Reader &reader : readers()) {
        // The reader reads its own kind of document.
        EXPECT_TRUE(reader.read(reader.open + "text" + reader.close).has_value()) << reader.name;
        for (const Document &document : documents) {
            SCOPED_TRACE(std::string(reader.name) + ": " + document.name);
            // The prolog goes before the reader's markup because XML allows a document type only
            // ahead of the root element.
            const std::optional<QString> read = reader.read(document.prolog + reader.open + document.body + reader.close);
            // The message is built only when the check fails, and then there is a value to
            // dereference. It is cut to 200 characters in case an entity was expanded.
            EXPECT_FALSE(read.has_value()) << read->left(200).toStdString();
        }
    }
}

} // namespace
