#pragma once

#include "model/RZPDFPage.h"
#include "model/edits/RZPDFImprintPlacement.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <vector>

class QAction;
class RZPDFDocDisplay;

// Arranging the selected page objects of the editing page: the keyboard
// nudges, align and distribute, deleting (the document's
// RZPDFImprintPlacement makes each change with its undo). Content images are turned into
// image objects before they are moved, and an image object's picture
// changes with undo. Answers its commands for the view as a
// companion; reached as RZPDFDocDisplayPlacement::of(view); main thread only.
class RZPDFDocDisplayPlacement : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayPlacement> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayPlacement(RZPDFDocDisplay &view);
    using Align = RZPDFImprintPlacement::Align;
    // Distances of a nudge where the preferences give none.
    static constexpr float defaultKeyboardStep = 1;
    static constexpr float defaultGridStep = 18;
    // How long the guides of a nudge stay on show, and how near they count.
    static constexpr int flashMs = 600;
    static constexpr double flashTolerance = 0.6;

    // Moves the selection by whole steps (Shift: ten): the keyboard increment,
    // or the grid spacing while snapping to the grid. Without a selection the
    // selection rectangle moves by points, or else the view scrolls a line.
    void nudge(int xSteps, int ySteps, const QString &actionKey);
    void align(Align kind);
    // At least three objects: equal gaps between neighbours, the outer two
    // staying where they are.
    void distribute(bool horizontally);
    // The editing page's bounds at the origin; zero without one.
    QRectF editingPageBounds() const;
    // Shows the guides the objects line up with for a moment.
    void flashGuidesForImprints(const RZPDFImprintList &imprints);
    // Deletes the selected objects with undo, after the owner password when
    // the document may not be assembled.
    void deleteSelection(QAction *sender);

    // --- Image objects ------------------------------------------------------------------------
    // Puts an image object in the place of a content image (its slot in the
    // page's list and in the selection); the content image is blanked. Its
    // undo joins the step of the command that needed it.
    RZPDFImprintPtr replaceImageProxyWithImageImprint(const RZPDFImprintPtr &proxy);
    void replaceImageProxiesInSelection();
    // Gives an image object a new picture, and the rectangle `bounds` when it
    // differs from its own (rotation dropped then); one undo step.
    void changeImageRepForImprint(const RZPDFImprintPtr &imprint, const QImage &image, const QRectF &bounds);
    // The image objects and content images of the editing page under the
    // objects, once per object above them; empty for none.
    RZPDFImprintList scanImagesForImprints(const RZPDFImprintList &imprints) const;

private:
    bool selectionEditable();

    RZPDFDocDisplay &m_view;
    // The guide set of the last nudge, for its delayed clean-up.
    const void *m_flashedGuides = nullptr;
};
