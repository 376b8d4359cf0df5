/*
 * Shows a centred, disabled title label until panes are set, then a stack with the pane picked by
 * the category. The category and the panes may arrive in either order.
 */
#include "widgets/RZPlaceholderPanel.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

RZPlaceholderPanel::RZPlaceholderPanel(const QString &title, QWidget *parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::Tool), m_text(new QLabel(title)), m_stack(new QStackedWidget)
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setEnabled(false);
    layout->addWidget(m_text);
    layout->addWidget(m_stack);
    m_stack->hide();
    if (!parent)
        resize(260, 320);
}

RZPlaceholderPanel::~RZPlaceholderPanel() = default;

void RZPlaceholderPanel::setPanes(const QList<QWidget *> &panes)
{
    for (QWidget *pane : panes)
        m_stack->addWidget(pane);
    m_text->setVisible(panes.isEmpty());
    m_stack->setVisible(!panes.isEmpty());
    // Applies a category stored before the panes came: 2 set on an empty panel takes effect once
    // four panes are in the stack.
    setCategory(m_category);
}

QList<QWidget *> RZPlaceholderPanel::panes() const
{
    QList<QWidget *> all;
    for (int i = 0; i < m_stack->count(); ++i)
        all.append(m_stack->widget(i));
    return all;
}

void RZPlaceholderPanel::setCategory(int category)
{
    // Kept even when no pane has that index; the stack then stays on its current page.
    m_category = category;
    if (category >= 0 && category < m_stack->count())
        m_stack->setCurrentIndex(category);
}
