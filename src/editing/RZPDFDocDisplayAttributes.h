#pragma once

#include "model/RZPDFPage.h"
#include "model/edits/RZPDFImprintAttributes.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class QAction;
class QFont;
class RZPDFTextImprint;
class RZPDFDocDisplay;

// The drawing attributes of every selected page object at once: stroke,
// fill, text and text background colours, stroke width, dash pattern, line
// ends and wrapping; the paragraph alignment and underline of the selected
// text objects. A value reaches only the objects whose kind has the
// attribute; each change is one undoable step of the document
// (RZPDFImprintAttributes) that, undone, selects the objects it was made on
// again. The panels read the selection's values
// here and follow the "RZPDFDocSelectionChanged" notification, whose
// "action" entry names the attribute and the value chosen.
//
// While a text box is being edited in place, the text commands stay with
// the box (RZPDFDocDisplayTextEditing). Reached as
// RZPDFDocDisplayAttributes::of(view); main thread only.
class RZPDFDocDisplayAttributes : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayAttributes> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayAttributes(RZPDFDocDisplay &view);
    using Attribute = RZPDFImprint::Attribute;
    // The stand-in for "no value" in a notification's "action" entry.
    static const QString NilObject; // "nil"
    // The objects a change was made on and, for the k-th of them that has
    // the attribute, the k-th value (invalid: none).
    using Record = RZPDFImprintAttributes::Record;

    // The value of each selected object that has the attribute, in
    // selection order; invalid entries for objects without a value.
    QList<QVariant> valuesOfSelection(Attribute attribute) const;
    // Applies a record through the document's edit (RZPDFImprintAttributes),
    // whose undo puts back the values read just before. A record of other
    // objects than the selection selects them.
    void setValuesOfSelection(Attribute attribute, const Record &record);
    // One value (invalid: none) for every selected object that has the
    // attribute, as one named undo step; announced even when nothing was
    // selected or the editing bar keeps the scribble or polygon tool locked
    // (then nothing changes and the announced selection is empty).
    void setValueOfSelection(Attribute attribute, const QVariant &value);
    // The value of the last selected object that has the attribute; an
    // invalid value for none. Colours come back as plain RGB; the width is
    // 1 when no selected object has one.
    QVariant selectedValue(Attribute attribute) const;
    float selectedStrokeWidth() const;
    bool selectedWrap() const;

    // --- Text objects ---------------------------------------------------------------------------
    // The common alignment of the selected text objects (0 left, 1 right, 2
    // centre, 3 justified; natural counts as left); 4 when they differ or
    // none is selected.
    int selectionAlignment() const;
    bool isSelectionUnderlined() const;
    bool hasSelectedText() const;
    // Gives every selected text object the alignment, undoably.
    void align(int alignment);
    // Sets (or, when `on` is false, takes away) the underline of every
    // selected text object; undo gives each back its own text.
    void underline(bool on);
    // Turns wrapping on for every selected text object, or off when the last
    // of them wraps.
    void makeWrap();
    // Converts the fonts of every selected text object (a size step, a
    // chosen font); undo gives each its own text back.
    void changeFont(const std::function<QFont(const QFont &)> &conversion);
    // Asks for a font (starting from the last selected text object's) and
    // gives it to every selected text object.
    void showFonts();

    // The text commands only while no box is edited in place and the
    // selection holds a text object.
    bool respondsTo(const QString &selector) const override;

private:
    // Runs `change` on each selected text object that passes `which`, one
    // undo step that gives each its text back and reselects the objects.
    void changeTexts(const std::function<bool(const RZPDFTextImprint &)> &which,
                     const std::function<void(RZPDFTextImprint &)> &change);
    RZPDFImprintList selectedTextObjects() const;

    RZPDFDocDisplay &m_view;
};
