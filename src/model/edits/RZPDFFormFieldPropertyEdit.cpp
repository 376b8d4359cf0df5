/*
 * Changes the properties, submit action and name of form fields as undoable steps. change() brings
 * a value to the type the field reads back and passes it to put(), which notes the old values,
 * writes the new ones, redraws and registers a step calling put() with the old ones; undo and redo
 * thus share one path. putSubmitAction() and renameTo() follow the same pattern. value() both
 * reads a property and tells whether the field has it, an invalid QVariant meaning it has not.
 * Steps hold document and field weakly and do nothing once either is gone.
 */
#include "model/edits/RZPDFFormFieldPropertyEdit.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetButtonSubmit.h"
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "kwpdf/KWPDFAnnotationWidgetText.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/edits/RZPDFFormFieldEdit.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/UndoManager.h"

#include <QPointer>

#include <utility>

namespace {

using FieldProperty = RZPDFFormFieldPropertyEdit::Property;
using Values = QList<std::pair<FieldProperty, QVariant>>;

std::shared_ptr<KWPDFAnnotationWidget> engineOf(const RZPDFImprint &field)
{
    const auto *widget = dynamic_cast<const RZPDFAnnotationWidget *>(&field);
    return widget ? widget->pdfWidget() : nullptr;
}

// Returns the text before translation; put() passes it through RZLocalizedString. The three layout
// properties share one name.
QString actionName(FieldProperty property)
{
    switch (property) {
    case FieldProperty::DefaultValue: return QStringLiteral("Change Default Value");
    case FieldProperty::ToolTip: return QStringLiteral("Change Tool Tip");
    case FieldProperty::Required: return QStringLiteral("Change Required");
    case FieldProperty::MaxLength: return QStringLiteral("Change Character Limit");
    case FieldProperty::MultiLine:
    case FieldProperty::Scroll:
    case FieldProperty::SizeToFit: return QStringLiteral("Change Field Layout");
    case FieldProperty::CheckByDefault: return QStringLiteral("Change Check by Default");
    case FieldProperty::AppearanceStyle: return QStringLiteral("Change Style");
    case FieldProperty::ButtonTitle: return QStringLiteral("Change Label");
    case FieldProperty::Options: return QStringLiteral("Change Items");
    }
    return {};
}

// Gives a list of maps, the shape optionsFrom() insists on, so the items read for an undo step
// pass its type checks when written back.
QVariantList optionsOf(const KWPDFAnnotationWidgetChoice &choice)
{
    QVariantList out;
    for (const QVariantMap &item : choice.optionsController())
        out.append(item);
    return out;
}

// Items as the table gives them: each a map with text "name" and "value".
bool optionsFrom(const QVariant &value, QList<QPair<QString, QString>> *options)
{
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    for (const QVariant &item : value.toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            return false;
        const QVariantMap map = item.toMap();
        // The pair is value first, name second: name "Red" with value "r" becomes ("r", "Red"). A
        // key missing from the map gives empty text.
        options->append({map.value(QStringLiteral("value")).toString(), map.value(QStringLiteral("name")).toString()});
    }
    return true;
}

// Writes one property without undo; false when the field has none or the
// value does not fit it.
bool write(const RZPDFImprint &field, FieldProperty property, const QVariant &value)
{
    const auto engine = engineOf(field);
    // Asking value() first is what lets the cases below use text, button or choice without a null
    // check: it is valid only when the field has the type that the property needs. Give a property
    // to another field type there and here together.
    if (!engine || !RZPDFFormFieldPropertyEdit::value(field, property).isValid())
        return false;
    const auto text = std::dynamic_pointer_cast<KWPDFAnnotationWidgetText>(engine);
    const auto button = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(engine);
    const auto choice = std::dynamic_pointer_cast<KWPDFAnnotationWidgetChoice>(engine);
    switch (property) {
    case FieldProperty::DefaultValue:
        // For a button this property is its export value; whether it starts checked is kept apart,
        // under CheckByDefault. Empty text on a text field clears the default instead of storing
        // an empty string.
        if (button)
            button->setExportValue(value.toString());
        else
            engine->setDefaultValue(value.toString().isEmpty() ? KWPDFObject() : KWPDFMakeString(value.toString()));
        return true;
    case FieldProperty::ToolTip:
        engine->setTooltip(value.toString());
        return true;
    case FieldProperty::Required:
        engine->setRequired(value.toBool());
        return true;
    case FieldProperty::MaxLength: {
        bool ok = false;
        const int length = value.toInt(&ok);
        // Refuses text that is no number as well as a negative limit, leaving the field untouched.
        if (!ok || length < 0)
            return false;
        text->setMaxLength(length);
        return true;
    }
    case FieldProperty::MultiLine:
        // One property stands for three settings, as in value(): several lines for a text field,
        // typing one's own entry for a combo box, selecting several items for a list.
        if (text)
            text->setMultiline(value.toBool());
        else if (choice->combo())
            choice->setAllowEdit(value.toBool());
        else
            choice->setMultiSelect(value.toBool());
        return true;
    case FieldProperty::Scroll:
        text->setScroll(value.toBool());
        return true;
    case FieldProperty::SizeToFit:
        text->setAutoSize(value.toBool());
        return true;
    case FieldProperty::CheckByDefault:
        // Checked is stored as a default equal to the export value, unchecked as no default. With
        // the export value "Yes" the default becomes the name Yes, which value() compares with the
        // export value to read true.
        button->setDefaultValue(value.toBool() ? KWPDFMakeName(button->exportValue()) : KWPDFObject());
        return true;
    case FieldProperty::AppearanceStyle: {
        bool ok = false;
        const int style = value.toInt(&ok);
        // Checked before the cast to quint8, where 256 would otherwise turn into 0 and pass for
        // another style.
        if (!ok || style < KWPDFAnnotationWidgetButton::StyleCheck || style > KWPDFAnnotationWidgetButton::StyleStar)
            return false;
        button->setAppearanceStyle(quint8(style));
        return true;
    }
    case FieldProperty::ButtonTitle:
        button->setTitle(value.toString());
        return true;
    case FieldProperty::Options: {
        QList<QPair<QString, QString>> options;
        // Parsed into a local list, so items read before a bad one do not reach the field.
        if (!optionsFrom(value, &options))
            return false;
        choice->setOptions(options);
        return true;
    }
    }
    return false;
}

// Sets the values together as one step; its undo puts the old ones back
// the same way.
bool put(RZPDFDocument &document, const RZPDFImprintPtr &field, const Values &values, FieldProperty named)
{
    // Read in full before the first write, so the undo step holds the state from before any of
    // them, in the same order as `values`.
    Values old;
    for (const auto &[property, value] : values)
        old.append({property, RZPDFFormFieldPropertyEdit::value(*field, property)});
    // No difference means no step on the undo stack and no redraw.
    if (old == values)
        return false;
    bool wrote = false;
    // write() stands first so that it runs for each value; with the operands swapped, the first
    // success would skip the rest.
    for (const auto &[property, value] : values)
        wrote = write(*field, property, value) || wrote;
    if (!wrote)
        return false;
    RZPDFFormFieldEdit::redrawn(field);
    if (platform::UndoManager *undo = document.undoManager()) {
        QPointer<RZPDFDocument> target(&document);
        std::weak_ptr<RZPDFImprint> weak = field;
        // `named` travels along so that undo and redo carry the name of the property that was
        // asked for, not of one changed with it.
        undo->registerUndo(&document, [target, weak, old, named] {
            if (const auto f = weak.lock(); target && f)
                put(*target, f, old, named);
        });
        undo->setActionName(RZLocalizedString(actionName(named)));
    } else {
        // Counted by hand only here, where there is no undo manager to register the change with.
        document.updateChangeCount(platform::Document::ChangeDone);
    }
    return true;
}

// Gives a submit button `action` as its whole action; its undo puts the
// one it had back.
bool putSubmitAction(RZPDFDocument &document, const RZPDFImprintPtr &field, const KWPDFObject &action)
{
    const auto submit = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButtonSubmit>(engineOf(*field));
    if (!submit)
        return false;
    // The action is replaced as a whole, so keeping this one object is enough to undo a change of
    // both address and flags.
    const KWPDFObject old = submit->objectForKey("A");
    // An equal action is not written at all, and a refused write returns before anything is
    // redrawn or registered.
    if (old == action || !submit->setObjectForKey("A", action))
        return false;
    RZPDFFormFieldEdit::redrawn(field);
    if (platform::UndoManager *undo = document.undoManager()) {
        QPointer<RZPDFDocument> target(&document);
        std::weak_ptr<RZPDFImprint> weak = field;
        undo->registerUndo(&document, [target, weak, old] {
            if (const auto f = weak.lock(); target && f)
                putSubmitAction(*target, f, old);
        });
        undo->setActionName(RZLocalizedString(QStringLiteral("Change Submit Action")));
    } else {
        document.updateChangeCount(platform::Document::ChangeDone);
    }
    return true;
}

// Undo and redo of a rename announce it as well, since they run through renameTo().
void announceRename(RZPDFDocument &document)
{
    document.somePagesChangedWithUserInfo({{QStringLiteral("Reason"), QStringLiteral("FieldNameRenamed")}});
}

// What a rename hands to its undo. The default, used by rename(), asks for a plain rename; mate 0
// stands for no field to go back to.
struct Regroup {
    bool on = false;                          // the rename moves the widget between fields
    int mate = 0;                             // object number of a widget of the field to join, if any
    KWPDFObject value;                        // the value it had alone
};

// The object numbers of the widgets of the widget's field.
QList<int> sharingWith(const KWPDFAnnotationWidget &engine)
{
    // renameTo() compares this list before and after to see whether the widget changed fields, and
    // takes a length above one to mean a shared field.
    QList<int> out;
    for (const auto &w : engine.fieldWidgets())
        out.append(w->objectNumber());
    return out;
}

// Renames with undo. A rename that moved the widget into another field is
// undone by moving it back out (into the field it left, if it shared one).
void renameTo(RZPDFDocument &document, const RZPDFImprintPtr &field, const QString &name, const Regroup &regroup)
{
    auto *widget = dynamic_cast<RZPDFAnnotationWidget *>(field.get());
    const auto engine = widget ? widget->pdfWidget() : nullptr;
    if (!engine)
        return;
    // Name, value and companions are taken before anything changes, because the calls below may
    // alter all three.
    const QString old = widget->fieldName();
    const KWPDFObject oldValue = engine->value();
    const QList<int> before = sharingWith(*engine);
    Regroup back;
    // One other widget is enough to find the field again, so the first whose number differs is
    // kept.
    for (const auto &w : engine->fieldWidgets())
        if (w->objectNumber() != engine->objectNumber()) {
            back.mate = w->objectNumber();
            break;
        }
    // The way back of a rename that changed fields: the widget leaves under its former name, then
    // looks among the widgets of that name for the one it used to share with.
    if (regroup.on) {
        engine->leaveField(name);
        bool rejoined = false;
        for (const RZPDFImprintPtr &other : RZPDFDocumentForms::widgetsNamed(document, name)) {
            const auto *w = dynamic_cast<const RZPDFAnnotationWidget *>(other.get());
            const auto mate = w ? w->pdfWidget() : nullptr;
            // Matched by object number, not by name alone, so the widget does not join a different
            // field that has taken the name since.
            if (regroup.mate && mate && mate->objectNumber() == regroup.mate) {
                rejoined = engine->joinFieldOf(*mate);
                break;
            }
        }
        // Only a widget that was alone brings a value along; one that rejoined its companions uses
        // theirs.
        if (!rejoined && regroup.value.isValid())
            engine->setFieldValue(regroup.value);
    } else {
        // Joining another field takes only this widget along, not the
        // widgets it shares its field with.
        if (before.size() > 1 && !RZPDFDocumentForms::widgetsNamed(document, name).empty())
            engine->leaveField(old);
        widget->setFieldName(name);
    }
    // Suppose 12 shares a field with 13 and joins the field of 20: the list goes from 12, 13 to
    // 12, 20, so `on` is set and mate is 13. If 12 and 13 are renamed together, the list stays the
    // same and the undo is a plain rename.
    back.on = sharingWith(*engine) != before;
    // Saved only for a widget that was alone, since a shared one goes back through its mate.
    if (back.on && before.size() <= 1)
        back.value = oldValue;
    RZPDFFormFieldEdit::redrawn(field);
    announceRename(document);
    platform::UndoManager *undo = document.undoManager();
    if (!undo) {
        document.updateChangeCount(platform::Document::ChangeDone);
        return;
    }
    QPointer<RZPDFDocument> target(&document);
    std::weak_ptr<RZPDFImprint> weak = field;
    // `back` describes the field just left, and the undo works out its own in turn, which is how
    // the redo finds the field joined here.
    undo->registerUndo(&document, [target, weak, old, back] {
        if (const auto f = weak.lock(); target && f)
            renameTo(*target, f, old, back);
    });
    undo->setActionName(RZLocalizedString(QStringLiteral("Rename Field")));
}

} // namespace

