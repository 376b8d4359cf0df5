/*
 * Pulls input through dataRead() one buffer at a time, lets expat parse it and forwards expat's
 * callbacks to virtual methods of the object given as user data. Pieces of text gather in
 * m_characters and go out through data() when the next forwarded tag comes. The depth limit is
 * checked inside a callback, which can only ask expat to stop; the limits on input size and
 * unfinished markup are checked in start(), between buffers. Errors end in
 * errorHandlerDescription(), which a subclass may override. An object serves one document, as
 * nothing resets expat for a second start().
 */
#include "geometry/svg/XMLParser.h"

#include "foundation/KWLogging.h"

#include <expat.h>

#include <algorithm>

// expat's callbacks, forwarded to the parser object given as user data.
struct XMLParserEvents {
    static XMLParser *of(void *userData) { return static_cast<XMLParser *>(userData); }

    static void XMLCALL start(void *userData, const XML_Char *name, const XML_Char **attributes)
    {
        XMLParser *parser = of(userData);
        parser->noteReported();
        // The root counts as depth 1, so 256 nested elements pass and the 257th ends the parse.
        if (++parser->m_depth > XMLParser::maxDepth) {
            parser->abortParse(QStringLiteral("elements nest deeper than %1").arg(XMLParser::maxDepth));
            return;
        }
        if (parser->m_flags & XMLParser::StartElement) {
            // Flushed first, so that data() runs while the element holding the text is still the
            // open one for the subclass. With no text collected, data() is called with empty
            // bytes.
            parser->flushCharacters();
            parser->startElement(name, attributes);
        }
    }
    static void XMLCALL end(void *userData, const XML_Char *name)
    {
        XMLParser *parser = of(userData);
        parser->noteReported();
        --parser->m_depth;
        if (parser->m_flags & XMLParser::EndElement) {
            // For an element a that holds x, an empty element b and y, data() gets x before b
            // starts, nothing before b ends, and y before a ends.
            parser->flushCharacters();
            parser->endElement(name);
        }
    }
    static void XMLCALL characters(void *userData, const XML_Char *bytes, int length)
    {
        XMLParser *parser = of(userData);
        parser->noteReported();
        // Text the subclass did not ask for goes to its default handler if it has one, as expat
        // does when no character handler is set.
        if (parser->m_flags & XMLParser::Characters)
            parser->characters(bytes, length);
        else if (parser->m_flags & XMLParser::DefaultHandler)
            parser->defaultHandler(bytes, length);
    }
    static void XMLCALL processingInstruction(void *userData, const XML_Char *target, const XML_Char *data)
    {
        of(userData)->noteReported();
        of(userData)->processingInstruction(target, data);
    }
    static void XMLCALL comment(void *userData, const XML_Char *text)
    {
        of(userData)->noteReported();
        of(userData)->comment(text);
    }
    static void XMLCALL startCdata(void *userData)
    {
        of(userData)->noteReported();
        of(userData)->startCdata();
    }
    static void XMLCALL endCdata(void *userData)
    {
        of(userData)->noteReported();
        of(userData)->endCdata();
    }
    static void XMLCALL startPrefixMapping(void *userData, const XML_Char *prefix, const XML_Char *uri)
    {
        // expat gives the prefix first, the virtual method takes the URI first. The prefix is null
        // for a default namespace, and the URI is null where one is undeclared.
        of(userData)->startPrefixMapping(uri, prefix);
    }
    static void XMLCALL endPrefixMapping(void *userData, const XML_Char *prefix)
    {
        of(userData)->endPrefixMapping(prefix);
    }
    static void XMLCALL defaultHandler(void *userData, const XML_Char *bytes, int length)
    {
        XMLParser *parser = of(userData);
        parser->noteReported();
        // Without the flag the input is still noted as reported above, which start() needs for its
        // markup limit.
        if (parser->m_flags & XMLParser::DefaultHandler)
            parser->defaultHandler(bytes, length);
    }
    // Entities are where expansion bombs and file reads come from: none are
    // accepted.
    static void XMLCALL entityDeclaration(void *userData, const XML_Char *name, int, const XML_Char *, int,
                                          const XML_Char *, const XML_Char *, const XML_Char *,
                                          const XML_Char *)
    {
        of(userData)->abortParse(QStringLiteral("entity declaration \"%1\" refused").arg(QString::fromUtf8(name)));
    }
};

XMLParser::XMLParser() = default;

