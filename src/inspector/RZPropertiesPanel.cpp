/*
 * Runs a tool window that shows one of several panes below a bar of cells and follows the
 * selection in the document views. A click on a cell goes to setCategory, which stores the choice,
 * swaps the panes and lets fitToPane size the window. Selection notifications arrive in
 * selectionChanged, which tells listeners about the view and passes the selected items to the
 * Forms pane. The chosen category and the window's place are kept in the user defaults between
 * uses.
 */
#include "inspector/RZPropertiesPanel.h"

#include "foundation/RZLocalizedString.h"
#include "inspector/RZFormFieldPane.h"
#include "widgets/RZFunctionButtonCell.h"
#include "widgets/RZMatrix.h"
#include "widgets/RZVectorIcon.h"
#include "model/RZPDFDocument.h"
#include "platform/Notification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platformwindow/WindowRoom.h"
#include "view/RZPDFDocDisplay.h"

#include <QCloseEvent>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Indexed by category, as are the icons and the panes given to the constructor, so all must keep
// the same order. The strings serve as keys for the tool tips and window titles.
const char *const paneIdentifiers[] = {"LedrinInfoTools", "LedrinInfoForms", "LedrinInfoDocInfo",
                                       "LedrinInfoPermissions"};
// setCategory checks against this count before it indexes paneIdentifiers, so the two must change
// together.
constexpr int PaneCount = 4;

const QString infoCategoryKey = QStringLiteral("infoCategory");
const QString frameKey = QStringLiteral("propertiesPaletteRect");

// Small pictures of the panes: tools, a form, an "i", a lock.
QIcon paneIcon(int pane)
{
    return RZVectorIcon(QSize(18, 18), [pane](QPainter &p) {
        p.setPen(QPen(QColor(60, 60, 60), 1.2));
        switch (pane) {
        case 0:
            p.drawRect(QRectF(3.5, 3.5, 4, 11));
            p.drawRect(QRectF(10.5, 6.5, 4, 8));
            break;
        case 1:
            p.drawRect(QRectF(2.5, 3.5, 13, 11));
            p.drawLine(QPointF(5, 7), QPointF(13, 7));
            p.drawRect(QRectF(5.5, 9.5, 7, 3));
            break;
        case 2:
            p.drawEllipse(QRectF(2.5, 2.5, 13, 13));
            p.drawLine(QPointF(9, 8), QPointF(9, 13));
            p.drawPoint(QPointF(9, 5.5));
            break;
        default:
            p.drawRect(QRectF(4.5, 8.5, 9, 7));
            // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half of the
            // ellipse.
            p.drawArc(QRectF(6, 3, 6, 10), 0, 180 * 16);
            break;
        }
    });
}

} // namespace

