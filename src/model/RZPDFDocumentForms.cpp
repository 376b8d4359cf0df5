/*
 * Answers form questions and makes form changes by walking the document's pages on each call,
 * keeping no state between calls. Searches collect matching imprints into a new list, so results
 * follow page order. The partial-name search and the engine-widget lookup both filter the list
 * from allWidgets, while the name clash check builds on widgetsNamed. Changes are passed to each
 * page in turn.
 */
#include "model/RZPDFDocumentForms.h"

#include "kwpdf/KWPDFAnnotationWidget.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationWidget.h"

#include <QVariantMap>

namespace RZPDFDocumentForms {

bool formFieldRequiredAndNotFilled(const RZPDFDocument &document, RZPDFImprintPtr *first)
{
    const auto engine = document.pdfDocument();
    // When the answer is false, here or at the end, `first` is left untouched, so callers should
    // read it only after true.
    if (!engine || !engine->hasFields())
        return false;
    // Values are gathered from all pages before any page is checked: a field on page 1 may get its
    // value from a namesake on page 3, and a single merged loop would report it as missing.
    QVariantMap values;
    for (const RZPDFPagePtr &page : document.pages())
        page->widgetValuesInto(values);
    for (const RZPDFPagePtr &page : document.pages()) {
        const RZPDFImprintList missing = page->widgetsRequiredAndNotFilledValuesFrom(values);
        if (!missing.empty()) {
            if (first)
                *first = missing.front();
            return true;
        }
    }
    return false;
}

void renameDuplicatedFieldNamesIn(RZPDFDocument &document, RZPDFPage &page)
{
    page.renameFieldsNamedIn(document.widgetNames());
}

void resetForm(RZPDFDocument &document)
{
    for (const RZPDFPagePtr &page : document.pages())
        page->resetForm();
    // Told once, after the last page is reset, not once per page.
    document.somePagesChanged();
}

void setFieldNameValue(RZPDFDocument &document, const QString &name, const QString &value)
{
    for (const RZPDFPagePtr &page : document.pages())
        page->setFieldNameValue(name, value);
}

RZPDFImprintList widgetsNamed(RZPDFDocument &document, const QString &name)
{
    RZPDFImprintList found;
    for (const RZPDFPagePtr &page : document.pages()) {
        const RZPDFImprintList named = page->widgetsNamed(name);
        found.insert(found.end(), named.begin(), named.end());
    }
    return found;
}

RZPDFImprintList allWidgets(RZPDFDocument &document)
{
    RZPDFImprintList found;
    for (const RZPDFPagePtr &page : document.pages())
        for (const RZPDFImprintPtr &imprint : page->imprints())
            if (dynamic_cast<const RZPDFAnnotationWidget *>(imprint.get()))
                found.push_back(imprint);
    return found;
}

RZPDFImprintList fieldsWithPartialName(RZPDFDocument &document, const QString &partial)
{
    RZPDFImprintList found;
    // The dot keeps whole name parts apart: "address" finds "address.city" but neither "address"
    // itself nor "address2.city".
    const QString prefix = partial + QLatin1Char('.');
    for (const RZPDFImprintPtr &imprint : allWidgets(document))
        if (imprint->kind() != RZPDFImprint::Kind::WidgetSignature && imprint->fieldName().startsWith(prefix))
            found.push_back(imprint);
    return found;
}

RZPDFImprintPtr widgetForPDFWidget(RZPDFDocument &document, const std::shared_ptr<KWPDFAnnotationWidget> &widget)
{
    if (!widget)
        return nullptr;
    for (const RZPDFImprintPtr &imprint : allWidgets(document)) {
        // The static_cast relies on the dynamic_cast filter in allWidgets; letting other imprints
        // into that list would make it undefined behaviour.
        const auto *field = static_cast<const RZPDFAnnotationWidget *>(imprint.get());
        const auto engine = field->pdfWidget();
        // Wrappers of one annotation may differ; the object number does not.
        if (engine && (engine == widget || (engine->objectNumber() == widget->objectNumber()
                                            && engine->annotationDocument() == widget->annotationDocument())))
            return imprint;
    }
    return nullptr;
}

bool isNameRepeated(RZPDFDocument &document, const RZPDFImprint *selected, const QString &name)
{
    if (!selected || !selected->answersFieldName())
        return false;
    for (const RZPDFImprintPtr &field : widgetsNamed(document, name))
        if (field.get() != selected && field->className() != selected->className())
            return true;
    return false;
}

QString newFieldName(const RZPDFDocument *document, const QString &base)
{
    const QStringList names = document ? document->widgetNames() : QStringList();
    // Ends because the list of names is finite. With "Text1" and "Text3" taken, base "Text" gives
    // "Text2"; without a document it gives "Text1". The name is not reserved, so asking again
    // before it is used gives the same one.
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!names.contains(name))
            return name;
    }
}

} // namespace RZPDFDocumentForms
