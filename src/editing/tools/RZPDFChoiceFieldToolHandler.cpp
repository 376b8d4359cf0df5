/*
 * Makes pop-up and list fields and sizes the ones made by a click; recognises existing choice
 * fields by their class, whichever of the two they are.
 */
#include "editing/tools/RZPDFChoiceFieldToolHandler.h"

#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "model/imprints/RZPDFAnnotationWidgetChoice.h"

bool RZPDFChoiceFieldToolHandler::grabs(const RZPDFImprint &imprint) const
{
    return dynamic_cast<const RZPDFAnnotationWidgetChoice *>(&imprint) != nullptr;
}

RZPDFImprintPtr RZPDFChoiceFieldToolHandler::make(const RZPDFPagePtr &page, const QPointF &origin)
{
    return wrap(KWPDFAnnotationWidgetChoice::initChoice(newFieldName("Choice"), m_choice == Choice::PopUp,
                                                        page->pdfPage()),
                page, origin);
}

QSizeF RZPDFChoiceFieldToolHandler::defaultSize(const RZPDFImprint &object) const
{
    const auto *choice = dynamic_cast<const RZPDFAnnotationWidgetChoice *>(&object);
    const auto engine = choice ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetChoice>(choice->pdfAnnotation())
                               : nullptr;
    // The kind is read from the object's annotation, not from m_choice. A list becomes 96 by 40; a
    // pop-up, or an object with no choice annotation behind it, gets 96 by 16.
    return engine && !engine->combo() ? QSizeF(clickSize.width(), listHeight) : clickSize;
}
