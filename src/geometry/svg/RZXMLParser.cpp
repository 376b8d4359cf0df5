/*
 * Builds a tree of elements from the events of the reader it extends, which pulls the document
 * through dataRead(). m_current is the element now open: a start tag hangs a new node below it and
 * steps in, an end tag steps back to the parent. Any reported error makes parse() give up the
 * whole tree.
 */
#include "geometry/svg/RZXMLParser.h"

#include "foundation/KWLogging.h"
#include "geometry/svg/RZXMLData.h"

#include <algorithm>
#include <cstring>

namespace {

bool isWhiteSpaceOnly(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

} // namespace

std::unique_ptr<RZXMLParser> RZXMLParser::parse(const QByteArray &bytes)
{
    auto parser = std::make_unique<RZXMLParser>();
    parser->setData(bytes);
    parser->start();
    if (parser->hasError())
        return nullptr;
    return parser;
}

RZXMLParser::RZXMLParser()
    : XMLParser(QString(), '|', 8192, StartElement | EndElement | Characters)
{
}

RZXMLParser::~RZXMLParser() = default;

void RZXMLParser::setData(const QByteArray &bytes)
{
    m_input = bytes;
    m_readIndex = 0;
    m_root.reset();
    m_current = nullptr;
    m_error = false;
}

void RZXMLParser::startElement(const char *name, const char **attributes)
{
    auto node = std::make_unique<RZXMLData>();
    node->setNodeString(QString::fromUtf8(name), m_current);
    // expat passes names and values in turn, ended by a null name.
    for (const char **attribute = attributes; attribute && attribute[0] && attribute[1]; attribute += 2)
        node->setObject(QString::fromUtf8(attribute[1]), QString::fromUtf8(attribute[0]));
    // Taken before the moves below leave node empty.
    RZXMLData *added = node.get();
    if (!m_root)
        m_root = std::move(node);
    else if (m_current)
        m_current->addChild(std::move(node));
    else
        return; // a second top element cannot come from expat
    m_current = added;
    ++m_depth;
}

void RZXMLParser::endElement(const char *)
{
    // The root has no parent, so m_current is null again after its end tag.
    if (m_current)
        m_current = m_current->parentData();
    --m_depth;
}

void RZXMLParser::data(const QByteArray &bytes)
{
    // Tags with no text before them bring empty bytes here; these count as white space, so text
    // kept earlier is not wiped.
    if (m_current && !isWhiteSpaceOnly(bytes))
        m_current->setTextData(bytes);
}

int RZXMLParser::dataRead(char *buffer, int size)
{
    const qsizetype count = std::min<qsizetype>(size, m_input.size() - m_readIndex);
    if (count <= 0)
        return 0;
    std::memcpy(buffer, m_input.constData() + m_readIndex, size_t(count));
    m_readIndex += count;
    return int(count);
}

void RZXMLParser::errorHandlerDescription(int code, const QString &description)
{
    KWLog(QStringLiteral("XML Parse Error %1 %2").arg(code).arg(description));
    m_error = true;
}
