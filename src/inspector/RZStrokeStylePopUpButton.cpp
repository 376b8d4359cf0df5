/*
 * Lets the user pick a dash style and, for lines, the shape of both ends. chooseStyle and
 * chooseEndpoint write a choice to the selected objects or, with none, to the defaults of the
 * palette state. They then call refresh, which reads the state back and derives m_style,
 * m_endpoints, the ticks and the icon from it, so a choice is never put into those fields
 * directly. The helpers in the unnamed namespace turn a style number into stored text and back and
 * draw the menu pictures.
 */
#include "inspector/RZStrokeStylePopUpButton.h"

#include "foundation/RZLocalizedString.h"
#include "editing/RZPDFDocDisplayAttributes.h"
#include "geometry/RZPathDash.h"
#include "widgets/RZVectorIcon.h"
#include "platform/UserDefaults.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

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

// The text kept in the defaults for a style, read back by styleOfValue. No line and solid both
// lack lengths that could tell them apart, so each is stored as a word.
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
    // Any answer below 2 becomes solid, so only the word "nil" can make a line disappear.
    return style >= 2 ? style : 1;
}

// The unit vector for an angle. With y growing downwards, dir(0) points right and dir(90) is (0,
// 1), which points down.
QPointF dir(double degrees)
{
    const double r = degrees * M_PI / 180.0;
    return {std::cos(r), std::sin(r)};
}

// One end of a line at p, the line running along `angle` degrees from the
// start to the end; u is twice the width (at least 5).
void drawEnd(QPainter &p, const QString &name, QPointF at, double angle, bool start, double u)
{
    const double sign = start ? -1 : 1;
    // Three points with the tip in the middle, each arm 2u long and 30 degrees off the line's
    // axis. For angle 0, u = 5 and s = 1 the arms end 8.66 to the left of the tip and 5 above and
    // below it; s = -1 puts them to the right.
    const auto arms = [&](double s) {
        return QPolygonF{at + s * 2 * u * dir(angle + 150), at, at + s * 2 * u * dir(angle - 150)};
    };
    if (name == QLatin1String("Circle")) {
        p.drawEllipse(QRectF(at - QPointF(u, u), QSizeF(2 * u, 2 * u)));
    } else if (name == QLatin1String("Square")) {
        p.drawRect(QRectF(at - QPointF(u, u), QSizeF(2 * u, 2 * u)));
    } else if (name == QLatin1String("Diamond")) {
        p.drawPolygon(QPolygonF{at + QPointF(u, 0), at + QPointF(0, u), at - QPointF(u, 0), at - QPointF(0, u)});
    } else if (name == QLatin1String("Butt")) {
        p.drawLine(at - u * dir(angle + 90), at + u * dir(angle + 90));
    } else if (name == QLatin1String("OpenArrow")) {
        p.drawPolyline(arms(-sign));
    } else if (name == QLatin1String("ClosedArrow")) {
        p.drawPolygon(arms(-sign));
    } else if (name == QLatin1String("ROpenArrow")) {
        p.drawPolyline(arms(sign));
    } else if (name == QLatin1String("RClosedArrow")) {
        p.drawPolygon(arms(sign));
    } else if (name == QLatin1String("Slash")) {
        p.drawLine(at + 2 * u * dir(angle - 117), at - 2 * u * dir(angle - 117));
    }
}

// Where the line of a menu image starts and ends, leaving room for the ends.
double lineStart(const QString &start)
{
    static const QStringList wide{"Circle", "Slash", "Diamond", "Square"};
    static const QStringList flush{"Butt", "None", "OpenArrow", "ClosedArrow"};
    // A circle of radius 5 starting at 10 covers x from 5 to 15. "None" needs no room and starts
    // at 14 - 8 = 6.
    return (wide.contains(start) ? 10 : 14) - (flush.contains(start) ? 8 : 0);
}

double lineEnd(const QString &end)
{
    static const QStringList wide{"Circle", "Slash", "Diamond", "Square"};
    static const QStringList flush{"Butt", "None", "OpenArrow", "ClosedArrow"};
    // The mirror image of lineStart in a picture 44 wide: "None" runs from 6 to 38 and "Circle"
    // from 10 to 34, each pair adding up to 44. A change to one function needs the same change in
    // the other.
    return (wide.contains(end) ? 34 : 30) + (flush.contains(end) ? 8 : 0);
}

