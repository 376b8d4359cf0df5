/*
 * Builds a popup whose tabs depend on what the colour inspector says it can show, and resizes it
 * when the tab changes. The constructor does nearly all the work: it picks the identifiers, makes
 * a picker for each, restores the stored tab and only then starts listening for tab changes. From
 * there a change of tab stores the new index and animates the height. Pickers are found again by
 * object name, and a picker's dismissRequested closes the popup, which also deletes it.
 */
#include "inspector/RZColorPickerTabViewController.h"

#include "foundation/RZLocalizedString.h"
#include "inspector/RZColorInspector.h"
#include "inspector/RZColorPickerViewController.h"
#include "inspector/RZOpacityPickerViewController.h"
#include "platform/UserDefaults.h"
#include "widgets/RZPopoverPlacement.h"

#include <QPropertyAnimation>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Tabs sized by the tab shown rather than by the largest.
class ShownTabWidget : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    QSize sizeHint() const override { return shown(QTabWidget::sizeHint(), &QWidget::sizeHint); }
    QSize minimumSizeHint() const override { return shown(QTabWidget::minimumSizeHint(), &QWidget::minimumSizeHint); }

private:
    // QTabWidget makes room for its tallest page, so that page's height is swapped for the current
    // one's. With a hint 260 high, a tallest page of 220 and a current page of 80, the result is
    // 260 - 220 + 80 = 120. The width stays that of the full hint, and without a current page
    // nothing is changed.
    QSize shown(QSize all, QSize (QWidget::*hint)() const) const
    {
        const QWidget *current = currentWidget();
        if (!current)
            return all;
        int tallest = 0;
        for (int i = 0; i < count(); ++i)
            tallest = std::max(tallest, (widget(i)->*hint)().height());
        all.setHeight(all.height() - tallest + (current->*hint)().height());
        return all;
    }
};

} // namespace

const QString RZColorPickerTabViewController::TabIndexKey = QStringLiteral("colorPickerTabViewItemIndex");

RZColorPickerTabViewController::RZColorPickerTabViewController(RZColorInspector *inspector, QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("colorPickerPopover"));
    // Closing deletes the object, so it must be made with new, and a pointer kept to it dangles
    // after the close unless it is guarded.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.registerDefaults({{TabIndexKey, 0}});

    m_resize = new QPropertyAnimation(this, "geometry", this);
    m_resize->setObjectName(QStringLiteral("tabResize"));
    m_resize->setDuration(ResizeDurationMs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_tabs = new ShownTabWidget(this);
    m_tabs->setDocumentMode(true);
    m_tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_tabs);

    // The order here is the tab order. Without text the tabs are fill, stroke and opacity; text
    // without a border gives fill, text and opacity; bordered text gives all four, as does a null
    // inspector. Opacity goes when the inspector hides it.
    QStringList offered{QStringLiteral("fillColor"), QStringLiteral("strokeColor"), QStringLiteral("textColor")};
    if (inspector && inspector->isTextColorHidden())
        offered.removeAll(QStringLiteral("textColor"));
    else if (inspector && !inspector->isTextColorBordered())
        offered.removeAll(QStringLiteral("strokeColor"));
    // A button without a stroke colour (the simple fill button) offers none.
    if (inspector && inspector->isStrokeColorHidden() && inspector->isTextColorHidden())
        offered.removeAll(QStringLiteral("strokeColor"));
    if (!inspector || !inspector->isOpacityHidden())
        offered.append(QStringLiteral("opacity"));
    const QHash<QString, const char *> titles{{QStringLiteral("fillColor"), "Fill"},
                                              {QStringLiteral("strokeColor"), "Stroke"},
                                              {QStringLiteral("textColor"), "Text"},
                                              {QStringLiteral("opacity"), "Opacity"}};
    for (const QString &identifier : offered) {
        RZColorPickerViewController *picker = identifier == QLatin1String("opacity")
            ? new RZOpacityPickerViewController(inspector, m_tabs)
            : new RZColorPickerViewController(identifier, inspector, m_tabs);
        connect(picker, &RZColorPickerViewController::dismissRequested, this, &QWidget::close);
        m_tabs->addTab(picker, RZLocalizedString(QString::fromLatin1(titles.value(identifier))));
    }
    const qint64 stored = defaults.integerForKey(TabIndexKey);
    // The stored number is a position among the tabs offered, not an identifier: 1 is the stroke
    // tab for an object without text but the text tab for unbordered text. A stored 3 does not fit
    // three tabs and shows the first, without being overwritten.
    m_tabs->setCurrentIndex(stored >= 0 && stored < m_tabs->count() ? int(stored) : 0);
    // The popover's size follows the tab shown, as the animation sets it.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    fitShownTab();
    // Connected after the tabs are added and the stored one is restored. Adding the first tab
    // already emits currentChanged, so an earlier connection would store 0 over the saved index
    // before it is read.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        platform::UserDefaults::standardUserDefaults().setInteger(TabIndexKey, index);
        fitShownTab();
        // The popover grows or shrinks downward to the new tab's height.
        const QSize wanted = sizeHint();
        QRect target = geometry();
        target.setHeight(wanted.height());
        // The width can grow but not shrink: from 200 x 300, a tab that wants 180 x 120 ends at
        // 200 x 120.
        target.setWidth(std::max(target.width(), wanted.width()));
        // A quick second switch stops the running animation and starts again from the size reached
        // so far, so the popover does not jump.
        m_resize->stop();
        m_resize->setStartValue(geometry());
        m_resize->setEndValue(target);
        m_resize->start();
    });
}

void RZColorPickerTabViewController::fitShownTab()
{
    // The size hints depend on the current page, so cached ones must be dropped before sizeHint()
    // is asked for the new height.
    m_tabs->updateGeometry();
    this->layout()->invalidate();
}

QStringList RZColorPickerTabViewController::tabIdentifiers() const
{
    QStringList identifiers;
    for (int i = 0; i < m_tabs->count(); ++i)
        identifiers.append(m_tabs->widget(i)->objectName());
    return identifiers;
}

int RZColorPickerTabViewController::selectedTabIndex() const
{
    return m_tabs->currentIndex();
}

void RZColorPickerTabViewController::setSelectedTabIndex(int index)
{
    // Takes the same path as a click on a tab: a real change is stored and animated, while the
    // current index or one out of range does nothing.
    m_tabs->setCurrentIndex(index);
}

RZColorPickerViewController *RZColorPickerTabViewController::picker(const QString &identifier) const
{
    // The cast holds because the constructor adds nothing but pickers as tabs. An identifier that
    // was not offered gives null, so callers must check.
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->widget(i)->objectName() == identifier)
            return static_cast<RZColorPickerViewController *>(m_tabs->widget(i));
    return nullptr;
}

void RZColorPickerTabViewController::popUpBelow(QWidget *anchor)
{
    // The popup is a window of its own, so the anchor's rectangle is passed in screen coordinates.
    RZShowPopover(this, QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()), RZPopoverSide::Below);
}
