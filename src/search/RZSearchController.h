#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class RZPDFPage;

namespace platform {
class Document;
}

// A document's text search, until the search subsystem supplies it: it
// takes the requests of the find window and the document commands and
// keeps the last of each, finding nothing.
class RZSearchController : public QObject {
    Q_OBJECT
public:
    // Option bit 0: ignore case.
    static constexpr unsigned IgnoreCase = 1;
    // Redaction styles.
    static constexpr unsigned BlackBox = 3;
    static constexpr unsigned WhiteBox = 4;

    explicit RZSearchController(platform::Document *document, QObject *parent = nullptr);

    platform::Document *document() const;
    void startSearchingForText(const QString &text, unsigned options);
    bool isSearchInProgress() const { return false; }
    bool isRedactionInProgress() const { return false; }
    void redactAllSearchResultsWithRedactionStyle(unsigned style);
    // After a page's text objects changed; null for none.
    void recomputeActiveResults(const std::shared_ptr<RZPDFPage> &page);

    QString lastSearchText() const { return m_lastText; }
    unsigned lastSearchOptions() const { return m_lastOptions; }
    unsigned lastRedactionStyle() const { return m_lastRedactionStyle; }

private:
    QPointer<platform::Document> m_document;
    QString m_lastText;
    unsigned m_lastOptions = 0;
    unsigned m_lastRedactionStyle = 0;
};
