/*
 * Reads and writes one style property of an annotation through a single function, access(), whose
 * `read` pointer picks the direction: when set it receives the value, when null the object is
 * changed. valueOf() and apply() are the two ways into it, and setValues() uses both to keep the
 * old values and register an undo step. Undoing calls setValues() again with those old values,
 * which registers the opposite step in turn.
 */
#include "model/edits/RZPDFAnnotationStyleEdit.h"

#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFAnnotationFreeText.h"
#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFAnnotationMarkup.h"
#include "model/imprints/RZPDFAnnotationShape.h"
#include "model/imprints/RZPDFAnnotationStroked.h"
#include "platform/UndoManager.h"

#include <QColor>
#include <QPointer>

namespace {

using Property = RZPDFAnnotationStyleEdit::Property;

// Line width, dash and colour of the kinds that have them.
template <class T>
bool strokeProperty(T *o, Property property, const QVariant &value, QVariant *read)
{
    // A null `o` is a failed cast in access(). Answering false lets the || chain there go on to
    // the next candidate.
    if (!o)
        return false;
    switch (property) {
    case Property::StrokeWidth:
        if (read)
            *read = o->strokeWidthF();
        else
            o->setStrokeWidthF(value.toFloat());
        return true;
    case Property::Pattern:
        if (read)
            *read = o->patternArray();
        else
            o->setPatternArray(value.toList());
        return true;
    default:
        return false;
    }
}

template <class T>
bool fillProperty(T *o, const QVariant &value, QVariant *read)
{
    if (!o)
        return false;
    if (read)
        *read = o->fillColor();
    else
        o->setFillColor(value.value<QColor>());
    return true;
}

bool access(RZPDFImprint &object, Property property, const QVariant &value, QVariant *read)
{
    // Each cast gives null when the object is not of that kind, and the cases below choose by
    // which of them succeeded.
    auto *shape = dynamic_cast<RZPDFAnnotationShape *>(&object);
    auto *line = dynamic_cast<RZPDFAnnotationLine *>(&object);
    auto *stroked = dynamic_cast<RZPDFAnnotationStroked *>(&object);
    auto *markup = dynamic_cast<RZPDFAnnotationMarkup *>(&object);
    // A comment's colour is its border's; its fill is the text background.
    auto *comment = dynamic_cast<RZPDFAnnotationFreeText *>(&object);
    switch (property) {
    case Property::Color:
        if (!shape && !line && !stroked && !markup && !comment)
            return false;
        if (read)
            *read = object.color();
        else
            object.setColor(value.value<QColor>());
        return true;
    case Property::FillColor:
        // Decided before the shapes and lines, because a comment keeps its fill under another
        // accessor than the one fillProperty() calls.
        if (comment) {
            if (read)
                *read = comment->textBackgroundColor();
            else
                comment->setTextBackgroundColor(value.value<QColor>());
            return true;
        }
        // Stroked and markup objects are not asked for a fill, though they have a colour.
        return fillProperty(shape, value, read) || fillProperty(line, value, read);
    case Property::LineEndings:
        if (!line)
            return false;
        if (read)
            *read = line->strokeEndpoints();
        else
            line->setStrokeEndpoints(value.toStringList());
        return true;
    case Property::StrokeWidth:
    case Property::Pattern:
        // The first kind that fits does the work and ends the chain; when none does, the result is
        // false.
        return strokeProperty(shape, property, value, read) || strokeProperty(line, property, value, read)
            || strokeProperty(stroked, property, value, read)
            || strokeProperty(comment, property, value, read);
    }
    return false;
}

} // namespace

QVariant RZPDFAnnotationStyleEdit::valueOf(RZPDFImprint &object, Property property)
{
    QVariant value;
    // When access() answers false, `value` stays invalid, which tells the caller that the object
    // lacks the property.
    access(object, property, {}, &value);
    return value;
}

bool RZPDFAnnotationStyleEdit::apply(RZPDFImprint &object, Property property, const QVariant &value)
{
    return access(object, property, value, nullptr);
}

void RZPDFAnnotationStyleEdit::setProperty(RZPDFDocument &document, const RZPDFImprintList &objects,
                                                 Property property, const QVariant &value, const QString &actionName)
{
    QList<QVariant> values;
    // One copy per object, since setValues() pairs objects and values by index and stops at the
    // shorter list.
    for (size_t i = 0; i < objects.size(); ++i)
        values.append(value);
    setValues(document, objects, property, values, actionName);
}

void RZPDFAnnotationStyleEdit::setValues(RZPDFDocument &document, const RZPDFImprintList &objects,
                                               Property property, const QList<QVariant> &values,
                                               const QString &actionName)
{
    RZPDFImprintList changed;
    QList<QVariant> before;
    for (size_t i = 0; i < objects.size() && int(i) < values.size(); ++i) {
        // The old value must be read before apply() overwrites it.
        const QVariant old = valueOf(*objects[i], property);
        if (!old.isValid() && !apply(*objects[i], property, values[int(i)]))
            continue;
        if (old.isValid())
            apply(*objects[i], property, values[int(i)]);
        // `changed` and `before` grow together, so that equal indexes belong together when the
        // step is undone.
        changed.push_back(objects[i]);
        before.append(old);
    }
    // Without a changed object no step is registered, so the undo menu gets no entry that does
    // nothing.
    if (changed.empty())
        return;
    platform::UndoManager *undo = document.undoManager();
    if (!undo)
        return;
    QPointer<RZPDFDocument> weak(&document);
    // The step holds its own copies of both lists. Widths 1 and 3 set to 5 leave {1, 3} here;
    // undoing puts them back and registers {5, 5} under the same action name.
    undo->registerUndo(&document, [weak, changed, property, before, actionName] {
        if (weak)
            setValues(*weak, changed, property, before, actionName);
    });
    undo->setActionName(actionName);
}
