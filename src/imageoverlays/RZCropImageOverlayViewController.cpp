/*
 * Builds the crop bar and carries out its crop. Both crop buttons end in doCrop, which takes an
 * object from the view's selection and the dragged rectangle, has RZImageOverlayMath work out the
 * part to keep, and writes the result through one RZPDFImageObjectEdit change. A bitmap gets new
 * pixels, while a vector picture is handed the kept fraction instead. Whatever the outcome, the
 * bar closes at the end.
 */
#include "imageoverlays/RZCropImageOverlayViewController.h"

#include "imageoverlays/RZImageOverlayMath.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFImageObjectEdit.h"
#include "model/imprints/RZPDFImprint.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>

RZCropImageOverlayViewController::RZCropImageOverlayViewController(QWidget *parent) : RZImageOverlayBar(parent)
{
    setObjectName(QStringLiteral("RZCropImageOverlayViewController"));
    auto *cancelButton = button(QStringLiteral("Cancel"), QStringLiteral("cancel"));
    auto *fit = button(QStringLiteral("Crop and Scale to Fit"), QStringLiteral("cropAndScaleToFit"));
    auto *cropButton = button(QStringLiteral("Crop"), QStringLiteral("crop"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->addStretch(1);
    row->addWidget(cancelButton);
    row->addWidget(fit);
    row->addWidget(cropButton);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(fit, &QPushButton::clicked, this, [this] { cropAndScaleToFit(); });
    connect(cropButton, &QPushButton::clicked, this, [this] { crop(); });
}

void RZCropImageOverlayViewController::doCrop(bool scaleToFit)
{
    RZPDFDocDisplay *view = docDisplay();
    RZPDFDocument *document = view ? view->document() : nullptr;
    RZPDFDocDisplaySelection *selection = view ? &view->selection() : nullptr;
    if (!document || !selection || !selection->hasSelection()) {
        cancel();
        return;
    }
    // With several objects selected only the last one in the list is cropped.
    RZPDFImprintPtr object = selection->selection().back();
    const QRectF rect = selection->selectionRect();
    const bool vector = !RZPDFImageObjectEdit::engineImage(object);
    // Sized from the picture as stored; a vector picture has no pixels.
    const QImage source = vector ? QImage() : RZPDFImageObjectEdit::sourcePixels(object);
    // An empty pixel size, as for a vector picture, makes the check ask only for an area and not
    // for whole pixels.
    const RZImageOverlayMath::Crop crop = RZImageOverlayMath::crop(object->bounds(), rect, source.size(), scaleToFit);
    // Nothing to keep: nothing changes, not even a content image.
    if (!RZPDFImageObjectEdit::isImageObject(*object) || !crop.valid || (!vector && source.isNull())) {
        cancel();
        return;
    }
    // The edit may change the selection; while the flag is set, cancelIfActive leaves the bar
    // open.
    setApplying(true);
    RZPDFImageObjectEdit(*document).change(
        [&](RZPDFImageObjectEdit &edit) {
            // The placed object has to replace the old one both in the selection and in `object`,
            // because the branches below test and edit the new one.
            if (object->kind() == RZPDFImprint::Kind::ProxyImage) {
                const RZPDFImprintPtr placed = edit.placeContentImage(object);
                RZPDFImprintList &selected = selection->mutableSelection();
                std::replace(selected.begin(), selected.end(), object, placed);
                object = placed;
            }
            if (vector)
                edit.cropPicture(object, crop.fraction, crop.bounds);
            else if (object->kind() == RZPDFImprint::Kind::Image)
                edit.replaceImage(object, RZImageOverlayMath::cropImage(source, crop), crop.bounds);
        },
        RZPDFImageObjectEdit::Command::CropImage);
    setApplying(false);
    view->update();
    cancel();
}
