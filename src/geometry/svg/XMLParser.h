#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

struct XML_ParserStruct;

// An event reader over expat. The flags choose which events reach the
// virtual methods; a subclass supplies the input through dataRead() and
// reads what it wants from the events.
//
// Input is untrusted: a document type may be named but nothing is loaded
// for it, an entity declaration ends the parse (no internal or external
// entities, so nothing can expand), and the parse ends when the input grows
// beyond maxInputBytes, elements nest deeper than maxDepth, or one piece of
// markup (a tag with its attributes, a comment, a processing instruction)
// is still unfinished after more than maxTokenBytes (looked at after each
// buffer): expat reads an unfinished piece again from its start with every
// buffer, so a long one costs the square of its length.
class XMLParser {
public:
    enum Flags {
        StartElement = 0x1,
        EndElement = 0x2,
        Characters = 0x4,
        ProcessingInstruction = 0x8,
        Comment = 0x10,
        Cdata = 0x20,
        PrefixMapping = 0x100,
        DefaultHandler = 0x200,
        NoNamespaces = 0x8000,
    };

    static constexpr qint64 maxInputBytes = 16 * 1024 * 1024;
    static constexpr int maxDepth = 256;
    static constexpr qint64 maxTokenBytes = 1024 * 1024;

    // No parser yet: start() reports an error.
    XMLParser();
    // `encoding` empty lets expat detect it. Element names in a namespace
    // arrive as the namespace URI, `separator` and the local name, unless
    // NoNamespaces is set. A buffer size below 1 means 8192.
    XMLParser(const QString &encoding, char separator, int bufferSize, int flags);
    virtual ~XMLParser();

    XMLParser(const XMLParser &) = delete;
    XMLParser &operator=(const XMLParser &) = delete;

    // Feeds dataRead() to expat until it answers 0.
    void start();

    // Looks up expat's text for `code` and reports both.
    void errorHandler(int code);
    // Logs the error.
    virtual void errorHandlerDescription(int code, const QString &description);

    // Before either, the characters collected since the last tag go to
    // data().
    virtual void startElement(const char *name, const char **attributes);
    virtual void endElement(const char *name);
    // Collects characters for the next data().
    virtual void characters(const char *bytes, int length);
    virtual void processingInstruction(const char *target, const char *data);
    virtual void comment(const char *text);
    virtual void startCdata();
    virtual void endCdata();
    virtual void startPrefixMapping(const char *uri, const char *prefix);
    virtual void endPrefixMapping(const char *prefix);
    virtual void defaultHandler(const char *bytes, int length);
    virtual void data(const QByteArray &bytes);
    // Writes at most `size` bytes of input into `buffer`; answers how many,
    // 0 at the end of the input.
    virtual int dataRead(char *buffer, int size);

protected:
    // Ends the parse from inside an event; the running pass fails with
    // `reason` as its error text.
    void abortParse(const QString &reason);

private:
    // Hands the characters collected since the last tag to data().
    void flushCharacters();
    // Notes how far expat has reported the input, from inside any event.
    void noteReported();

    XML_ParserStruct *m_parser = nullptr;
    int m_bufferSize = 8192;
    int m_flags = 0;
    QByteArray m_characters;
    int m_depth = 0;
    qint64 m_reported = 0;
    QString m_abortReason;

    friend struct XMLParserEvents;
};
