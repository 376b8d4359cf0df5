#include "widgets/RZTabViewController.h"

#include <QTabWidget>
#include <QVBoxLayout>

RZTabViewController::RZTabViewController(QWidget *parent) : RZViewController(parent), m_tabs(new QTabWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // A deferred tab is made as it comes into sight.
        tabViewItem(index);
        didSelectTabViewItem(index);
    });
}

RZTabViewController::~RZTabViewController()
{
    // The pages go while the bookkeeping they report to is still whole;
    // the tabs' own changes as they go select nothing.
    disconnect(m_tabs, nullptr, this, nullptr);
    delete m_tabs;
}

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

void RZTabViewController::addDeferredTabViewItem(const QString &label, std::function<QWidget *()> make)
{
    // The page holds the view once made; until then it is an empty page of
    // the tab's look.
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    m_deferred.insert(holder, std::move(make));
    connect(holder, &QObject::destroyed, this, [this, holder] {
        m_deferred.remove(holder);
        m_made.remove(holder);
    });
    m_tabs->addTab(holder, label);
}

bool RZTabViewController::isTabViewItemMade(int index) const
{
    const QWidget *page = m_tabs->widget(index);
    return page && !m_deferred.contains(const_cast<QWidget *>(page));
}

QWidget *RZTabViewController::makeDeferred(QWidget *holder) const
{
    const std::function<QWidget *()> make = m_deferred.take(holder);
    QWidget *view = make ? make() : nullptr;
    if (!view)
        return nullptr;
    // The document first: the view may start its work as it appears.
    passRepresentedObject(view, representedObject());
    holder->layout()->addWidget(view);
    m_made.insert(holder, view);
    // A view that goes away on its own leaves an empty page.
    connect(view, &QObject::destroyed, holder, [this, holder] { m_made.remove(holder); });
    view->show();
    return view;
}

QList<QWidget *> RZTabViewController::tabViewItems() const
{
    QList<QWidget *> views;
    for (int i = 0; i < m_tabs->count(); ++i)
        views.append(tabViewItem(i));
    return views;
}

int RZTabViewController::tabCount() const
{
    return m_tabs->count();
}

QWidget *RZTabViewController::tabViewItem(int index) const
{
    QWidget *page = m_tabs->widget(index);
    if (!page)
        return nullptr;
    if (m_deferred.contains(page))
        return makeDeferred(page);
    // A deferred tab's page holds its view.
    return m_made.value(page, page);
}

void RZTabViewController::setRepresentedObject(platform::Document *document)
{
    RZViewController::setRepresentedObject(document);
    // Deferred tabs get it when made.
    for (int i = 0; i < m_tabs->count(); ++i)
        if (isTabViewItemMade(i))
            passRepresentedObject(tabViewItem(i), document);
}

void RZTabViewController::viewWillAppear()
{
    QList<QWidget *> pages;
    for (int i = 0; i < m_tabs->count(); ++i)
        pages.append(isTabViewItemMade(i) ? tabViewItem(i) : m_tabs->widget(i));
    logUnexpectedChildren("%1 has more tabViews then expected:",
                          "Not expecting tabViewItem at index %1 (with viewController class: %2)", pages,
                          expectedTabViewItems().size());
    RZViewController::viewWillAppear();
}

void RZTabViewController::didSelectTabViewItem(int) {}
