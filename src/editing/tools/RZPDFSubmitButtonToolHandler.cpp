/*
 * Makes a submit button and gives it a usable size before it is inserted; grabs() looks through
 * the page object to its engine widget to tell this kind of button from others.
 */
#include "editing/tools/RZPDFSubmitButtonToolHandler.h"

#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetButtonSubmit.h"
#include "model/imprints/RZPDFAnnotationWidgetButton.h"

bool RZPDFSubmitButtonToolHandler::grabs(const RZPDFImprint &imprint) const
{
    const auto *button = dynamic_cast<const RZPDFAnnotationWidgetButton *>(&imprint);
    const auto engine =
        button ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(button->pdfAnnotation()) : nullptr;
    return engine && engine->buttonType() == 1;
}

RZPDFImprintPtr RZPDFSubmitButtonToolHandler::make(const RZPDFPagePtr &page, const QPointF &origin)
{
    // One generated name serves as both text arguments of the new button.
    const QString own = newFieldName("Submit");
    return wrap(KWPDFAnnotationWidgetButtonSubmit::initSubmit(own, own, page->pdfPage()), page, origin);
}

void RZPDFSubmitButtonToolHandler::finish(const RZPDFImprintPtr &object, bool, bool)
{
    // A push button made by a click is big enough for its title.
    const float w = object->width(), h = object->height();
    // The default size of 16 is not above the limit, so such a button becomes 64 by 24. Each side
    // is judged alone: 100 by 10 becomes 100 by 24.
    object->setWidth(w > 16 ? w : float(clickedSize.width()));
    object->setHeight(h > 16 ? h : float(clickedSize.height()));
    insert(object);
}
