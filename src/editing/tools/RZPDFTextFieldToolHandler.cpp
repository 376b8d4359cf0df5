/*
 * Makes a named text field with an empty value and dresses it in the current properties; grabs()
 * limits the tool to existing text fields.
 */
#include "editing/tools/RZPDFTextFieldToolHandler.h"

#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "kwpdf/KWPDFAnnotationWidgetText.h"
#include "kwpdf/KWPDFObject.h"
#include "model/imprints/RZPDFAnnotationWidgetText.h"
#include "view/RZPDFDocDisplay.h"

bool RZPDFTextFieldToolHandler::grabs(const RZPDFImprint &imprint) const
{
    return dynamic_cast<const RZPDFAnnotationWidgetText *>(&imprint) != nullptr;
}

RZPDFImprintPtr RZPDFTextFieldToolHandler::make(const RZPDFPagePtr &page, const QPointF &origin)
{
    auto text = KWPDFAnnotationWidgetText::imprintWithData({}, QPointF(), page->pdfPage());
    if (text) {
        text->setFieldName(newFieldName("TextField"));
        // The field gets an empty string as its value, so it has one from the start.
        text->setFieldValue(KWPDFMakeString(QString()));
    }
    // The editing bar's look: without it the field has no border and shows
    // nothing of itself until it is filled.
    RZPDFImprintPtr field = wrap(text, page, origin);
    // The properties go to the page object that wrap() returns, not to the engine widget, so
    // wrapping has to come first.
    if (field)
        RZPDFDocDisplayObjectFactory::of(m_view).setCurrentPropertiesInImprint(*field);
    return field;
}

void RZPDFTextFieldToolHandler::shapingEnded(RZPDFImprint &object)
{
    // The field stops counting as being created as soon as its shaping ends.
    object.setBeingCreated(false);
}