RZPropertiesPanel::RZPropertiesPanel(const QList<QWidget *> &panes, RZFormFieldPane *forms,
                                     platform::UserDefaults &defaults)
    : QWidget(nullptr, Qt::Tool), m_defaults(defaults), m_panes(panes), m_forms(forms)
{
    setObjectName(QStringLiteral("propertiesPanel"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Inspector")));
    m_defaults.registerDefaults({{QStringLiteral("CheckboxStyle"), 0}, {QStringLiteral("RadioStyle"), 1}});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new RZMatrix(this);
    m_bar->setObjectName(QStringLiteral("propertiesBar"));
    m_bar->setFixedHeight(BarHeight);
    for (int pane = 0; pane < PaneCount; ++pane) {
        // The cell's tag is its category, which the click handler below hands to setCategory.
        auto *cell = new RZFunctionButtonCell(pane, false, false, m_bar);
        cell->setFixedSize(32, BarHeight);
        cell->setIcon(paneIcon(pane));
        cell->setToolTip(RZLocalizedString(QLatin1String(paneIdentifiers[pane])));
        m_bar->addCell(cell);
        connect(cell, &RZFunctionButtonCell::cellSelected, this,
                [this](RZFunctionButtonCell *chosen) { setCategory(chosen->tag()); });
    }
    layout->addWidget(m_bar, 0, Qt::AlignLeft);
    m_local = new QWidget(this);
    auto *local = new QVBoxLayout(m_local);
    local->setContentsMargins(0, 0, 0, 0);
    // The panes are given a parent inside the panel, so they are deleted with it. The list must
    // hold no null pointers. All start hidden, and setCategory shows one.
    for (QWidget *pane : std::as_const(m_panes)) {
        pane->setParent(m_local);
        local->addWidget(pane);
        pane->hide();
    }
    layout->addWidget(m_local);

    m_selectionObserver = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFDocDisplaySelectionChangedNotification, nullptr,
        [this](const platform::Notification &note) { selectionChanged(note); });
    // A panel may be built without a Forms pane, so every use of it is guarded. The null view puts
    // the pane in its empty state.
    if (m_forms) {
        m_forms->setUserDefaults(&m_defaults);
        m_forms->reflectSelection(nullptr, {});
    }
    // Comes last because setCategory needs the bar's cells and the panes in place.
    initCategory();
}

RZPropertiesPanel::~RZPropertiesPanel() = default;

// Null for a category outside the list, which may be shorter than the bar.
QWidget *RZPropertiesPanel::viewForCategory(int category) const
{
    return category >= 0 && category < m_panes.size() ? m_panes[category] : nullptr;
}

RZPDFDocDisplay *RZPropertiesPanel::docDisplay() const
{
    return m_view;
}

void RZPropertiesPanel::initCategory()
{
    bool ok = false;
    const int stored = m_defaults.stringForKey(infoCategoryKey).toInt(&ok);
    // Missing or non-numeric text gives category 0; a number out of range is corrected by
    // setCategory.
    setCategory(ok ? stored : 0);
}

void RZPropertiesPanel::setCategory(int category)
{
    if (category < 0 || category >= PaneCount || !viewForCategory(category))
        category = 0;
    // Cells, stored value and title are set even when the category stays the same; only the swap
    // of panes and the fitting are skipped then.
    for (RZFunctionButtonCell *cell : m_bar->cells())
        cell->setState(cell->tag() == category);
    m_defaults.setObject(infoCategoryKey, QString::number(category));
    // The title has to be set before fitToPane runs, since the window's width depends on it.
    setWindowTitle(RZLocalizedString(QLatin1String(paneIdentifiers[category])));
    if (category == m_category)
        return;
    if (QWidget *old = viewForCategory(m_category))
        old->hide();
    m_category = category;
    if (QWidget *pane = viewForCategory(category))
        pane->show();
    fitToPane();
}

// Takes the widest of pane, bar and title, and the pane's height plus the bar's. The bar asks for
// 4 x 32 = 128, so a pane of 200 x 300 with a title needing 150 gives a width of 200 and a height
// of 300 + BarHeight.
void RZPropertiesPanel::fitToPane()
{
    QWidget *pane = viewForCategory(m_category);
    if (!pane)
        return;
    // The top edge stays where it is; the panel grows or shrinks below it.
    const QSize paneSize = pane->sizeHint().expandedTo(pane->minimumSizeHint()).expandedTo(pane->minimumSize());
    // As wide as the desktop needs to show the pane's name in the title bar.
    const QSize size(std::max({paneSize.width(), m_bar->sizeHint().width(),
                               platform::WindowRoom::widthForTitle(windowTitle())}),
                     paneSize.height() + BarHeight);
    const QPoint topLeft = pos();
    setFixedSize(size);
    if (isVisible())
        move(topLeft);
}

// --- Following the document views ---------------------------------------------------------------

void RZPropertiesPanel::selectionChanged(const platform::Notification &note)
{
    auto *view = qobject_cast<RZPDFDocDisplay *>(note.object());
    // Emitted before m_view changes, so a listener that calls docDisplay() still gets the previous
    // view. While category 2 is shown, it is emitted for every selection notification, not just
    // for a new view.
    if (view != m_view || m_category == 2)
        emit followedDocument(view, m_category == 2);
    if (view != m_view) {
        // Without this, closing a view no longer followed would still empty the Forms pane.
        if (m_view)
            disconnect(m_view, &QObject::destroyed, this, nullptr);
        // The window of the view followed closes: nothing is followed.
        if (view)
            connect(view, &QObject::destroyed, this, [this] {
                if (m_forms)
                    m_forms->reflectSelection(nullptr, {});
                emit followedDocument(nullptr, false);
            });
    }
    m_view = view;
    // Stays empty when the notification has no view or no "selection" entry, and the Forms pane
    // then shows its empty state.
    RZPDFImprintList selection;
    if (view && note.userInfo.contains(QStringLiteral("selection")))
        for (const QVariant &item : note.userInfo.value(QStringLiteral("selection")).toList())
            selection.push_back(item.value<RZPDFImprintPtr>());
    if (m_forms)
        m_forms->reflectSelection(view, selection);
}

// --- Frame and key state --------------------------------------------------------------------------

void RZPropertiesPanel::saveFrame()
{
    // Stored as four numbers separated by spaces, such as "100 200 240 400" for x, y, width and
    // height.
    const QRect frame = geometry();
    m_defaults.setObject(frameKey, QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width())
                                       .arg(frame.height()));
}

void RZPropertiesPanel::restoreFrame()
{
    const QStringList parts = m_defaults.stringForKey(frameKey).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Text without exactly four parts is ignored and the window keeps its place, although only the
    // first two parts are used.
    if (parts.size() != 4)
        return;
    bool okX = false, okY = false;
    const QPoint topLeft(parts[0].toInt(&okX), parts[1].toInt(&okY));
    // Only the place: the size is the pane's.
    if (okX && okY)
        move(topLeft);
}

bool RZPropertiesPanel::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // A pane that shows or hides a part of itself asks for a new layout,
    // which reaches the panel: its fixed size follows the pane's.
    if (event->type() == QEvent::LayoutRequest)
        fitToPane();
    return handled;
}

void RZPropertiesPanel::showEvent(QShowEvent *event)
{
    // Only the first show reads the stored place; later ones leave the window where it stands.
    if (!m_frameRestored) {
        m_frameRestored = true;
        restoreFrame();
    }
    QWidget::showEvent(event);
}

void RZPropertiesPanel::hideEvent(QHideEvent *event)
{
    // Hiding and closing both save; a second save merely overwrites the same key.
    saveFrame();
    QWidget::hideEvent(event);
}

void RZPropertiesPanel::closeEvent(QCloseEvent *event)
{
    saveFrame();
    QWidget::closeEvent(event);
}

// Qt sends ActivationChange when the window gains activation as well as when it loses it, hence
// the test that it is no longer active.
void RZPropertiesPanel::changeEvent(QEvent *event)
{
    // A value being typed is committed when the panel stops being key.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_forms)
        m_forms->commitEditing();
    QWidget::changeEvent(event);
}
