#include "search/RZSearchController.h"

#include "platform/Document.h"
#include "platform/DocumentController.h" // Document.h needs it complete

RZSearchController::RZSearchController(platform::Document *document, QObject *parent)
    : QObject(parent), m_document(document)
{
}

platform::Document *RZSearchController::document() const
{
    return m_document;
}

void RZSearchController::startSearchingForText(const QString &text, unsigned options)
{
    m_lastText = text;
    m_lastOptions = options;
}

void RZSearchController::redactAllSearchResultsWithRedactionStyle(unsigned style)
{
    m_lastRedactionStyle = style;
}

void RZSearchController::recomputeActiveResults(const std::shared_ptr<RZPDFPage> &) {}
