#include "search/RZFindWindowController.h"

#include "foundation/RZLocalizedString.h"
#include "platform/ActionInfo.h"
#include "platform/Document.h"
#include "platform/DocumentController.h" // Document.h needs it complete
#include "search/RZSearchController.h"

#include <QAction>
#include <QLineEdit>
#include <QVBoxLayout>

RZFindWindowController::RZFindWindowController(QWidget *documentWindow)
    : QWidget(documentWindow, Qt::Tool), m_searchField(new QLineEdit(this))
{
    setWindowTitle(RZLocalizedTitle(QStringLiteral("Find")));
    auto *layout = new QVBoxLayout(this);
    m_searchField->setPlaceholderText(RZLocalizedTitle(QStringLiteral("Search")));
    m_searchField->setClearButtonEnabled(true);
    layout->addWidget(m_searchField);
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] {
        if (m_searchController && !m_searchField->text().isEmpty())
            m_searchController->startSearchingForText(m_searchField->text(), RZSearchController::IgnoreCase);
    });
}

RZFindWindowController::~RZFindWindowController() = default;

platform::Document *RZFindWindowController::document() const
{
    return m_document;
}

void RZFindWindowController::setDocument(platform::Document *document)
{
    m_document = document;
    delete m_searchController;
    m_searchController = new RZSearchController(document, this);
}

void RZFindWindowController::showEvent(QShowEvent *event)
{
    // The window works for one document window; it cannot load without it.
    Q_ASSERT(m_documentWindowController);
    QWidget::showEvent(event);
}

void RZFindWindowController::setWindowHidden(bool hidden)
{
    if (hidden) {
        hide();
        return;
    }
    show();
    raise();
    activateWindow();
    m_searchField->setFocus(Qt::OtherFocusReason);
    m_searchField->selectAll();
}

void RZFindWindowController::performAltFindPanelAction(QAction *sender)
{
    m_lastFindPanelAction = sender ? platform::actionTag(sender) : 0;
}
