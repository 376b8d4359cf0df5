#pragma once

#include "model/RZPDFPage.h"

#include <QString>
#include <QStringList>

#include <memory>

class KWPDFAnnotationWidget;
class RZPDFDocument;
class RZPDFPage;

// The form operations of a document, answered from its page list at the
// moment of the call: page by page in order, within a page in object order.
namespace RZPDFDocumentForms {

// A required field that is empty: the first such field (page order, then
// object order) through `first`. Among same-named fields of one kind the
// last one's value counts for all; text of only spaces and line breaks is
// empty.
bool formFieldRequiredAndNotFilled(const RZPDFDocument &document, RZPDFImprintPtr *first = nullptr);
// Renames the fields of a page about to join the document whose names are
// taken there (base name plus the first free number); fields that shared a
// name keep sharing the new one.
void renameDuplicatedFieldNamesIn(RZPDFDocument &document, RZPDFPage &page);
// Every field back to its default value.
void resetForm(RZPDFDocument &document);
// Every field of that name takes the value.
void setFieldNameValue(RZPDFDocument &document, const QString &name, const QString &value);
RZPDFImprintList widgetsNamed(RZPDFDocument &document, const QString &name);
// Every form field of every page, signature fields included.
RZPDFImprintList allWidgets(RZPDFDocument &document);
// The fields a script reaches under a partial name: those named
// "partial.something" (signature fields passed over).
RZPDFImprintList fieldsWithPartialName(RZPDFDocument &document, const QString &partial);
// The field that wraps an engine widget, or null.
RZPDFImprintPtr widgetForPDFWidget(RZPDFDocument &document, const std::shared_ptr<KWPDFAnnotationWidget> &widget);
// Whether naming `selected` `name` clashes with a field of another kind
// (fields of one kind may share a name: they are one field). Nothing
// selected, or an object without a field name: no clash.
bool isNameRepeated(RZPDFDocument &document, const RZPDFImprint *selected, const QString &name);
// `base` followed by the first number no field of the document has.
QString newFieldName(const RZPDFDocument *document, const QString &base);

} // namespace RZPDFDocumentForms
