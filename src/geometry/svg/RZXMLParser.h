#pragma once

#include "geometry/svg/XMLParser.h"

#include <memory>

class RZXMLData;

// Reads a document held in memory into a tree of RZXMLData elements. An
// element keeps as its text the last run of characters in its own content
// that is not white space only.
class RZXMLParser : public XMLParser {
public:
    // The tree of `bytes` (encoding detected by expat, namespaces joined with
    // "|"); null when the document could not be read.
    static std::unique_ptr<RZXMLParser> parse(const QByteArray &bytes);

    RZXMLParser();
    ~RZXMLParser() override;

    void setData(const QByteArray &bytes);
    bool hasError() const { return m_error; }
    RZXMLData *root() const { return m_root.get(); }

    void startElement(const char *name, const char **attributes) override;
    void endElement(const char *name) override;
    void data(const QByteArray &bytes) override;
    int dataRead(char *buffer, int size) override;
    void errorHandlerDescription(int code, const QString &description) override;

private:
    QByteArray m_input;
    qsizetype m_readIndex = 0;
    int m_depth = 0;
    std::unique_ptr<RZXMLData> m_root;
    RZXMLData *m_current = nullptr;
    bool m_error = false;
};
