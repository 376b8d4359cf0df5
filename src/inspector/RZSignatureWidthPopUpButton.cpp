/*
 * A click reaches buttonClicked, which saves the tag in the user defaults and hands it to
 * setStrokeWidthF; that keeps the exact width, derives the item to tick and emits changeWidth. The
 * constructor takes the same last step with the saved width, so icon and tick are right before
 * anything can be connected to the signal.
 */
#include "inspector/RZSignatureWidthPopUpButton.h"

#include "foundation/RZLocalizedString.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <cmath>

const QString RZSignatureWidthPopUpButton::WidthKey = QStringLiteral("RZSignatureWidthPopUpButtonWidth");

RZSignatureWidthPopUpButton::RZSignatureWidthPopUpButton(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("signatureWidthPopup"));
    setToolTip(RZLocalizedString(QStringLiteral("Line Width")));
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(36, 14));
    m_menu = new QMenu(this);
    for (int tag = 1; tag <= 5; ++tag) {
        QAction *item = m_menu->addAction(QIcon(QPixmap::fromImage(itemImageWithStrokeWidth(tag))), QString());
        item->setData(tag);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, tag] { buttonClicked(tag); });
    }
    setMenu(m_menu);
    const qint64 stored = platform::UserDefaults::standardUserDefaults().integerForKey(WidthKey);
    setStrokeWidthF(stored < 1 ? 3.0 : double(stored));
}

QAction *RZSignatureWidthPopUpButton::itemWithTag(int tag) const
{
    for (QAction *item : m_menu->actions())
        if (item->data().toInt() == tag)
            return item;
    return nullptr;
}

void RZSignatureWidthPopUpButton::setStrokeWidthF(double width)
{
    m_strokeWidthF = width;
    // The tick needs a whole tag, so the fraction is cut off: 2.5 ticks item 2, while 0.5 and 7
    // both fall to item 1. The exact value stays in m_strokeWidthF.
    setStrokeWidth(width >= 1 && width <= 5 ? int(width) : 1);
    emit changeWidth();
}

void RZSignatureWidthPopUpButton::setStrokeWidth(int width)
{
    m_strokeWidth = width;
    updateMenuItems();
}

void RZSignatureWidthPopUpButton::setStrokeWidthEnabled(bool enabled)
{
    m_strokeWidthEnabled = enabled;
    setEnabled(enabled);
}

void RZSignatureWidthPopUpButton::buttonClicked(int tag)
{
    platform::UserDefaults::standardUserDefaults().setInteger(WidthKey, tag);
    setStrokeWidthF(tag);
}

void RZSignatureWidthPopUpButton::updateMenuItems()
{
    // Drawn from m_strokeWidthF, not from the ticked width, so setStrokeWidthF must store that
    // value before the call gets here.
    setIcon(QIcon(QPixmap::fromImage(itemImageWithStrokeWidth(int(m_strokeWidthF)))));
    for (QAction *item : m_menu->actions())
        item->setChecked(item->data().toInt() == m_strokeWidth);
}

QImage RZSignatureWidthPopUpButton::itemImageWithStrokeWidth(int width)
{
    static QHash<QString, QImage> cache;
    const QString key = QString::number(width);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QImage image(36, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is shared with the cache.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, width * 1.5, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(0, 7), QPointF(36, 7));
    }
    cache.insert(key, image);
    return image;
}
