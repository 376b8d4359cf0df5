/*
 * Handles combo boxes and list boxes: their options, the chosen value and the drawn appearance.
 * Each option pairs an export value, which the field stores, with a display text, which the user
 * sees, and the lookups here translate between the two and row numbers. Once a value is written,
 * valueWritten() derives the selected indices from it. update() paints either the combo's one line
 * or the list's rows into a small PDF and installs that as the appearance.
 */
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFPainting.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

namespace {
// The pale blue other form programs mark chosen list rows with.
const QColor selectionColor(153, 193, 218);
} // namespace

KWPDFAnnotationWidgetChoice::Ptr KWPDFAnnotationWidgetChoice::initChoice(const QString &name, bool isCombo,
                                                                        const std::shared_ptr<KWPDFPage> &page)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationWidgetChoice>();
    // The field starts with no options; without the combo flag it is a list box.
    if (!createWidget(a.get(), "Ch", name, QRectF(0, 0, 100, 24), page,
                      {{"Ff", KWPDFMakeInteger(isCombo ? 1 << (FieldCombo - 1) : 0)}, {"Opt", KWPDFMakeArray({})}}))
        return nullptr;
    return a;
}

bool KWPDFAnnotationWidgetChoice::combo() const
{
    return fieldFlag(FieldCombo);
}

void KWPDFAnnotationWidgetChoice::setCombo(bool combo)
{
    // This flag picks the branch update() draws, so the appearance has to be redone.
    setFieldFlag(FieldCombo, combo);
    appearanceChanged();
}

bool KWPDFAnnotationWidgetChoice::allowEdit() const
{
    return fieldFlag(FieldEdit);
}

void KWPDFAnnotationWidgetChoice::setAllowEdit(bool edit)
{
    // update() does not look at this flag, so the drawing is not marked as changed.
    setFieldFlag(FieldEdit, edit);
}

bool KWPDFAnnotationWidgetChoice::multiSelect() const
{
    return fieldFlag(FieldMultiSelect);
}

void KWPDFAnnotationWidgetChoice::setMultiSelect(bool multi)
{
    setFieldFlag(FieldMultiSelect, multi);
}

QList<QPair<QString, QString>> KWPDFAnnotationWidgetChoice::options() const
{
    QList<QPair<QString, QString>> out;
    // Options may sit on a parent field shared by several widgets, so the lookup goes through
    // inheritance.
    const QList<KWPDFObject> opt = inheritedValue("Opt").arrayValue();
    for (const KWPDFObject &item : opt) {
        // A limit on the rows taken, so that an enormous array can't tie up every lookup.
        if (out.size() >= 100000)
            break;
        const KWPDFObject v = item.resolved();
        // A two-part entry is export value, then display text. An array with fewer than two parts
        // gives no row, and a plain entry serves as both.
        if (v.objectType() == KWPDFObject::Array) {
            const QList<KWPDFObject> pair = v.arrayValue();
            if (pair.size() >= 2)
                out.append({pair[0].resolved().stringValue(), pair[1].resolved().stringValue()});
        } else {
            out.append({v.stringValue(), v.stringValue()});
        }
    }
    return out;
}

void KWPDFAnnotationWidgetChoice::setOptions(const QList<QPair<QString, QString>> &options)
{
    QList<KWPDFObject> opt;
    for (const auto &[exportValue, display] : options) {
        // Equal halves are written as one string, so Red stays Red, while "us" with "United
        // States" becomes an array of two. options() reads both forms back as pairs.
        if (exportValue == display)
            opt.append(KWPDFMakeString(display));
        else
            opt.append(KWPDFMakeArray({KWPDFMakeString(exportValue), KWPDFMakeString(display)}));
    }
    setFieldEntry("Opt", KWPDFMakeArray(opt));
    appearanceChanged();
}

int KWPDFAnnotationWidgetChoice::optionCount() const
{
    return int(options().size());
}

QString KWPDFAnnotationWidgetChoice::valueForItemAtIndex(int index) const
{
    const auto opts = options();
    return index >= 0 && index < opts.size() ? opts[index].second : QString();
}

QString KWPDFAnnotationWidgetChoice::exportValueForIndex(int index) const
{
    const auto opts = options();
    return index >= 0 && index < opts.size() ? opts[index].first : QString();
}

int KWPDFAnnotationWidgetChoice::exportIndexForValue(const QString &value) const
{
    const auto opts = options();
    // With duplicate export values the first row wins; -1 means no match.
    for (int i = 0; i < opts.size(); ++i)
        if (opts[i].first == value)
            return i;
    return -1;
}

QString KWPDFAnnotationWidgetChoice::exportValueForTitle(const QString &title) const
{
    for (const auto &[exportValue, display] : options())
        if (display == title)
            return exportValue;
    return {};
}

QList<QVariantMap> KWPDFAnnotationWidgetChoice::optionsController() const
{
    QList<QVariantMap> out;
    for (const auto &[exportValue, display] : options())
        out.append({{QStringLiteral("name"), display}, {QStringLiteral("value"), exportValue}});
    return out;
}

QStringList KWPDFAnnotationWidgetChoice::itemTitles() const
{
    QStringList out;
    for (const auto &option : options())
        out.append(option.second);
    return out;
}

QString KWPDFAnnotationWidgetChoice::formattedValue() const
{
    // Falls back to the field's own value when no formatted text is stored.
    const KWPDFObject f = objectForKey(formattedKey);
    return f.objectType() == KWPDFObject::String ? f.stringValue() : stringValue();
}

void KWPDFAnnotationWidgetChoice::setFormattedValue(const QString &value)
{
    setObjectForKey(formattedKey, KWPDFMakeString(value));
}

