/*
 * Fills its widget edge to edge with one editing bar and passes the document view on to it.
 */
#include "inspector/RZEditingBarViewController.h"

#include "foundation/RZLocalizedString.h"
#include "inspector/RZEditingBar.h"

#include <QHBoxLayout>

RZEditingBarViewController::RZEditingBarViewController(QWidget *parent) : RZViewController(parent)
{
    setTitle(RZLocalizedTitle(QStringLiteral("Editing Bar")));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_editingBar = new RZEditingBar(this);
    layout->addWidget(m_editingBar);
    // An explicit minimum above zero overrides the layout's own, so the bar's contents do not hold
    // the row wide.
    setMinimumWidth(1);
}

void RZEditingBarViewController::setDocDisplay(RZPDFDocDisplay *view)
{
    m_editingBar->setDocDisplay(view);
}
