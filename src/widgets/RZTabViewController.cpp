#include "widgets/RZTabViewController.h"

#include <QTabWidget>
#include <QVBoxLayout>

RZTabViewController::RZTabViewController(QWidget *parent) : RZViewController(parent), m_tabs(new QTabWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { didSelectTabViewItem(index); });
}

RZTabViewController::~RZTabViewController() = default;

QString RZTabViewController::labelOf(const QWidget *view)
{
    if (const auto *controller = qobject_cast<const RZViewController *>(view))
        return controller->title();
    return view ? view->windowTitle() : QString();
}

void RZTabViewController::addTabViewItem(QWidget *view)
{
    insertTabViewItem(view, m_tabs->count());
}

void RZTabViewController::insertTabViewItem(QWidget *view, int index)
{
    m_tabs->insertTab(index, view, labelOf(view));
    passRepresentedObject(view, representedObject());
}

QList<QWidget *> RZTabViewController::tabViewItems() const
{
    QList<QWidget *> views;
    for (int i = 0; i < m_tabs->count(); ++i)
        views.append(m_tabs->widget(i));
    return views;
}

QWidget *RZTabViewController::tabViewItem(int index) const
{
    return m_tabs->widget(index);
}

void RZTabViewController::setRepresentedObject(platform::Document *document)
{
    RZViewController::setRepresentedObject(document);
    for (QWidget *view : tabViewItems())
        passRepresentedObject(view, document);
}

void RZTabViewController::viewWillAppear()
{
    logUnexpectedChildren("%1 has more tabViews then expected:",
                          "Not expecting tabViewItem at index %1 (with viewController class: %2)", tabViewItems(),
                          expectedTabViewItems().size());
    RZViewController::viewWillAppear();
}

void RZTabViewController::didSelectTabViewItem(int) {}
