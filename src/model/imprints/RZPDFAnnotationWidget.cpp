/*
 * Gives form-field annotations one way to read and write their engine widget. Methods ask
 * pdfWidget for the engine object anew and back out quietly when there is none, so no field state
 * is cached here. Values end in the virtual setValue, which both resetForm and setFieldNameValue
 * call, so a field kind changes how it stores a value by overriding that one method. Style goes
 * through accessFieldStyle, which field kinds call from accessAttribute for the attributes they
 * show.
 */
#include "model/imprints/RZPDFAnnotationWidget.h"

#include "kwpdf/KWPDFAnnotationWidget.h"
#include "model/RZPDFDocumentForms.h"
#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"

// Null when the wrapper has no engine object or one of another type, so each caller tests the
// result.
std::shared_ptr<KWPDFAnnotationWidget> RZPDFAnnotationWidget::pdfWidget() const
{
    return std::dynamic_pointer_cast<KWPDFAnnotationWidget>(pdfImprint());
}

QString RZPDFAnnotationWidget::fieldName() const
{
    const auto widget = pdfWidget();
    return widget ? widget->fieldName() : QString();
}

void RZPDFAnnotationWidget::setFieldName(const QString &name)
{
    const auto widget = pdfWidget();
    // An equal name has to stop here: going on would take the widget out of a field it may share
    // with others.
    if (!widget || widget->fieldName() == name)
        return;
    // Only this widget is renamed: the widgets it shared a field with keep
    // theirs.
    widget->leaveField(name);
    // Same-named fields of one kind are one field: in the file this widget
    // becomes one of that field's widgets, as other readers expect.
    const RZPDFPagePtr owner = page();
    // Without a page or a document there are no other fields to look through, and the widget keeps
    // its new name alone.
    RZPDFDocument *document = owner ? owner->document() : nullptr;
    if (!document)
        return;
    // One successful join is enough, as it makes this widget part of the whole field. A join that
    // fails lets the next widget of that name be tried.
    for (const RZPDFImprintPtr &other : RZPDFDocumentForms::widgetsNamed(*document, name)) {
        const auto *field = dynamic_cast<const RZPDFAnnotationWidget *>(other.get());
        // The renamed widget may itself be in the list, so this wrapper is skipped, and so is
        // another wrapper of the same engine object.
        const auto engine = field && field != this ? field->pdfWidget() : nullptr;
        if (engine && engine != widget && widget->joinFieldOf(*engine))
            break;
    }
}

bool RZPDFAnnotationWidget::required() const
{
    const auto widget = pdfWidget();
    return widget && widget->required();
}

QVariant RZPDFAnnotationWidget::valueOrNil() const
{
    const auto widget = pdfWidget();
    const QString value = widget ? widget->stringValue() : QString();
    return value.isEmpty() ? QVariant() : QVariant(value);
}

void RZPDFAnnotationWidget::setFieldNameValue(const QString &name, const QString &value)
{
    // Another field's name is ignored, so a caller can offer one pair to field after field.
    if (name == fieldName())
        setValue(value);
}

void RZPDFAnnotationWidget::setValue(const QString &value)
{
    const auto widget = pdfWidget();
    if (widget && widget->stringValue() != value)
        widget->setFieldValue(KWPDFMakeString(value));
}

void RZPDFAnnotationWidget::resetForm()
{
    const auto widget = pdfWidget();
    if (!widget)
        return;
    // A field without a default is cleared. The virtual setValue then applies the field kind's own
    // rules.
    const KWPDFObject fallback = widget->defaultValue();
    const QString value = fallback.isValid() ? KWPDFStringValueOf(fallback) : QString();
    setValue(value);
}

void RZPDFAnnotationWidget::draw(RZCanvas &canvas)
{
    const std::shared_ptr<KWPDFAnnotationWidget> widget = pdfWidget();
    if (canvas.isDrawingToScreen() && canvas.options().highlightFormFields && widget
        && !widget->fillColor().isValid())
        canvas.painter().fillRect(boundsWithRotation(nullptr).normalized(), QColor::fromRgbF(0.5, 0.5, 0.5, 0.2));
    RZPDFAnnotation::draw(canvas);
}

bool RZPDFAnnotationWidget::accessFieldStyle(Attribute attribute, const QVariant *write, QVariant *read)
{
    const auto widget = pdfWidget();
    if (!widget)
        return false;
    // The undo of the change marks the document; only the picture follows here.
    const auto written = [this] { rerender(); };
    using Widget = KWPDFAnnotationWidget;
    // Member pointers let one lambda serve both the border and the fill colour, for reading and
    // for writing.
    const auto widgetColor = [&](QColor (Widget::*get)() const, void (Widget::*set)(const QColor &)) {
        return accessWith(
            write, read, [&] { return colorValue((widget.get()->*get)()); },
            [&](const QVariant &v) {
                (widget.get()->*set)(v.value<QColor>());
                written();
            });
    };
    switch (attribute) {
    case Attribute::StrokeColor:
        return widgetColor(&Widget::color, &Widget::setColor);
    case Attribute::FillColor:
    case Attribute::TextBackgroundColor:
        return widgetColor(&Widget::fillColor, &Widget::setFillColor);
    case Attribute::TextColor:
        return accessWith(
            write, read,
            [&] {
                QColor color;
                widget->getFontName(nullptr, nullptr, &color);
                return colorValue(color);
            },
            [&](const QVariant &v) {
                // A field's text needs a colour: none stands for black.
                const QColor color = v.value<QColor>();
                widget->setTextColor(color.isValid() ? color : QColor(Qt::black));
                written();
            });
    case Attribute::StrokeWidth:
        // Width and dash go through inherited helpers and do not call written().
        return accessWith(
            write, read, [this] { return QVariant(engineStrokeWidth()); },
            [this](const QVariant &v) { setEngineStrokeWidth(v.toFloat()); });
    case Attribute::Pattern:
        return accessWith(
            write, read, [this] { return listValue(patternArrayOfEngine()); },
            [this](const QVariant &v) { setEnginePattern(v.toList()); });
    default:
        return false;
    }
}