// Asked by change(), setSubmitTarget() and rename(), but not by put(), putSubmitAction() or
// renameTo(), so undo and redo do not ask again.
bool RZPDFFormFieldPropertyEdit::documentAllows(const RZPDFDocument &document)
{
    return document.canModifyAnnotations();
}

// An invalid result means that the field has no such property, and both write() and change()
// refuse on it. A property that exists but is empty must therefore come back as an empty string,
// false or an empty list.
QVariant RZPDFFormFieldPropertyEdit::value(const RZPDFImprint &field, FieldProperty property)
{
    const auto engine = engineOf(field);
    if (!engine || field.kind() == RZPDFImprint::Kind::WidgetSignature)
        return {};
    const auto text = std::dynamic_pointer_cast<KWPDFAnnotationWidgetText>(engine);
    const auto button = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(engine);
    const auto choice = std::dynamic_pointer_cast<KWPDFAnnotationWidgetChoice>(engine);
    // Any button other than a push button; only these have a checked state and a mark style.
    const bool mark = button && button->buttonType() != KWPDFAnnotationWidgetButton::PushButton;
    switch (property) {
    case FieldProperty::DefaultValue:
        if (button)
            return button->isSubmitButton() ? QVariant() : QVariant(button->exportValue());
        if (!text)
            return {};
        // A text field without a default gives empty text, not an invalid value, or it could not
        // be given one.
        return engine->defaultValue().isValid() ? KWPDFStringValueOf(engine->defaultValue()) : QString();
    case FieldProperty::ToolTip: return engine->tooltip();
    case FieldProperty::Required: return button && button->isSubmitButton() ? QVariant() : QVariant(engine->required());
    case FieldProperty::MaxLength: return text ? QVariant(text->maxLength()) : QVariant();
    case FieldProperty::MultiLine:
        if (text)
            return text->multiline();
        if (choice)
            return choice->combo() ? choice->allowEdit() : choice->multiSelect();
        return {};
    case FieldProperty::Scroll: return text ? QVariant(text->scroll()) : QVariant();
    case FieldProperty::SizeToFit: return text ? QVariant(text->autoSize()) : QVariant();
    case FieldProperty::CheckByDefault: {
        if (!mark)
            return {};
        const KWPDFObject fallback = button->defaultValue();
        // A default naming something other than this button's export value reads as unchecked.
        return fallback.isValid() && KWPDFStringValueOf(fallback) == button->exportValue();
    }
    case FieldProperty::AppearanceStyle: return mark ? QVariant(int(button->appearanceStyle())) : QVariant();
    case FieldProperty::ButtonTitle: return button && button->isSubmitButton() ? QVariant(button->title()) : QVariant();
    case FieldProperty::Options: return choice ? QVariant(optionsOf(*choice)) : QVariant();
    }
    return {};
}