void KWPDFAnnotationWidgetChoice::setExportValue(const QString &value)
{
    setFieldValue(KWPDFMakeString(value));
}

QList<int> KWPDFAnnotationWidgetChoice::selectedRows() const
{
    const KWPDFObject value = this->value();
    // A single value and an array of several are handled alike from here on.
    const QList<KWPDFObject> items =
        value.objectType() == KWPDFObject::Array ? value.arrayValue() : QList<KWPDFObject>{value};
    QList<int> rows;
    for (const KWPDFObject &item : items) {
        if (!item.isValid() || item.objectType() == KWPDFObject::Null)
            continue;
        // Values that match no option are left out, and duplicates count once.
        if (const int row = exportIndexForValue(KWPDFStringValueOf(item)); row >= 0 && !rows.contains(row))
            rows.append(row);
    }
    // The index array of a choice field is kept in ascending order. With options a, b and c, the
    // value [c, a] gives rows 0 and 2.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void KWPDFAnnotationWidgetChoice::valueWritten()
{
    // The selected indices follow the value: readers that go by them must
    // not show the choice made before.
    QList<KWPDFObject> indices;
    for (int row : selectedRows())
        indices.append(KWPDFMakeInteger(row));
    // When no row matches, an empty object is passed instead of an empty array.
    setFieldEntry("I", indices.isEmpty() ? KWPDFObject() : KWPDFMakeArray(indices));
}

void KWPDFAnnotationWidgetChoice::update()
{
    if (!ref()->stale)
        return;
    ref()->stale = false;
    const QSizeF size = rect().size();
    if (size.isEmpty())
        return;
    QString name;
    double pointSize = 0;
    QColor ink;
    getFontName(&name, &pointSize, &ink);
    const QFont font = fontForName(name, pointSize);
    if (!ink.isValid())
        ink = Qt::black;
    const QColor border = color(), background = fillColor();
    const double width = hasBorder() ? strokeWidth() : 0;
    // Shared by both kinds of field. The rectangle is drawn half a line width inside the edge, so
    // the whole border stays within the box.
    const auto frame = [&](QPainter &p, const QRectF &b) {
        if (background.isValid())
            p.fillRect(b, background);
        if (border.isValid() && width > 0) {
            p.setPen(QPen(border, width));
            p.drawRect(b.adjusted(width / 2, width / 2, -width / 2, -width / 2));
        }
    };
    QByteArray pdf;
    if (combo()) {
        // The text may be an export value, in which case its display text is shown. Anything that
        // matches no option appears as it is.
        QString shown = formattedValue();
        if (const int index = exportIndexForValue(shown); index >= 0)
            shown = valueForItemAtIndex(index);
        pdf = kwpdf::paintedPDF(size, [&](QPainter &p, const QRectF &b) {
            frame(p, b);
            // The arrow is black whatever the text colour.
            const double arrow = std::min(8.0, b.height() * 0.4);
            // In a 100 x 24 box the arrow is 8 wide and spans 88 to 96. The text starts at 3 with
            // a width of 83, ending 2 before the arrow; in a very narrow box its width stops at 0.
            const double right = b.width() - 4;
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawPolygon(QPolygonF({QPointF(right - arrow, b.height() / 2 - arrow / 4),
                                     QPointF(right, b.height() / 2 - arrow / 4),
                                     QPointF(right - arrow / 2, b.height() / 2 + arrow / 4)}));
            p.setFont(font);
            p.setPen(ink);
            // Two extra units above and below leave the text centred but give tall letters room
            // before they are cut off.
            p.drawText(QRectF(3, -2, std::max(0.0, right - arrow - 5), b.height() + 4),
                       Qt::AlignLeft | Qt::AlignVCenter, shown);
        });
    } else {
        // A list shows its rows from the top index down, the chosen ones
        // on a highlight, as it looks while it is being chosen from.
        const QStringList titles = itemTitles();
        const QList<int> chosen = selectedRows();
        const KWPDFObject ti = inheritedValue("TI");
        // The top index is held within the rows: 9 in a list of five becomes 4, and an empty list
        // gives 0. Clamping comes before the conversion to int, so a huge number can't wrap round.
        const int top = ti.objectType() == KWPDFObject::Integer
            ? int(std::clamp<qint64>(ti.integerValue(), 0, std::max<qint64>(0, titles.size() - 1)))
            : 0;
        pdf = kwpdf::paintedPDF(size, [&](QPainter &p, const QRectF &b) {
            frame(p, b);
            const QRectF inside = b.adjusted(width, width, -width, -width);
            // Long titles and a half-visible last row are cut at the border's inner edge and don't
            // run over it.
            p.setClipRect(inside);
            p.setFont(font);
            // Measured for the device being painted on, so that rows match the height of the text
            // drawn there.
            const double rowHeight = QFontMetricsF(font, p.device()).height();
            for (int row = top; row < titles.size(); ++row) {
                const QRectF line(inside.left(), inside.top() + (row - top) * rowHeight, inside.width(), rowHeight);
                // Rows past the bottom edge are not drawn, which keeps long lists cheap.
                if (line.top() >= inside.bottom())
                    break;
                // The highlight goes down before the text, which it would otherwise cover.
                if (chosen.contains(row))
                    p.fillRect(line, selectionColor);
                p.setPen(ink);
                p.drawText(line.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, titles[row]);
            }
        });
    }
    // If the painted data can't be opened or installed, drawnByApplication keeps its value.
    auto doc = KWPDFDocument::initWithData(pdf);
    if (doc && setDocument(doc))
        ref()->drawnByApplication = false;   // a new value draws it again
}
