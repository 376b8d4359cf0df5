#pragma once

#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>

class QAction;
class RZImageAdjustDialog;
class RZPDFDocDisplay;

// The image commands of a single selected picture (an image object or an
// image of the page content): Adjust Image (exposure, contrast, saturation,
// quarter turns and crop, previewed live), Make Transparent and Expand
// Image (to fill the page, keeping its proportions). A content image is
// first made an image object of its own. Each change is one undo step.
// Reached as RZPDFDocDisplayImages::of(view); main thread only.
class RZPDFDocDisplayImages : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayImages> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayImages(RZPDFDocDisplay &view);

    // Opens the adjust sheet on the selected picture; the sheet is the
    // answer (null when there is nothing to adjust). Accepting it changes
    // the picture; cancelling leaves it as it was.
    RZImageAdjustDialog *adjustImage();
    // Opens the make-transparent sheet on the selected picture.
    void makeTransparent();
    // Scales the picture about its centre to the largest size that fits
    // the page, then keeps it inside the page; named `actionName`.
    void expandImage(const QString &actionName);

private:
    // The selected image object or content image; null without a single
    // picture selected.
    RZPDFImprintPtr selectedImageObject();
    // Stores the edited picture (a content image becomes an image object),
    // one undo step.
    void applyImage(const RZPDFImprintPtr &object, const QImage &image, const QRectF &bounds);

    RZPDFDocDisplay &m_view;
};