QIcon styleIcon(int style, const QString &start = QStringLiteral("None"), const QString &end = QStringLiteral("None"))
{
    return RZVectorIcon(QSize(44, 14), [=](QPainter &p) {
        if (style == 0) {
            // No line: a crossed-out box in grey.
            p.setPen(QPen(QColor(160, 160, 160), 1));
            p.drawRect(QRectF(18, 3, 8, 8));
            p.drawLine(QPointF(18, 3), QPointF(26, 11));
            return;
        }
        QPen pen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        const QVariantList lengths = rzpath::patternArrayFromStyle(style);
        if (!lengths.isEmpty()) {
            QList<qreal> dashes;
            for (const QVariant &v : lengths)
                if (v.toDouble() > 0)
                    dashes.append(v.toDouble());
            // A pen pattern consists of pairs of dash and gap. Dropping the zeros can leave an odd
            // count, so the last length is repeated: 4, 2, 1, 0 becomes 4, 2, 1, 1.
            if (dashes.size() % 2)
                dashes.append(dashes.last());
            // QPen counts dash lengths in pen widths, so with this pen of width 2 a length of 3 is
            // drawn 6 long.
            pen.setDashPattern(dashes);
        }
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QPointF from(lineStart(start), 7), to(lineEnd(end), 7);
        p.drawLine(from, to);
        // Back to a solid pen, or the dashes would break up the small outlines of the line ends.
        pen.setStyle(Qt::SolidLine);
        p.setPen(pen);
        drawEnd(p, start, from, 0, true, 5);
        drawEnd(p, end, to, 0, false, 5);
    });
}

const QString &endpointsKey()
{
    static const QString key = QStringLiteral("strokeEndpoints");
    return key;
}

} // namespace

RZStrokeStylePopUpButton::RZStrokeStylePopUpButton(QWidget *parent) : RZEditingBarStyleControl(parent)
{
    setObjectName(QStringLiteral("strokeStylePopup"));
    setToolTip(RZLocalizedString(QStringLiteral("Line Style")));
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
    const QStringList &names = lineEndNames();
    for (const bool start : {true, false}) {
        QMenu *ends = m_menu->addMenu(RZLocalizedTitle(QString::fromLatin1(start ? "Start" : "End")));
        (start ? m_startMenu : m_endMenu) = ends;
        for (int index = 0; index < names.size(); ++index) {
            QAction *item = ends->addAction(start ? styleIcon(1, names.at(index)) : styleIcon(1, QStringLiteral("None"), names.at(index)),
                                            RZLocalizedTitle(names.at(index)));
            // Start items are numbered from 10 and end items from 20, clear of the styles 0 to 5.
            // The ten names fill 10 to 19 and 20 to 29, so an eleventh would make the two ranges
            // overlap. showEndpoints subtracts the same bases.
            item->setData((start ? 10 : 20) + index);
            item->setCheckable(true);
            connect(item, &QAction::triggered, this, [this, start, index] { chooseEndpoint(start, index); });
        }
    }
    setMenu(m_menu);
    // Comes last because it reads the registered defaults and walks all three menus.
    refresh();
}

const QStringList &RZStrokeStylePopUpButton::lineEndNames()
{
    // The position in this list is the index that the menu items and chooseEndpoint use, but the
    // name is what gets stored. Renaming an entry makes saved ends read as none, and drawEnd,
    // lineStart and lineEnd compare against the same spelling.
    static const QStringList names{"None",      "Circle",     "Diamond",     "Square",       "Butt",
                                   "OpenArrow", "ROpenArrow", "ClosedArrow", "RClosedArrow", "Slash"};
    return names;
}

// Accepts a string list as well as text. One unknown name discards both: "Circle,Foo" gives none
// at either end. The result has exactly two entries whatever comes in, which the callers that
// index it rely on.
QStringList RZStrokeStylePopUpButton::validEndpoints(const QVariant &value)
{
    // Stored as "start,end"; anything but two known names reads as none.
    const QStringList parts = value.typeId() == QMetaType::QStringList ? value.toStringList()
                                                                      : value.toString().split(u',');
    if (parts.size() == 2 && lineEndNames().contains(parts.at(0).trimmed())
        && lineEndNames().contains(parts.at(1).trimmed()))
        return {parts.at(0).trimmed(), parts.at(1).trimmed()};
    return {QStringLiteral("None"), QStringLiteral("None")};
}

QStringList RZStrokeStylePopUpButton::defaultEndpointsForPaletteState(int state)
{
    return validEndpoints(defaults().objectForKey(keyForPaletteState(state, endpointsKey())));
}

void RZStrokeStylePopUpButton::chooseEndpoint(bool start, int index)
{
    if (index < 0 || index >= lineEndNames().size())
        return;
    // Only one end changes, so the other is taken from the pair last shown. The selection receives
    // the pair as a list, the defaults as text such as "Circle,None".
    QStringList ends = m_endpoints.size() == 2 ? m_endpoints : validEndpoints({});
    ends[start ? 0 : 1] = lineEndNames().at(index);
    if (RZPDFDocDisplay *view = docDisplay(); view && hasSelection())
        RZPDFDocDisplayAttributes::of(*view).setValueOfSelection(Attribute::StrokeEndpoints, ends);
    else
        defaults().setObject(keyForPaletteState(m_paletteState, endpointsKey()), ends.join(u','));
    refresh();
    emit styleChanged();
}

