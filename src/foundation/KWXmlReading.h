#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

// One read of an XML document that came from outside (a file, a reply, a
// helper process), with the rule every such read keeps: a document type
// declaration is refused, so no entity is ever declared, expanded or
// fetched; a reference to any entity but the predefined ones ends the read;
// nesting and size are bounded. A refused document ends the read with an
// error saying why, as malformed XML does.
class KWXmlReading
{
public:
    struct Limits
    {
        int maximumDepth = 256;
        // In bytes, or in UTF-16 code units for a text.
        qsizetype maximumSize = 64 * 1024 * 1024;
    };

    explicit KWXmlReading(const QByteArray &data, Limits limits);
    explicit KWXmlReading(const QByteArray &data);
    explicit KWXmlReading(const QString &text, Limits limits);

    // As QXmlStreamReader's, with the rule applied to every token.
    QXmlStreamReader::TokenType readNext();
    bool readNextStartElement();
    QString readElementText();
    void skipCurrentElement();

    bool atEnd() const { return m_reader.atEnd(); }
    bool hasError() const { return m_reader.hasError(); }
    QString errorString() const { return m_reader.errorString(); }
    // The current token's details (name, attributes, text, ...); reading
    // always goes through this class.
    const QXmlStreamReader &stream() const { return m_reader; }

private:
    void refuseOversized(qsizetype size);

    QXmlStreamReader m_reader;
    Limits m_limits;
    int m_depth = 0;
};
