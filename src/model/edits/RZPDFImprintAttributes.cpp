/*
 * Applies attribute and text changes to page objects and makes them undoable by exchange: the undo
 * action puts the earlier values back and registers the values it replaces as the way forward
 * again. Attribute values travel in a list matched by position to the objects that answer,
 * alignments in lists matched to the text objects, and whole texts as cloned documents, one per
 * object. The undo actions hold the document through a QPointer and do nothing once it is gone.
 * Because the lists are matched by position, an object list must keep its order between reading
 * values and applying them.
 */
#include "model/edits/RZPDFImprintAttributes.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditAnnouncements.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/UndoManager.h"

#include <QPointer>
#include <QTextDocument>

namespace {

using Attribute = RZPDFImprint::Attribute;

// Null for an object that is not a text object, which is how the callers below filter mixed lists.
RZPDFTextImprint *textObject(const RZPDFImprintPtr &object)
{
    return dynamic_cast<RZPDFTextImprint *>(object.get());
}

// Undone, the objects become the selection again (after their own
// records, registered later, have run); redone likewise.
void registerReselect(RZPDFDocument &document, const RZPDFImprintList &objects)
{
    platform::UndoManager *undo = document.undoManager();
    if (!undo)
        return;
    QPointer<RZPDFDocument> target(&document);
    undo->registerUndo(&document, [target, objects] {
        if (!target)
            return;
        // Registering again from inside the action gives the opposite direction its own
        // reselection; without this the selection would come back on the first undo only.
        registerReselect(*target, objects);
        rzedits::announceSelection(*target, rzedits::pageOf(objects), objects);
    });
}

// The name of the undo step of a change of the attribute; empty for none.
QString stepNameOf(Attribute attribute)
{
    const QString key = RZPDFImprintAttributes::actionKeyOf(attribute);
    // An empty key is not looked up, so setValue can tell from the empty name that there is
    // nothing to set.
    return key.isEmpty() ? QString() : RZLocalizedString(key);
}

} // namespace

QString RZPDFImprintAttributes::actionKeyOf(Attribute attribute)
{
    switch (attribute) {
    case Attribute::StrokeColor:
    case Attribute::FillColor: return QStringLiteral("LedrinMenuSetColor");
    case Attribute::TextColor: return QStringLiteral("LedrinMenuSetTextColor");
    case Attribute::TextBackgroundColor: return QStringLiteral("LedrinMenuSetTextBackgroundColor");
    case Attribute::StrokeWidth: return QStringLiteral("LedrinMenuSetLineWidth");
    case Attribute::Pattern: return QStringLiteral("LedrinMenuSetLinePattern");
    case Attribute::StrokeEndpoints: return QStringLiteral("LedrinMenuSetStrokeEndPoints");
    case Attribute::Wrap: return {};
    }
    // Reached only by a value outside the enumerators, which then counts as having no name, like
    // Wrap.
    return {};
}

QList<QVariant> RZPDFImprintAttributes::valuesOf(const RZPDFImprintList &objects, Attribute attribute)
{
    QList<QVariant> values;
    // Objects that do not answer leave no gap: for A, B, C where B does not answer, the list is
    // [a, c], and setValues gives C the value at index 1.
    for (const RZPDFImprintPtr &object : objects)
        if (object->answers(attribute))
            values.append(object->attribute(attribute));
    return values;
}

RZPDFImprintAttributes::Change::Change(RZPDFDocument *document, Attribute attribute)
    : RZPDFEditStep(document, stepNameOf(attribute))
{
}

void RZPDFImprintAttributes::setValues(RZPDFDocument &document, Attribute attribute, const Record &record)
{
    if (platform::UndoManager *undo = document.undoManager()) {
        // Read before the loop below overwrites the values. The action also shares ownership of
        // the objects, so they stay alive for it even after they leave their page.
        const Record inverse{record.objects, valuesOf(record.objects, attribute)};
        QPointer<RZPDFDocument> target(&document);
        undo->registerUndo(&document, [target, attribute, inverse] {
            if (target)
                setValues(*target, attribute, inverse);
        });
    }
    // k counts the values used, not the position in the object list, so it must not advance for an
    // object that does not answer.
    int k = 0;
    for (const RZPDFImprintPtr &object : record.objects) {
        if (!object->answers(attribute))
            continue;
        // A record shorter than the objects that answer leaves the rest alone.
        if (k >= record.values.size())
            break;
        object->setAttribute(attribute, record.values[k++]);
    }
    rzedits::announceSelection(document, rzedits::pageOf(record.objects), record.objects);
}

void RZPDFImprintAttributes::setValue(RZPDFDocument &document, Attribute attribute, const RZPDFImprintList &objects,
                                      const QVariant &value)
{
    // One value per object is at least as many as can be needed. With three objects of which two
    // answer, setValues uses two values and ignores the third.
    QList<QVariant> values;
    for (size_t i = 0; i < objects.size(); ++i)
        values.append(value);
    setValues(document, attribute, Record{objects, values});
    const QString name = stepNameOf(attribute);
    // Wrap has no name, so a name the step already has is not replaced by an empty one.
    if (platform::UndoManager *undo = document.undoManager(); undo && !name.isEmpty())
        undo->setActionName(name);
}

