#include "inspector/RZStrokeStylePopUpButton.h"

#include "foundation/RZLocalizedString.h"
#include "editing/RZPDFDocDisplayAttributes.h"
#include "geometry/RZPathDash.h"
#include "inspector/RZVectorIcon.h"
#include "platform/UserDefaults.h"
#include "view/RZPDFDocDisplay.h"

#include <QMenu>
#include <QPainter>

#include <cmath>

namespace {

using Attribute = RZPDFImprint::Attribute;

const QString &patternKey()
{
    static const QString key = QStringLiteral("patternArray");
    return key;
}

QString patternValue(int style)
{
    if (style == 0)
        return QStringLiteral("nil");
    const QVariantList lengths = rzpath::patternArrayFromStyle(style);
    if (lengths.isEmpty())
        return QStringLiteral("solid");
    QStringList parts;
    for (const QVariant &v : lengths)
        parts.append(QString::number(v.toDouble()));
    return parts.join(u',');
}

// Outside text: four finite lengths of a known style, else solid.
int styleOfValue(const QVariant &value)
{
    const QString text = value.toString().trimmed();
    if (text == QLatin1String("nil"))
        return 0;
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return 1;
    QVariantList lengths;
    for (const QString &part : parts) {
        bool ok = false;
        const double d = part.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(d) || d < 0)
            return 1;
        lengths.append(d);
    }
    const int style = rzpath::styleFromPatternArray(lengths);
    return style >= 2 ? style : 1;
}

QIcon styleIcon(int style)
{
    return RZVectorIcon(QSize(44, 14), [style](QPainter &p) {
        if (style == 0) {
            p.setPen(QPen(QColor(150, 150, 150), 1));
            p.drawText(QRectF(0, 0, 44, 14), Qt::AlignCenter, QStringLiteral("—"));
            return;
        }
        QPen pen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap);
        const QVariantList lengths = rzpath::patternArrayFromStyle(style);
        if (!lengths.isEmpty()) {
            QList<qreal> dashes;
            for (const QVariant &v : lengths)
                if (v.toDouble() > 0)
                    dashes.append(v.toDouble());
            if (dashes.size() % 2)
                dashes.append(dashes.last());
            pen.setDashPattern(dashes);
        }
        p.setPen(pen);
        p.drawLine(QPointF(4, 7), QPointF(40, 7));
    });
}

} // namespace

RZStrokeStylePopUpButton::RZStrokeStylePopUpButton(QWidget *parent) : RZEditingBarStyleControl(parent)
{
    setObjectName(QStringLiteral("strokeStylePopup"));
    setToolTip(RZLocalizedTitle(QStringLiteral("Line Style")));
    setPopupMode(QToolButton::InstantPopup);
    setIconSize(QSize(44, 14));
    registerDefaults();
    m_menu = new QMenu(this);
    const char *titles[] = {"No Line", "Solid", "Dotted", "Dotted Wide", "Dashed", "Dash Dot"};
    for (int style = 0; style <= 5; ++style) {
        QAction *item = m_menu->addAction(styleIcon(style), RZLocalizedTitle(QString::fromLatin1(titles[style])));
        item->setData(style);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, style] { chooseStyle(style); });
    }
    setMenu(m_menu);
    refresh();
}

void RZStrokeStylePopUpButton::registerDefaults()
{
    QVariantMap values;
    for (int state : {10, 24, 25, 98, 99, 100, 101, 102, 103})
        values.insert(keyForPaletteState(state, patternKey()), QStringLiteral("solid"));
    defaults().registerDefaults(values);
}

int RZStrokeStylePopUpButton::defaultStyleForPaletteState(int state)
{
    return styleOfValue(defaults().objectForKey(keyForPaletteState(state, patternKey())));
}

void RZStrokeStylePopUpButton::setDefaultStyleForPaletteState(int style, int state)
{
    defaults().setObject(keyForPaletteState(state, patternKey()), patternValue(style));
}

std::optional<QVariantList> RZStrokeStylePopUpButton::patternArray() const
{
    const QVariantList lengths = rzpath::patternArrayFromStyle(m_style);
    return lengths.isEmpty() ? std::nullopt : std::optional<QVariantList>(lengths);
}

void RZStrokeStylePopUpButton::chooseStyle(int style)
{
    if (style < 0 || style > 5)
        return;
    RZPDFDocDisplay *view = docDisplay();
    if (view && hasSelection()) {
        RZPDFDocDisplayAttributes &attributes = RZPDFDocDisplayAttributes::of(*view);
        if (style == 0) {
            attributes.setValueOfSelection(Attribute::StrokeWidth, 0.0f);
        } else {
            attributes.setValueOfSelection(Attribute::Pattern, rzpath::patternArrayFromStyle(style));
            // A line chosen for objects without one gets the thinnest width.
            if (attributes.selectedStrokeWidth() <= 0)
                attributes.setValueOfSelection(Attribute::StrokeWidth, 1.0f);
        }
    } else {
        setDefaultStyleForPaletteState(style, m_paletteState);
        const QString widthKey = keyForPaletteState(m_paletteState, QStringLiteral("strokeWidth"));
        // Only a change between no line and a line reaches the width.
        if (style == 0)
            defaults().setObject(widthKey, 0.0);
        else if (defaults().doubleForKey(widthKey) <= 0)
            defaults().setObject(widthKey, 1.0);
    }
    refresh();
    emit styleChanged();
}

void RZStrokeStylePopUpButton::refresh()
{
    if (RZPDFDocDisplay *view = docDisplay(); view && hasSelection()) {
        RZPDFDocDisplayAttributes &attributes = RZPDFDocDisplayAttributes::of(*view);
        if (attributes.selectedStrokeWidth() <= 0) {
            m_style = 0;
        } else {
            const int style = rzpath::styleFromPatternArray(attributes.selectedValue(Attribute::Pattern).toList());
            m_style = style >= 2 ? style : 1;
        }
    } else {
        m_style = defaultStyleForPaletteState(m_paletteState);
    }
    setEnabled(lineStylesApply());
    setIcon(styleIcon(m_style));
    for (QAction *item : m_menu->actions())
        item->setChecked(item->data().toInt() == m_style);
}
