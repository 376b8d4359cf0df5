/*
 * Hands RZPDFImprint the maker function of each page-object class, in two groups. The first group
 * is found by a key in an object's stored dictionary. The second is found by the engine
 * annotation's type, with the widget type as a second part for form fields. Links, text
 * annotations and the text, button and choice widgets stand in both groups with the same maker, so
 * either way of finding them leads to the same class.
 */
#include "model/imprints/RZPDFImprintKinds.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotationCaret.h"
#include "model/imprints/RZPDFAnnotationFileAttachment.h"
#include "model/imprints/RZPDFAnnotationFreeText.h"
#include "model/imprints/RZPDFAnnotationInk.h"
#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFAnnotationLink.h"
#include "model/imprints/RZPDFAnnotationMarkup.h"
#include "model/imprints/RZPDFAnnotationPolygon.h"
#include "model/imprints/RZPDFAnnotationPopup.h"
#include "model/imprints/RZPDFAnnotationShape.h"
#include "model/imprints/RZPDFAnnotationSound.h"
#include "model/imprints/RZPDFAnnotationStamp.h"
#include "model/imprints/RZPDFAnnotationText.h"
#include "model/imprints/RZPDFAnnotationWidgetButton.h"
#include "model/imprints/RZPDFAnnotationWidgetChoice.h"
#include "model/imprints/RZPDFAnnotationWidgetSignature.h"
#include "model/imprints/RZPDFAnnotationWidgetText.h"
#include "model/imprints/RZPDFHighlightImprint.h"
#include "model/imprints/RZPDFLineImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"

// Only stores the makers; no page object is created here. A maker is a static imprintWith that
// takes the engine object and the page, as in RZPDFLineImprint. A new annotation class needs its
// header included above and a line in the matching group.
void RZPDFImprintKinds::registerAll()
{
    // Own objects whose stored dictionary holds one of these keys.
    RZPDFImprint::setClassForKey(QStringLiteral("link"), &RZPDFAnnotationLink::imprintWith);
    RZPDFImprint::setClassForKey(QStringLiteral("annotationText"), &RZPDFAnnotationText::imprintWith);
    RZPDFImprint::setClassForKey(QStringLiteral("widgetButton"), &RZPDFAnnotationWidgetButton::imprintWith);
    RZPDFImprint::setClassForKey(QStringLiteral("widgetText"), &RZPDFAnnotationWidgetText::imprintWith);
    RZPDFImprint::setClassForKey(QStringLiteral("widgetChoice"), &RZPDFAnnotationWidgetChoice::imprintWith);
    RZPDFImprint::setClassForKey(QStringLiteral("textData"), &RZPDFTextImprint::imprintWith);
    // A line is a subclass of the stroke and saves the stroke's dictionary plus a key of its own,
    // so that extra key is what tells it from a plain stroke.
    RZPDFImprint::setClassForKey(QStringLiteral("line"), &RZPDFLineImprint::imprintWith);
    RZPDFImprint::setClassForKey(QStringLiteral("highlight"), &RZPDFHighlightImprint::imprintWith);
    RZPDFImprint::setClassForKey(QStringLiteral("path"), &RZPDFStrokeImprint::imprintWith);

    // Wrappers of engine annotations by type.
    const auto annotation = [](int type, RZPDFImprint::Maker maker) {
        // Annotations other than form fields have no widget type, so -1 fills that place.
        RZPDFImprint::setClassForAnnotationType(type, -1, std::move(maker));
    };
    annotation(KWPDFAnnotation::Text, &RZPDFAnnotationText::imprintWith);
    annotation(KWPDFAnnotation::Link, &RZPDFAnnotationLink::imprintWith);
    annotation(KWPDFAnnotation::FreeText, &RZPDFAnnotationFreeText::imprintWith);
    annotation(KWPDFAnnotation::Line, &RZPDFAnnotationLine::imprintWith);
    // Squares and circles share one class, so the maker alone does not tell them apart.
    annotation(KWPDFAnnotation::Square, &RZPDFAnnotationShape::imprintWith);
    annotation(KWPDFAnnotation::Circle, &RZPDFAnnotationShape::imprintWith);
    annotation(KWPDFAnnotation::Polygon, &RZPDFAnnotationPolygon::imprintWith);
    // The four text markup types also share one class.
    for (const int markup : {KWPDFAnnotation::Highlight, KWPDFAnnotation::Underline, KWPDFAnnotation::Squiggly,
                             KWPDFAnnotation::StrikeOut})
        annotation(markup, &RZPDFAnnotationMarkup::imprintWith);
    annotation(KWPDFAnnotation::Stamp, &RZPDFAnnotationStamp::imprintWith);
    annotation(KWPDFAnnotation::Caret, &RZPDFAnnotationCaret::imprintWith);
    annotation(KWPDFAnnotation::Ink, &RZPDFAnnotationInk::imprintWith);
    annotation(KWPDFAnnotation::Popup, &RZPDFAnnotationPopup::imprintWith);
    annotation(KWPDFAnnotation::FileAttachment, &RZPDFAnnotationFileAttachment::imprintWith);
    annotation(KWPDFAnnotation::Sound, &RZPDFAnnotationSound::imprintWith);

    // Form fields by widget type.
    const auto widget = [](int widgetType, RZPDFImprint::Maker maker) {
        // Here the annotation type is fixed and the widget type makes the choice, the reverse of
        // the helper above.
        RZPDFImprint::setClassForAnnotationType(KWPDFAnnotation::Widget, widgetType, std::move(maker));
    };
    widget(KWPDFAnnotation::TextWidget, &RZPDFAnnotationWidgetText::imprintWith);
    widget(KWPDFAnnotation::ButtonWidget, &RZPDFAnnotationWidgetButton::imprintWith);
    widget(KWPDFAnnotation::ChoiceWidget, &RZPDFAnnotationWidgetChoice::imprintWith);
    // Signature fields have no dictionary key in the first group; this method registers them by
    // type only.
    widget(KWPDFAnnotation::SignatureWidget, &RZPDFAnnotationWidgetSignature::imprintWith);
}