void RZPDFImprintAttributes::alignTexts(RZPDFDocument &document, const RZPDFImprintList &objects, int alignment)
{
    // The number is later cast to RZTextAlignment unchecked, so values outside 0 to 3 stop here.
    if (objects.empty() || alignment < 0 || alignment > 3)
        return;
    // Both lists get one entry per text object, in list order, so index k means the same object in
    // setTextAlignment. For text, image, text with alignments 0 and 2, set to 1, from is [0, 2]
    // and to is [1, 1].
    QList<int> from, to;
    for (const RZPDFImprintPtr &object : objects)
        if (RZPDFTextImprint *text = textObject(object)) {
            // The object's own value, natural included, comes back on undo.
            from.append(int(text->alignment()));
            to.append(alignment);
        }
    setTextAlignment(document, objects, from, to);
    if (platform::UndoManager *undo = document.undoManager())
        undo->setActionName(RZLocalizedString(QStringLiteral("LedrinMenuAlignmentChange")));
}

void RZPDFImprintAttributes::setTextAlignment(RZPDFDocument &document, const RZPDFImprintList &objects,
                                              const QList<int> &from, const QList<int> &to)
{
    int k = 0;
    for (const RZPDFImprintPtr &object : objects)
        if (RZPDFTextImprint *text = textObject(object); text && k < to.size())
            text->align(RZTextAlignment(to[k++]));
    // The old values came in with the call, so registering after the change loses nothing here,
    // unlike in setValues. Swapping from and to makes the undo, and the registration done by that
    // call makes the redo.
    if (platform::UndoManager *undo = document.undoManager()) {
        QPointer<RZPDFDocument> target(&document);
        undo->registerUndo(&document, [target, objects, from, to] {
            if (target)
                setTextAlignment(*target, objects, to, from);
        });
    }
    rzedits::announceSelection(document, rzedits::pageOf(objects), objects);
}

void RZPDFImprintAttributes::changeTexts(RZPDFDocument &document, const RZPDFImprintList &objects,
                                         const std::function<bool(const RZPDFTextImprint &)> &which,
                                         const std::function<void(RZPDFTextImprint &)> &change)
{
    RZPDFImprintList texts;
    for (const RZPDFImprintPtr &object : objects)
        if (textObject(object))
            texts.push_back(object);
    // Without an undo manager the texts are not changed at all, whereas setValues and
    // setTextAlignment still apply their change.
    if (texts.empty() || !document.undoManager())
        return;
    // Each object's own text comes back, runs underlined or in other fonts
    // before included; the objects become the selection again once they
    // have it back.
    registerReselect(document, objects);
    for (const RZPDFImprintPtr &object : texts) {
        // The cast needs no check, since texts holds only objects that passed the dynamic cast
        // above.
        auto text = std::static_pointer_cast<RZPDFTextImprint>(object);
        if (!which(*text))
            continue;
        // The state must be copied before change runs, because the box is altered in place.
        registerTextUndo(document, text, textStateOf(*text), QStringLiteral("LedrinMenuFontChange"));
        change(*text);
    }
}

RZPDFImprintAttributes::TextState RZPDFImprintAttributes::textStateOf(const RZPDFTextImprint &box)
{
    TextState state;
    if (box.textStorage()) {
        // A clone, so later edits of the box do not reach the saved text. The shared pointer is
        // its owner, hence no QObject parent, which would delete it too.
        state.text.reset(box.textStorage()->clone());
        state.text->setParent(nullptr);
    }
    state.background = box.textBackgroundColor();
    state.wrap = box.wrap();
    return state;
}

void RZPDFImprintAttributes::registerTextUndo(RZPDFDocument &document, const std::shared_ptr<RZPDFTextImprint> &box,
                                              const TextState &state, const QString &actionName)
{
    platform::UndoManager *undo = document.undoManager();
    if (!undo || !box || !state.text)
        return;
    // Weak, so this action alone does not keep the box alive.
    const std::weak_ptr<RZPDFTextImprint> weak = box;
    QPointer<RZPDFDocument> target(&document);
    undo->registerUndo(&document, [target, weak, state, actionName] {
        const auto box = weak.lock();
        // A box that is gone or on no page is left as it is, and no redo is registered for it.
        if (!target || !box || !box->page())
            return;
        // The state undone is what redo brings back.
        registerTextUndo(*target, box, textStateOf(*box), actionName);
        box->replaceTextStorage(*state.text);
        box->setWrap(state.wrap);
        box->setTextBackgroundColor(state.background);
    });
    undo->setActionName(RZLocalizedString(actionName));
}