bool RZPDFFormFieldPropertyEdit::change(RZPDFDocument &document, const RZPDFImprintPtr &field, FieldProperty property,
                                        const QVariant &value)
{
    // The null test has to come first, as value() takes the field by reference.
    if (!field || !documentAllows(document) || !RZPDFFormFieldPropertyEdit::value(*field, property).isValid())
        return false;
    // The property asked for is first and any companion follows. Turning on Scroll yields Scroll
    // true and SizeToFit false in one step, so a single undo restores both; turning it off touches
    // nothing else.
    Values values{{property, value}};
    // Scrolling and fitting the text to the field exclude each other.
    if (property == FieldProperty::Scroll && value.toBool())
        values.append({FieldProperty::SizeToFit, false});
    else if (property == FieldProperty::SizeToFit && value.toBool())
        values.append({FieldProperty::Scroll, false});
    // Kept as the field gives them back, so comparing finds no change.
    for (auto &[p, v] : values) {
        // The type comes from the field, not from the caller: "12" for a limit that reads as an
        // int becomes 12, and put() then sees that 12 was already set. Item lists pass through
        // unchanged.
        const QVariant current = RZPDFFormFieldPropertyEdit::value(*field, p);
        if (current.typeId() == QMetaType::Bool)
            v = v.toBool();
        else if (current.typeId() == QMetaType::Int) {
            bool ok = false;
            const int n = v.toInt(&ok);
            // Nothing has been written yet, so refusing here leaves the field as it was.
            if (!ok)
                return false;
            v = n;
        } else if (current.typeId() == QMetaType::QString)
            v = v.toString();
    }
    return put(document, field, values, property);
}

