/*
 * Writes values and signature appearances into form fields, redraws them and registers the way
 * back. commitValue() compares, applies through applyValue(), announces and then registers an undo
 * that calls commitValue() again with the old value, so undo and redo announce their values too.
 * swapSignature() works the same way, but runs after its caller has already set the new
 * appearance. The undo steps hold the document and field weakly and do nothing once either is
 * gone.
 */
#include "model/edits/RZPDFFormFieldEdit.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "kwpdf/KWPDFAnnotationWidgetSignature.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QPointer>

namespace {

// Null both for an imprint that is no form field and for a field whose engine widget is not a T,
// so callers test one result.
template <class T>
std::shared_ptr<T> engineOf(const RZPDFImprint &field)
{
    const auto *widget = dynamic_cast<const RZPDFAnnotationWidget *>(&field);
    return widget ? std::dynamic_pointer_cast<T>(widget->pdfWidget()) : nullptr;
}

} // namespace

void RZPDFFormFieldEdit::redrawn(const RZPDFImprintPtr &field)
{
    const auto *widget = dynamic_cast<const RZPDFAnnotationWidget *>(field.get());
    if (!widget)
        return;
    if (const auto engine = widget->pdfWidget())
        engine->update();
    // The picture the page keeps of the field goes stale with it.
    if (const RZPDFPagePtr page = field->page()) {
        // The field stays where it is, so the same rectangle serves as the new and the previous
        // one.
        const QRectF bounds = field->bounds();
        page->pageChangedRectPrevRect(field, bounds, bounds);
    }
}

void RZPDFFormFieldEdit::applyValue(RZPDFDocument &document, const QString &name, const QVariant &value)
{
    // Looked up once and used twice: for writing a list and, for either kind of value, for the
    // redraw below.
    const RZPDFImprintList named = RZPDFDocumentForms::widgetsNamed(document, name);
    if (value.typeId() == QMetaType::QStringList) {
        // A list becomes an array of strings, set only in the choice fields of that name; fields
        // of another type are skipped but still redrawn.
        QList<KWPDFObject> items;
        for (const QString &item : value.toStringList())
            items.append(KWPDFMakeString(item));
        for (const RZPDFImprintPtr &field : named)
            if (const auto choice = engineOf<KWPDFAnnotationWidgetChoice>(*field))
                choice->setFieldValue(KWPDFMakeArray(items));
    } else {
        RZPDFDocumentForms::setFieldNameValue(document, name, value.toString());
    }
    for (const RZPDFImprintPtr &field : named)
        redrawn(field);
    document.updateChangeCount(platform::Document::ChangeDone);
}

void RZPDFFormFieldEdit::commitValue(RZPDFDocument &document, const RZPDFImprintPtr &field, const QVariant &value)
{
    auto *widget = dynamic_cast<RZPDFAnnotationWidget *>(field.get());
    if (!widget)
        return;
    const QString name = widget->fieldName();
    QVariant old = widget->valueOrNil();
    // A field without a value counts as holding empty text: setting "" on it is then no change,
    // and undoing a first entry writes "" back.
    if (!old.isValid())
        old = QString();
    if (old == value)
        return;
    // Applied before the announcement, so whoever receives it finds the fields already holding the
    // value.
    applyValue(document, name, value);
    // Once per change, for calculations and scripts.
    const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char('|'))
                                                                   : value.toString();
    platform::NotificationCenter::defaultCenter().post(
        RZPDFEditFieldChangedNotification, &document,
        {{QStringLiteral("fieldName"), name}, {QStringLiteral("value"), text},
         {QStringLiteral("widget"), QVariant::fromValue(field)}});
    platform::UndoManager *undo = document.undoManager();
    if (!undo)
        return;
    // Undoing puts the old value back (and registers the redo in turn).
    QPointer<RZPDFDocument> target(&document);
    std::weak_ptr<RZPDFImprint> weak = field;
    undo->registerUndo(&document, [target, weak, old] {
        if (const auto f = weak.lock(); target && f)
            commitValue(*target, f, old);
    });
    undo->setActionName(QStringLiteral("Fill Form Field"));
}

void RZPDFFormFieldEdit::swapSignature(RZPDFDocument &document, const RZPDFImprintPtr &field,
                                       const QByteArray &previous)
{
    // The appearance just set is the redo of putting the previous one back.
    const auto engine = engineOf<KWPDFAnnotationWidgetSignature>(*field);
    redrawn(field);
    if (!engine)
        return;
    document.updateChangeCount(platform::Document::ChangeDone);
    // Read while the new appearance is still in place. If A was replaced by B, this step keeps A
    // as previous and B as current; undoing sets A and calls this method with B, which registers
    // the redo.
    const QByteArray current = engine->pdfDataForAppearance(QStringLiteral("N"));
    platform::UndoManager *undo = document.undoManager();
    if (!undo)
        return;
    QPointer<RZPDFDocument> target(&document);
    std::weak_ptr<RZPDFImprint> weak = field;
    undo->registerUndo(&document, [target, weak, previous, current] {
        const auto f = weak.lock();
        const auto e = f ? engineOf<KWPDFAnnotationWidgetSignature>(*f) : nullptr;
        if (!target || !e)
            return;
        // Empty data means the field had no appearance before, so there is no document to load and
        // an empty one is rendered.
        if (previous.isEmpty())
            e->renderSignatureAppearance({});
        else if (const auto doc = KWPDFDocument::initWithData(previous))
            e->setDocument(doc);
        swapSignature(*target, f, current);
    });
    undo->setActionName(RZLocalizedString(QStringLiteral("Signature")));
}
