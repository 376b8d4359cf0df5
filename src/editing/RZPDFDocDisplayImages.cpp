/*
 * Runs the commands that edit a selected picture of the document view. Adjusting and making
 * transparent both get the picture from selectedImageObject(), show a sheet working on its pixels,
 * and store the result through applyImage() in the sheet's callback. The view, or the object's
 * place on a page, may be gone by the time that callback runs, so it tests both before it writes.
 * Expanding needs no sheet and acts on the selection straight away.
 */
#include "editing/RZPDFDocDisplayImages.h"

#include "editing/RZImageAdjustDialog.h"
#include "editing/RZPDFDocDisplayPlacement.h"
#include "editing/RZTransparencyWindowController.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFImageObjectEdit.h"
#include "model/edits/RZPDFImprintPlacement.h"
#include "model/imprints/RZPDFImprint.h"
#include "platformwindow/Sheet.h"
#include "platform/ActionInfo.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>
#include <QPointer>

RZPDFDocDisplayImages::RZPDFDocDisplayImages(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayImages"));
    const auto single = [this](platform::ActionState &s) {
        s.enabled = m_view.editingPage() && m_view.selection().hasSingleImageSelected();
    };
    addCommands({
        {QStringLiteral("adjustImage:"), {[this](QAction *) { adjustImage(); }, single}},
        {QStringLiteral("makeTransparent:"), {[this](QAction *) { makeTransparent(); }, single}},
        {QStringLiteral("expandImage:"),
         {[this](QAction *sender) { expandImage(platform::actionShownTitle(sender)); },
          single}},
    });
}

RZPDFImprintPtr RZPDFDocDisplayImages::selectedImageObject()
{
    // Repeats the test of the commands' enabled state, since adjustImage() and makeTransparent()
    // are public and can be called without that state being asked.
    if (!m_view.editingPage() || !m_view.selection().hasSingleImageSelected())
        return nullptr;
    // A content image stays in the content until an edit is applied: the
    // edit makes it an image object, in the same undo step.
    const RZPDFImprintPtr object = m_view.selection().selection().back();
    return object && RZPDFImageObjectEdit::isImageObject(*object) ? object : nullptr;
}

void RZPDFDocDisplayImages::applyImage(const RZPDFImprintPtr &object, const QImage &image, const QRectF &bounds)
{
    if (RZPDFDocument *document = m_view.document())
        RZPDFImageObjectEdit(*document).replaceImageAsObject(object, image, bounds);
    m_view.update();
}

RZImageAdjustDialog *RZPDFDocDisplayImages::adjustImage()
{
    const RZPDFImprintPtr object = selectedImageObject();
    if (!object)
        return nullptr;
    // The pixels are taken once, here. The dialog, the crop fraction and the final apply() all
    // start from this same image, so they agree on its size.
    const QImage image = object->computeImageRep();
    if (image.isNull())
        return nullptr;
    auto *dialog = new RZImageAdjustDialog(image, &m_view);
    // The callback holds the view weakly, because the view may be destroyed while the sheet is up,
    // but keeps the object and the image by value, so both outlive a change of selection.
    QPointer<RZPDFDocDisplay> view(&m_view);
    platform::Sheet::begin(dialog, m_view.window(), [dialog, view, object, image](int result) {
        const RZImageAdjustDialog::Settings settings = dialog->settings();
        if (!view || result != QDialog::Accepted || settings.isIdentity() || !object->page())
            return;
        // A crop keeps its share of the rectangle; a quarter turn swaps the
        // sides about the centre. Otherwise the object keeps its place and
        // any rotation it has.
        QRectF bounds = object->bounds();
        // The fraction counts y from the top of the image while the page rectangle counts it from
        // the bottom, hence 1 - y - height. With bounds at (100, 200) sized 400 x 300 and a kept
        // part of (0.25, 0, 0.5, 0.5), the result is at (200, 350) sized 200 x 150: the upper half
        // stays the upper half.
        const QRectF kept = RZImageAdjustDialog::cropFraction(image, settings.crop);
        if (kept != QRectF(0, 0, 1, 1))
            bounds = QRectF(bounds.x() + kept.x() * bounds.width(),
                            bounds.y() + (1 - kept.y() - kept.height()) * bounds.height(),
                            kept.width() * bounds.width(), kept.height() * bounds.height());
        // Only an odd number of turns swaps the sides; two turns leave the rectangle alone. This
        // follows the crop, so the cropped rectangle is the one turned: 200 x 150 centred on (300,
        // 425) becomes 150 x 200 at (225, 325).
        if (settings.quarterTurns % 2) {
            const QPointF centre = bounds.center();
            bounds = QRectF(0, 0, bounds.height(), bounds.width());
            bounds.moveCenter(centre);
        }
        RZPDFDocDisplayImages::of(*view).applyImage(object, RZImageAdjustDialog::apply(image, settings), bounds);
    });
    return dialog;
}

void RZPDFDocDisplayImages::makeTransparent()
{
    const RZPDFImprintPtr object = selectedImageObject();
    if (!object)
        return;
    const QImage image = object->computeImageRep();
    if (image.isNull())
        return;
    auto *sheet = new RZTransparencyWindowController(&m_view);
    sheet->setImageRep(image);
    QPointer<RZPDFDocDisplay> view(&m_view);
    // Copies of a QImage share one cache key until one of them is modified, so an equal key in the
    // callback means the sheet gave back the picture it was given.
    sheet->beginSheet(m_view.window(), [view, object, image](std::optional<QImage> edited) {
        // Cancelled, or nothing picked: no change and no undo step.
        if (!view || !edited || edited->isNull() || edited->cacheKey() == image.cacheKey() || !object->page())
            return;
        RZPDFDocDisplayImages::of(*view).applyImage(object, *edited, object->bounds());
    });
}

void RZPDFDocDisplayImages::expandImage(const QString &actionName)
{
    // Takes the whole selection as it stands; the limit to a single picture lies in the command's
    // enabled state, not in this method.
    RZPDFDocDisplaySelection &selection = m_view.selection();
    RZPDFDocDisplayPlacement &arranging = RZPDFDocDisplayPlacement::of(m_view);
    if (!selection.hasSelection())
        return;
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    // Asked for before and after the change, so that both the area the picture leaves and the area
    // it newly covers are repainted.
    selection.selectionNeedsDisplay();
    RZPDFImprintPlacement::expandToFit(*document, selection.selection(), arranging.editingPageBounds(), actionName);
    selection.selectionNeedsDisplay();
    m_view.update();
}
