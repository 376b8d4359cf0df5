#pragma once

#include "model/RZPDFPage.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <vector>

class RZPDFDocument;

// Where page objects stand: the two undo records every geometric change
// goes back through (an inverted transform, or the control points written
// back), the nudges, align and distribute, fitting an object into a frame,
// and an image object's picture.
// Each registers its inverse on the document's undo manager; the objects
// are announced for selection when undone or redone
// (RZPDFEditSelectNotification). Main thread only.
class RZPDFImprintPlacement {
public:
    // The control points of each object, in list order.
    using Positions = std::vector<std::vector<QPointF>>;
    enum class Align { Left, Right, Top, Bottom, Horizontal, Vertical };

    static Positions positionsOf(const RZPDFImprintList &imprints);

    // Moves the objects by `transform` (then fixed into their points), one
    // undo step named after `actionKey`.
    static void nudge(RZPDFDocument &document, const RZPDFImprintList &imprints, const QTransform &transform,
                      const QString &actionKey);
    // Lines the objects up (one object: with its page), one undo step.
    static void align(RZPDFDocument &document, const RZPDFImprintList &imprints, Align kind);
    // At least three objects: equal gaps between neighbours, the outer two
    // staying where they are; one undo step.
    static void distribute(RZPDFDocument &document, const RZPDFImprintList &imprints, bool horizontally);
    // Scales the last of `selection` to fill `frame` as far as it can keeping
    // its proportions, and moves it inside; one undo step named
    // `actionName`, whose undo selects `selection` again. Nothing for an
    // empty frame or an object without extent.
    static void expandToFit(RZPDFDocument &document, const RZPDFImprintList &selection, const QRectF &frame,
                            const QString &actionName);
    // Gives an image object a new picture, and the rectangle `bounds` when it
    // differs from its own (rotation dropped then); one undo step.
    static void changeImageRep(RZPDFDocument &document, const RZPDFImprintPtr &imprint, const QImage &image,
                               const QRectF &bounds);

private:
    // A gesture records its step through the two records below when it is
    // committed.
    friend class RZPDFImprintDragEdit;

    // Registers the undo of a transform applied to `imprints`.
    static void registerTransformUndo(RZPDFDocument &document, const QTransform &applied,
                                      const RZPDFImprintList &imprints);
    // Registers the undo of a change that took `imprints` from `before` to
    // `after`.
    static void registerRepositionUndo(RZPDFDocument &document, const RZPDFImprintList &imprints,
                                       const Positions &before, const Positions &after);
    static void transformObjectsWith(RZPDFDocument &document, const QTransform &applied,
                                     const RZPDFImprintList &imprints);
    static void repositionObjectsWith(RZPDFDocument &document, const RZPDFImprintList &imprints,
                                      const Positions &target, const Positions &other);
    static void changeImageRepFor(RZPDFDocument &document, const RZPDFImprintPtr &imprint, const QImage &image,
                                  const std::vector<QPointF> &points);
};
