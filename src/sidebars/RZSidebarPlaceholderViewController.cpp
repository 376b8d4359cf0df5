/*
 * Shows the tab's title as centred, disabled text and adds the document's name below it once one
 * is set; a null document brings back the title alone.
 */
#include "sidebars/RZSidebarPlaceholderViewController.h"

#include "platform/Document.h"
#include "platform/DocumentController.h" // Document.h needs it complete

#include <QLabel>
#include <QVBoxLayout>

RZSidebarPlaceholderViewController::RZSidebarPlaceholderViewController(const QString &title, QWidget *parent)
    : RZViewController(parent), m_text(new QLabel(this))
{
    setTitle(title);
    auto *layout = new QVBoxLayout(this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setEnabled(false);
    m_text->setText(title);
    layout->addWidget(m_text);
}

void RZSidebarPlaceholderViewController::setRepresentedObject(platform::Document *document)
{
    RZViewController::setRepresentedObject(document);
    // The name is read here once, so a renamed document keeps its old line until the next call.
    m_text->setText(document ? QStringLiteral("%1\n%2").arg(title(), document->displayName()) : title());
}