XMLParser::XMLParser(const QString &encoding, char separator, int bufferSize, int flags)
    : m_bufferSize(bufferSize < 1 ? 8192 : bufferSize)
    , m_flags(flags)
{
    // Held in a local because encodingArgument points into it during the create call.
    const QByteArray encodingName = encoding.toUtf8();
    const XML_Char *encodingArgument = encoding.isEmpty() ? nullptr : encodingName.constData();
    m_parser = (flags & NoNamespaces) ? XML_ParserCreate(encodingArgument)
                                      : XML_ParserCreateNS(encodingArgument, separator);
    if (!m_parser)
        return;
    // expat keeps this address for its callbacks, so the object must stay where it is; copying is
    // deleted in the header.
    XML_SetUserData(m_parser, this);
    // The rule of KWXmlReading, kept with expat: no entity is declared or loaded.
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetEntityDeclHandler(m_parser, XMLParserEvents::entityDeclaration);
    // Either flag installs both callbacks, because the depth goes up in one and down in the other.
    // Each callback tests its own flag before it calls the subclass.
    if (flags & (StartElement | EndElement))
        XML_SetElementHandler(m_parser, XMLParserEvents::start, XMLParserEvents::end);
    // Character data, and markup no handler of its own takes, always reach
    // a handler here (unless the subclass asked for it, the default handler
    // that leaves entity expansion as it is): every piece of input is
    // reported once expat has read it whole, and what is not reported yet
    // is one unfinished piece (start() bounds it).
    XML_SetCharacterDataHandler(m_parser, XMLParserEvents::characters);
    if (flags & ProcessingInstruction)
        XML_SetProcessingInstructionHandler(m_parser, XMLParserEvents::processingInstruction);
    if (flags & Comment)
        XML_SetCommentHandler(m_parser, XMLParserEvents::comment);
    if (flags & Cdata)
        XML_SetCdataSectionHandler(m_parser, XMLParserEvents::startCdata, XMLParserEvents::endCdata);
    if (flags & PrefixMapping)
        XML_SetNamespaceDeclHandler(m_parser, XMLParserEvents::startPrefixMapping,
                                    XMLParserEvents::endPrefixMapping);
    if (flags & DefaultHandler)
        XML_SetDefaultHandler(m_parser, XMLParserEvents::defaultHandler);
    else
        XML_SetDefaultHandlerExpand(m_parser, XMLParserEvents::defaultHandler);
}

XMLParser::~XMLParser()
{
    if (m_parser)
        XML_ParserFree(m_parser);
}

void XMLParser::start()
{
    if (!m_parser) {
        errorHandlerDescription(XML_ERROR_NO_MEMORY, QStringLiteral("no parser"));
        return;
    }
    qint64 total = 0;
    for (;;) {
        void *buffer = XML_GetBuffer(m_parser, m_bufferSize);
        // Without a buffer there is nowhere to read into: the parse is over.
        if (!buffer) {
            errorHandler(XML_GetErrorCode(m_parser));
            return;
        }
        // A negative answer counts as the end of the input, and expat is never told of more bytes
        // than the buffer holds.
        const int count = std::clamp(dataRead(static_cast<char *>(buffer), m_bufferSize), 0, m_bufferSize);
        total += count;
        // Checked before the new bytes are parsed. A document of exactly maxInputBytes passes, one
        // byte more does not.
        if (total > maxInputBytes) {
            errorHandlerDescription(XML_ERROR_ABORTED,
                                    QStringLiteral("document larger than %1 bytes").arg(maxInputBytes));
            return;
        }
        // An empty read is passed on as the final buffer, which lets expat report a document that
        // stops before its root element is closed.
        if (XML_ParseBuffer(m_parser, count, count == 0) == XML_STATUS_ERROR)
            errorHandler(XML_GetErrorCode(m_parser));
        if (count == 0)
            return;
        // What expat has not reported yet is one unfinished piece of markup.
        if (total - m_reported > maxTokenBytes) {
            // With full buffers of 8192 bytes and a tag that opens at byte 100, 128 buffers leave
            // 1048476 bytes unreported, which passes; the 129th makes it 1056668, over the limit
            // of 1048576.
            errorHandlerDescription(XML_ERROR_ABORTED,
                                    QStringLiteral("markup longer than %1 bytes").arg(maxTokenBytes));
            return;
        }
    }
}

void XMLParser::errorHandler(int code)
{
    QString description = QString::fromUtf8(XML_ErrorString(XML_Error(code)));
    // expat's own text for this code only says that the parse was stopped, so the reason from
    // abortParse() replaces it.
    if (code == XML_ERROR_ABORTED && !m_abortReason.isEmpty())
        description = m_abortReason;
    errorHandlerDescription(code, description);
}

void XMLParser::errorHandlerDescription(int code, const QString &description)
{
    KWLog(QStringLiteral("XMLParser: errorcode = %1").arg(code));
    KWLog(QStringLiteral("XMLParser: Error string = %1").arg(description));
}

void XMLParser::abortParse(const QString &reason)
{
    // expat may still deliver some callbacks after a stop, so the first reason is kept.
    if (m_abortReason.isEmpty())
        m_abortReason = reason;
    // XML_FALSE makes the stop final: the running XML_ParseBuffer() fails with XML_ERROR_ABORTED
    // and cannot be resumed.
    XML_StopParser(m_parser, XML_FALSE);
}

void XMLParser::noteReported()
{
    // The index is negative when expat has no position to give. An event of 10 bytes at index 40
    // moves the mark to 50, and max() keeps it from going back.
    const XML_Index at = XML_GetCurrentByteIndex(m_parser);
    if (at >= 0)
        m_reported = std::max<qint64>(m_reported, at + XML_GetCurrentByteCount(m_parser));
}

void XMLParser::flushCharacters()
{
    data(m_characters);
    m_characters.clear();
}

void XMLParser::startElement(const char *, const char **) {}
void XMLParser::endElement(const char *) {}

void XMLParser::characters(const char *bytes, int length)
{
    // expat may hand over one run of text in several pieces, so they are joined until the next
    // flush.
    m_characters.append(bytes, length);
}

void XMLParser::processingInstruction(const char *, const char *) {}
void XMLParser::comment(const char *) {}
void XMLParser::startCdata() {}
void XMLParser::endCdata() {}
void XMLParser::startPrefixMapping(const char *, const char *) {}
void XMLParser::endPrefixMapping(const char *) {}
void XMLParser::defaultHandler(const char *, int) {}
void XMLParser::data(const QByteArray &) {}

int XMLParser::dataRead(char *, int)
{
    // Without an override the first read is also the last, and expat reports a document with no
    // element.
    return 0;
}
