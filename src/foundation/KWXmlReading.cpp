/*
 * Wraps a QXmlStreamReader so that each token passes through one gate, readNext(), which keeps the
 * depth count and turns a refused token into a reader error. The other reading methods are loops
 * over that gate, so none of them can get past the limits. An error, whether raised here or by the
 * parser, ends every loop, and callers tell it from a normal end with hasError().
 */
#include "foundation/KWXmlReading.h"

KWXmlReading::KWXmlReading(const QByteArray &data, Limits limits)
    : m_reader(data)
    , m_limits(limits)
{
    refuseOversized(data.size());
}

KWXmlReading::KWXmlReading(const QByteArray &data)
    : KWXmlReading(data, Limits{})
{
}

KWXmlReading::KWXmlReading(const QString &text, Limits limits)
    : m_reader(text)
    , m_limits(limits)
{
    refuseOversized(text.size());
}

void KWXmlReading::refuseOversized(qsizetype size)
{
    if (size > m_limits.maximumSize)
        m_reader.raiseError(QStringLiteral("The document is too large to read."));
}

QXmlStreamReader::TokenType KWXmlReading::readNext()
{
    const QXmlStreamReader::TokenType token = m_reader.readNext();
    switch (token) {
    case QXmlStreamReader::DTD:
        m_reader.raiseError(QStringLiteral("The document declares a document type, which is not read."));
        break;
    case QXmlStreamReader::EntityReference:
        m_reader.raiseError(
            QStringLiteral("The document refers to the entity \"%1\", which is not read.").arg(m_reader.name()));
        break;
    case QXmlStreamReader::StartElement:
        // With the default limit of 256, the 256th open element is still accepted and the 257th
        // ends the read.
        if (++m_depth > m_limits.maximumDepth)
            m_reader.raiseError(QStringLiteral("Elements nest deeper than %1.").arg(m_limits.maximumDepth));
        break;
    case QXmlStreamReader::EndElement:
        --m_depth;
        break;
    default:
        break;
    }
    // An error raised in the switch came after the token was fetched, so it is checked here;
    // otherwise the caller would still be handed the refused token.
    return m_reader.hasError() ? QXmlStreamReader::Invalid : token;
}

bool KWXmlReading::readNextStartElement()
{
    // False means the parent's end, the document's end or an error. Each child must be read to its
    // own end before the next call, or the loop goes down into that child.
    while (readNext() != QXmlStreamReader::Invalid) {
        if (m_reader.isEndElement() || m_reader.isEndDocument())
            return false;
        if (m_reader.isStartElement())
            return true;
    }
    return false;
}

QString KWXmlReading::readElementText()
{
    QString text;
    while (readNext() != QXmlStreamReader::Invalid) {
        if (m_reader.isEndElement())
            return text;
        if (m_reader.isCharacters())
            text += m_reader.text();
        else if (m_reader.isStartElement())
            m_reader.raiseError(QStringLiteral("Expected character data."));
    }
    return text;
}

void KWXmlReading::skipCurrentElement()
{
    // The reader must stand on a start element, counted as the first open one: from <a> in
    // <a><b/></a> the count runs 1, 2, 1, 0.
    for (int open = 1; open > 0 && readNext() != QXmlStreamReader::Invalid;) {
        if (m_reader.isStartElement())
            ++open;
        else if (m_reader.isEndElement())
            --open;
    }
}
