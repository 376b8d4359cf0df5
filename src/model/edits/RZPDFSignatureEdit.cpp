/*
 * Gives an unsigned signature field the look of a signature supplied as PDF data, or takes that
 * look away when the data is empty. The signature's first page is drawn into a new one-page PDF of
 * the field's size, which becomes the field's appearance. All checks and the composing come before
 * the field is touched, so a failure there leaves it as it was.
 */
#include "model/edits/RZPDFSignatureEdit.h"

#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFAnnotationWidgetSignature.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/edits/RZPDFFormFieldEdit.h"
#include "model/imprints/RZPDFAnnotationWidget.h"

#include <QPainter>

#include <algorithm>

QTransform RZPDFSignatureEdit::fitting(const QSizeF &size, const QSizeF &box)
{
    if (size.isEmpty() || box.isEmpty())
        return {};
    // The smaller ratio keeps the proportions, and the rest is shared evenly: 200 x 50 in a box of
    // 100 x 100 is scaled by 0.5 to 100 x 25 and moved down by 37.5.
    const double scale = std::min(box.width() / size.width(), box.height() / size.height());
    QTransform t;
    t.translate((box.width() - size.width() * scale) * 0.5, (box.height() - size.height() * scale) * 0.5);
    t.scale(scale, scale);
    return t;
}

bool RZPDFSignatureEdit::applySignature(RZPDFDocument &document, const RZPDFImprintPtr &field,
                                        const QByteArray &signature)
{
    const auto *widget = dynamic_cast<const RZPDFAnnotationWidget *>(field.get());
    const auto engine = widget ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetSignature>(widget->pdfWidget())
                               : nullptr;
    if (!engine || engine->isSigned())
        return false;
    std::shared_ptr<KWPDFDocument> appearance;
    if (!signature.isEmpty()) {
        const auto source = KWPDFDocument::initWithData(signature);
        const auto page = source && !source->isLocked() && source->pageCount() > 0 ? source->pageAtIndex(0) : nullptr;
        const QRectF box = page ? page->croppedMediaBox() : QRectF();
        const QSizeF fieldSize = engine->rect().size();
        if (box.isEmpty() || fieldSize.isEmpty())
            return false;
        // The signature's page composed into the field's box: it stays vector.
        const QByteArray pdf = RZCanvas::pdfData(QRectF(QPointF(0, 0), fieldSize), [&](RZCanvas &canvas) {
            QPainter &painter = canvas.painter();
            painter.setTransform(fitting(box.size(), fieldSize), true);
            // Applied to the page's points before the fitting, so a crop box that does not start
            // at the origin still lands in the field.
            painter.translate(-box.topLeft());
            canvas.drawPDFPage(source, 0);
        });
        appearance = pdf.isEmpty() ? nullptr : KWPDFDocument::initWithData(pdf);
        if (!appearance)
            return false;
    }
    // Read before either call below replaces the appearance, as swapSignature needs the earlier
    // one.
    const QByteArray previous = engine->pdfDataForAppearance(QStringLiteral("N"));
    const bool set = appearance ? engine->setDocument(appearance) : engine->renderSignatureAppearance({});
    if (!set)
        return false;
    RZPDFFormFieldEdit::swapSignature(document, field, previous);
    return true;
}