void RZStrokeStylePopUpButton::showEndpoints(bool visible, const QStringList &endpoints)
{
    m_endpointsVisible = visible;
    // Hidden line ends show as none.
    m_endpoints = visible ? validEndpoints(endpoints) : validEndpoints({});
    for (QMenu *ends : {m_startMenu, m_endMenu}) {
        ends->menuAction()->setVisible(visible);
        const int base = ends == m_startMenu ? 10 : 20;
        const QString &current = m_endpoints.at(ends == m_startMenu ? 0 : 1);
        for (QAction *item : ends->actions()) {
            // Relies on m_style being up to date. Without a line no end can be chosen or ticked,
            // though m_endpoints keeps the pair.
            item->setEnabled(m_style != 0);
            // Tag 23 in the end menu is index 3, "Square". value() returns an empty string for an
            // index out of range, which matches no name.
            item->setChecked(m_style != 0 && lineEndNames().value(item->data().toInt() - base) == current);
        }
    }
}

void RZStrokeStylePopUpButton::registerDefaults()
{
    QVariantMap values;
    // Ends are registered for each state listed, although with nothing selected refresh offers
    // them for state 102 only.
    for (int state : {10, 24, 25, 98, 99, 100, 101, 102, 103})
    {
        values.insert(keyForPaletteState(state, patternKey()), QStringLiteral("solid"));
        values.insert(keyForPaletteState(state, endpointsKey()), QStringLiteral("None,None"));
    }
    defaults().registerDefaults(values);
}

int RZStrokeStylePopUpButton::defaultStyleForPaletteState(int state)
{
    // Empty text does not split into four parts and so reads as solid.
    return styleOfValue(defaults().objectForKey(keyForPaletteState(state, patternKey())));
}

void RZStrokeStylePopUpButton::setDefaultStyleForPaletteState(int style, int state)
{
    defaults().setObject(keyForPaletteState(state, patternKey()), patternValue(style));
}

// Empty for style 0 as well as style 1, so a caller that must tell no line from a solid one has to
// ask selectedStyle too.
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
            // Solid passes an empty list, which takes the dashes away.
            attributes.setValueOfSelection(Attribute::Pattern, rzpath::patternArrayFromStyle(style));
            // A line chosen for objects without one gets the thinnest width.
            if (attributes.selectedStrokeWidth() <= 0)
                attributes.setValueOfSelection(Attribute::StrokeWidth, 1.0f);
        }
    } else {
        setDefaultStyleForPaletteState(style, m_paletteState);
        // Style and width are separate defaults shown by separate buttons, and both have to agree
        // on whether there is a line. Choosing Dashed at width 0 stores width 1; at width 4 the 4
        // stays. RZStrokeWidthPopUpButton::chooseWidth keeps the same rule from its side.
        const QString widthKey = keyForPaletteState(m_paletteState, QStringLiteral("strokeWidth"));
        // Only a change between no line and a line reaches the width.
        if (style == 0)
            defaults().setObject(widthKey, 0.0);
        else if (defaults().doubleForKey(widthKey) <= 0)
            defaults().setObject(widthKey, 1.0);
    }
    refresh();
    // Sent after refresh, so a listener that asks for the style or the ends gets the new ones.
    emit styleChanged();
}

void RZStrokeStylePopUpButton::refresh()
{
    bool lines = false;
    QStringList ends;
    if (RZPDFDocDisplay *view = docDisplay(); view && hasSelection()) {
        RZPDFDocDisplayAttributes &attributes = RZPDFDocDisplayAttributes::of(*view);
        // The width is asked first: objects without one count as no line even if they still carry
        // a dash pattern.
        if (attributes.selectedStrokeWidth() <= 0) {
            m_style = 0;
        } else {
            const int style = rzpath::styleFromPatternArray(attributes.selectedValue(Attribute::Pattern).toList());
            // A pattern that is none of the dash styles is shown as solid; showing it changes
            // nothing in the object.
            m_style = style >= 2 ? style : 1;
        }
        // A single object of another kind is enough to hide the end menus, and then the ends are
        // not read at all.
        lines = true;
        for (const RZPDFImprintPtr &object : view->selection().selection())
            lines = lines && object->kind() == RZPDFImprint::Kind::AnnotationLine;
        if (lines)
            ends = attributes.selectedValue(Attribute::StrokeEndpoints).toStringList();
    } else {
        m_style = defaultStyleForPaletteState(m_paletteState);
        lines = m_paletteState == 102;
        ends = defaultEndpointsForPaletteState(m_paletteState);
    }
    // The order matters from here on: showEndpoints is given the enabled state set on this line,
    // and the icon then uses the m_endpoints that showEndpoints has stored.
    setEnabled(lineStylesApply());
    showEndpoints(lines && isEnabled(), ends);
    setIcon(styleIcon(m_style, m_endpoints.at(0), m_endpoints.at(1)));
    // The Start and End entries are skipped, since they carry no tag and their empty data would
    // read as 0, the tag of no line.
    for (QAction *item : m_menu->actions())
        if (!item->menu())
            item->setChecked(item->data().toInt() == m_style);
}
