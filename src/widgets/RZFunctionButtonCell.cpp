#include "widgets/RZFunctionButtonCell.h"

#include "foundation/KWPreferencesManager.h"
#include "widgets/RZAccessibilityTitle.h"
#include "widgets/RZMatrix.h"
#include "widgets/RZWindowDimming.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <algorithm>

RZFunctionButtonCell::RZFunctionButtonCell(int tag, bool allowsLock, bool allowsSecondState, QWidget *parent)
    : QToolButton(parent), m_tag(tag), m_allowsLock(allowsLock), m_allowsSecondState(allowsSecondState)
{
    setObjectName(QStringLiteral("tool%1").arg(tag));
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setCheckable(true);
    setIconSize(QSize(24, 24));
    RZRepaintOnWindowChanges(this);
    // Clicked other than by the mouse (accessibility): chosen as by a
    // single click; the bar shows the state when the view confirms it.
    connect(this, &QToolButton::clicked, this, [this] {
        setChecked(!isChecked());
        m_clickCount = 1;
        choose();
    });
}

void RZFunctionButtonCell::setSecondStateActive(bool on)
{
    m_secondState = m_allowsSecondState && on;
    update();
}

void RZFunctionButtonCell::setState(bool on)
{
    setChecked(on);
    if (!on) {
        m_locked = false;
        m_secondState = false;
    }
    update();
}

bool RZFunctionButtonCell::isDimmed() const
{
    return RZIsWindowDimmed(this);
}

void RZFunctionButtonCell::startTracking(int clickCount)
{
    m_clickCount = clickCount;
    setDown(true);
}

void RZFunctionButtonCell::doubleClicked()
{
    m_clickCount = 2;
}

void RZFunctionButtonCell::stopTracking(bool)
{
    setDown(false);
}

void RZFunctionButtonCell::choose()
{
    if (m_allowsLock) {
        const KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
        m_locked = m_clickCount == 2
            || (!m_locksOnlyByDoubleClick && preferences && preferences->keepToolsSelected());
    }
    // The second press of a double click chooses the cell once more, now
    // locked or in its second state; a single click leaves the second state.
    m_secondState = m_allowsSecondState && m_clickCount == 2;
    update();
    emit cellSelected(this);
}

int RZFunctionButtonCell::positionInPalette() const
{
    const auto *palette = qobject_cast<const RZMatrix *>(parentWidget());
    if (!palette || palette->cells().size() < 2)
        return 2;
    if (palette->cells().first() == this)
        return 0;
    return palette->cells().last() == this ? 1 : 2;
}

qreal RZFunctionButtonCell::selectionTileOpacity(bool dimmed) const
{
    // Faint where the user works, full behind another window, between the
    // two in a floating panel.
    if (window()->windowType() == Qt::Tool)
        return 0.75;
    return dimmed ? 1.0 : 0.5;
}

void RZFunctionButtonCell::drawSelectionTile(QPainter &painter, bool dimmed) const
{
    const QSize size = SelectionTileSize;
    // A tile wider than the cell loses its inner side: the first tool keeps
    // its left rounding, the last its right one.
    const int excess = std::max(0, size.width() - width());
    const int sourceX = positionInPalette() == 1 ? excess : 0;
    const int sourceWidth = size.width() - excess;
    const QRectF shown((width() - sourceWidth) / 2, int((height() - size.height()) * 0.5), sourceWidth,
                       size.height());
    painter.save();
    painter.setClipRect(shown.intersected(QRectF(rect())));
    painter.setOpacity(selectionTileOpacity(dimmed));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Active, QPalette::Highlight));
    painter.drawRoundedRect(QRectF(shown.x() - sourceX, shown.y(), size.width(), size.height()), 5, 5);
    painter.restore();
}

bool RZFunctionButtonCell::event(QEvent *event)
{
    const bool handled = QToolButton::event(event);
    // In a palette the tool is announced by the name its tip starts with;
    // elsewhere the platform names it.
    if (event->type() == QEvent::ToolTipChange || event->type() == QEvent::ParentChange) {
        if (qobject_cast<RZMatrix *>(parentWidget()))
            RZSyncAccessibilityTitle(this);
        else
            setAccessibleName(QString());
    }
    return handled;
}