bool RZPDFFormFieldPropertyEdit::setSubmitTarget(RZPDFDocument &document, const RZPDFImprintPtr &field,
                                                 const QString &url, int flags)
{
    // A null field and a field that is no submit button both end up as null and are refused below.
    const auto submit = field ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetButtonSubmit>(engineOf(*field))
                              : nullptr;
    if (!submit || !documentAllows(document))
        return false;
    return putSubmitAction(document, field, KWPDFAnnotationWidgetButtonSubmit::submitActionFor(url, flags));
}

bool RZPDFFormFieldPropertyEdit::nameAllowed(RZPDFDocument &document, const RZPDFImprint &field, const QString &name)
{
    // A field without a name accepts any new one, with no look at the fields that hold it.
    if (!field.hasName())
        return true;
    // Buttons of different types count as different kinds: a radio button
    // joined into a check box's field would become a check box.
    const auto buttonType = [](const RZPDFImprint &imprint) {
        const auto button = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(engineOf(imprint));
        // Fields that are not buttons all give 0, so among them only the kind decides.
        return button ? button->buttonType() : 0;
    };
    // The field itself is skipped, and one mismatch is enough to refuse. A check box may take a
    // name held by other check boxes and join them, but not one held by a text field; a name
    // nobody holds is allowed.
    for (const RZPDFImprintPtr &other : RZPDFDocumentForms::widgetsNamed(document, name))
        if (other.get() != &field && (other->kind() != field.kind() || buttonType(*other) != buttonType(field)))
            return false;
    return true;
}

bool RZPDFFormFieldPropertyEdit::rename(RZPDFDocument &document, const RZPDFImprintPtr &field, const QString &name)
{
    const auto *widget = dynamic_cast<const RZPDFAnnotationWidget *>(field.get());
    // The order matters: the widget is tested before its name is read, and `field` is dereferenced
    // last. Keeping the current name returns false, so it leaves no step.
    if (!widget || !widget->pdfWidget() || !documentAllows(document) || name.isEmpty()
        || widget->fieldName() == name || !nameAllowed(document, *field, name))
        return false;
    // Whether this joins another field is left to renameTo(), which finds out by comparing the
    // companions before and after.
    renameTo(document, field, name, Regroup());
    return true;
}
