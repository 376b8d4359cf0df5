#pragma once

#include "model/RZPDFPage.h"
#include "model/edits/RZPDFEditStep.h"
#include "model/imprints/RZPDFImprint.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QTextDocument;
class RZPDFDocument;
class RZPDFTextImprint;

// The drawing attributes of page objects (stroke, fill, text and text
// background colours, stroke width, dash pattern, line ends, wrapping) and
// the text of text objects (alignment, underline, fonts): each change
// registers its inverse on the document's undo manager and, undone or
// redone, announces the objects it was made on for selection
// (RZPDFEditSelectNotification). Main thread only.
class RZPDFImprintAttributes {
public:
    using Attribute = RZPDFImprint::Attribute;
    // The objects a change is made on and, for the k-th of them that has
    // the attribute, the k-th value (invalid: none).
    struct Record {
        RZPDFImprintList objects;
        QList<QVariant> values;
    };
    // What undoing brings a text object back to.
    struct TextState {
        std::shared_ptr<QTextDocument> text;
        QColor background;
        int wrap = 0;
    };

    // The name of the undo step of a change of the attribute (a strings
    // table key); empty for none.
    static QString actionKeyOf(Attribute attribute);

    // A change of one attribute the view makes in several calls (the
    // content images among the objects made objects of their own first):
    // while it lives they are one step, named after the attribute.
    class Change : public RZPDFEditStep {
    public:
        Change(RZPDFDocument *document, Attribute attribute);
    };

    // The value of each object that has the attribute, in list order.
    static QList<QVariant> valuesOf(const RZPDFImprintList &objects, Attribute attribute);
    // Applies a record and registers, as its undo, the values read just
    // before.
    static void setValues(RZPDFDocument &document, Attribute attribute, const Record &record);
    // One value for every object that has the attribute, as one step named
    // after the attribute.
    static void setValue(RZPDFDocument &document, Attribute attribute, const RZPDFImprintList &objects,
                         const QVariant &value);

    // Gives every text object among `objects` the alignment (0 left, 1
    // right, 2 centre, 3 justified), one named step.
    static void alignTexts(RZPDFDocument &document, const RZPDFImprintList &objects, int alignment);
    // Runs `change` on each text object among `objects` that passes `which`,
    // one step that gives each its own text back.
    static void changeTexts(RZPDFDocument &document, const RZPDFImprintList &objects,
                            const std::function<bool(const RZPDFTextImprint &)> &which,
                            const std::function<void(RZPDFTextImprint &)> &change);

    static TextState textStateOf(const RZPDFTextImprint &box);

private:
    // A text object's edit records its step through registerTextUndo when
    // it is committed.
    friend class RZPDFTextBoxEdit;

    // Registers putting `box` back to `state` (undone, the state it had
    // then comes back in turn), naming the step.
    static void registerTextUndo(RZPDFDocument &document, const std::shared_ptr<RZPDFTextImprint> &box,
                                 const TextState &state, const QString &actionName);
    static void setTextAlignment(RZPDFDocument &document, const RZPDFImprintList &objects, const QList<int> &from,
                                 const QList<int> &to);
};