void RZFunctionButtonCell::paintEvent(QPaintEvent *)
{
    QStylePainter style(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Behind another window the tools look disabled, as they are in no
    // position to act on what the user looks at.
    const bool dimmed = isDimmed();
    if (dimmed)
        option.state &= ~QStyle::State_Enabled;
    if (isDown() || isChecked()) {
        // The chosen tool sits on the bar's selection tile rather than the
        // style's sunken panel.
        drawSelectionTile(style, dimmed);
        option.state &= ~(QStyle::State_On | QStyle::State_Sunken);
    }
    style.drawComplexControl(QStyle::CC_ToolButton, option);
    style.end();
    if (!m_locked && !m_secondState)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A locked tool carries a dot at its foot; the second state a corner mark.
    painter.setBrush(palette().highlight());
    if (m_locked)
        painter.drawEllipse(QPointF(width() / 2.0, height() - 3.5), 2, 2);
    if (m_secondState) {
        const QPointF corner(width() - 2, 2);
        painter.drawPolygon(QPolygonF{corner, corner + QPointF(-7, 0), corner + QPointF(0, 7)});
    }
}

// --- Press-and-hold menu ----------------------------------------------------

RZFunctionButtonMenuCell::RZFunctionButtonMenuCell(int tag, bool allowsLock, QMenu *menu, QWidget *parent)
    : RZFunctionButtonCell(tag, allowsLock, false, parent)
{
    // The palette opens the menu itself; the button only shows that it has one.
    setMenu(menu);
    setPopupMode(QToolButton::DelayedPopup);
    m_popupTimer.setSingleShot(true);
    connect(&m_popupTimer, &QTimer::timeout, this, &RZFunctionButtonMenuCell::popupMenu);
}

void RZFunctionButtonMenuCell::startTracking(int clicks)
{
    m_wasOn = isChecked();
    RZFunctionButtonCell::startTracking(clicks);
    m_popupTimer.start(m_wasOn ? 0 : HoldDelayMs);
}

void RZFunctionButtonMenuCell::doubleClicked()
{
    RZFunctionButtonCell::doubleClicked();
    // A double click on the chosen tool only locks it.
    if (m_wasOn)
        m_popupTimer.stop();
}

void RZFunctionButtonMenuCell::stopTracking(bool mouseUp)
{
    m_popupTimer.stop();
    RZFunctionButtonCell::stopTracking(mouseUp);
}

void RZFunctionButtonMenuCell::popupMenu()
{
    if (!menu())
        return;
    emit menuOpened();
    QPointer<RZFunctionButtonMenuCell> self(this);
    QAction *chosen = menu()->exec(mapToGlobal(QPoint(0, height())));
    if (!self)
        return;
    setDown(false);
    if (!chosen)
        return;
    setSelectedItem(chosen);
    choose();
}

void RZFunctionButtonMenuCell::setSelectedItem(QAction *item)
{
    if (!item || item == m_selectedItem || item->icon().isNull())
        return;
    m_selectedItem = item;
    if (m_baseImage.isNull())
        m_baseImage = icon();
    // The item's image sits in the lower left corner, the button's own
    // image is drawn over it, at both screen scales.
    const QIcon itemImage = item->icon();
    const QList<QSize> itemSizes = itemImage.availableSizes();
    const QSize itemSize = itemSizes.isEmpty() ? iconSize() : itemSizes.first();
    QIcon composite;
    for (const qreal dpr : {1.0, 2.0}) {
        QPixmap pixmap(iconSize() * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.drawPixmap(QPoint(0, iconSize().height() - itemSize.height()), itemImage.pixmap(itemSize, dpr));
        painter.drawPixmap(QPoint(0, 0), m_baseImage.pixmap(iconSize(), dpr));
        painter.end();
        composite.addPixmap(pixmap);
    }
    setIcon(composite);
}
