/*
 * Maps the palette's tool state to behaviour through three separate switches: which handler
 * receives the input, whether the tool adds an annotation, and whether a press takes hold of an
 * existing object. Nothing is stored between calls; each answer depends only on the state and
 * objects passed in or read from the view. The defaults differ, so a tool state without a case
 * gets the new-object handler, counts as making no annotation and grabs nothing. A new tool
 * therefore has to be considered in all three.
 */
#include "editing/RZPDFDocDisplayInputHandlerFactory.h"

#include "editing/RZPDFDocDisplayFineSelectingHandler.h"
#include "editing/RZPDFDocDisplayMeasuringHandler.h"
#include "editing/RZPDFDocDisplayNewObjectHandler.h"
#include "editing/RZPDFDocDisplayPanningHandler.h"
#include "editing/RZPDFDocDisplaySelectingHandler.h"
#include "kwpdf/KWPDFAnnotationFreeText.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "model/imprints/RZPDFAnnotationFileAttachment.h"
#include "model/imprints/RZPDFAnnotationFreeText.h"
#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFAnnotationLink.h"
#include "model/imprints/RZPDFAnnotationSound.h"
#include "model/imprints/RZPDFAnnotationWidgetButton.h"
#include "model/imprints/RZPDFAnnotationWidgetChoice.h"
#include "model/imprints/RZPDFAnnotationWidgetSignature.h"
#include "model/imprints/RZPDFAnnotationWidgetText.h"
#include "model/imprints/RZPDFScribbleImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"

namespace {

// A dynamic_cast on the address gives null on a mismatch instead of throwing, and it accepts
// subclasses of T as well as T itself.
template <class T>
bool isKind(const RZPDFImprint &imprint)
{
    return dynamic_cast<const T *>(&imprint) != nullptr;
}

} // namespace

std::unique_ptr<RZPDFDocDisplayInputHandler> RZPDFDocDisplayInputHandlerFactory::make(RZPDFDocDisplay &view,
                                                                                      RZPDFDocDisplayGesture &gesture)
{
    using Palette = RZPDFDocDisplayPalette;
    // The state is read once, at the call. A handler already made does not change with the
    // palette, so a change of tool needs another call.
    switch (view.toolPalette().paletteState()) {
    case Palette::SelectObjects:
    case Palette::SelectTextAndFillForms:
    case Palette::SelectRectangle:
    case Palette::HighlightText:
        return std::make_unique<RZPDFDocDisplaySelectingHandler>(view, gesture);
    case Palette::SelectFine:
        return std::make_unique<RZPDFDocDisplayFineSelectingHandler>(view, gesture);
    case Palette::Hand:
        return std::make_unique<RZPDFDocDisplayPanningHandler>(view, gesture);
    case Palette::Measure:
        return std::make_unique<RZPDFDocDisplayMeasuringHandler>(view, gesture);
    default:
        // The form fields, annotations and shapes.
        return std::make_unique<RZPDFDocDisplayNewObjectHandler>(view, gesture);
    }
}

// The form field tools and Link fall to the default and answer false, although grabsImprint()
// knows them too.
bool RZPDFDocDisplayInputHandlerFactory::createsAnnotation(int paletteState)
{
    using Palette = RZPDFDocDisplayPalette;
    switch (paletteState) {
    case Palette::TextBox:
    case Palette::Note:
    case Palette::Comment:
    case Palette::Cloud:
    case Palette::FileAttachment:
    case Palette::Sound:
    case Palette::Polygon:
    case Palette::Scribble:
    case Palette::ShapeRectangle:
    case Palette::ShapeOval:
    case Palette::ShapeLine:
    case Palette::ShapeRoundedRectangle:
        return true;
    default:
        return false;
    }
}

// Works from the object's class, and for two tools also from a property of the engine annotation
// behind it. Note has no case here, so a press with that tool never grabs an object.
bool RZPDFDocDisplayInputHandlerFactory::grabsImprint(int state, const RZPDFImprint &imprint)
{
    using Palette = RZPDFDocDisplayPalette;
    switch (state) {
    case Palette::FormTextField:
        return isKind<RZPDFAnnotationWidgetText>(imprint);
    // Both tools accept every button widget, so the check box tool also takes hold of a radio
    // button.
    case Palette::FormCheckBox:
    case Palette::FormRadioButton:
        return isKind<RZPDFAnnotationWidgetButton>(imprint);
    case Palette::FormPopUp:
    case Palette::FormList:
        return isKind<RZPDFAnnotationWidgetChoice>(imprint);
    case Palette::FormSignature:
        return isKind<RZPDFAnnotationWidgetSignature>(imprint);
    // Narrower than the check box case: the object must be a button widget, its engine annotation
    // must be a button too, and the button type must match. If either cast fails, engine is null
    // and the answer is false.
    case Palette::FormSubmit: {
        const auto *button = dynamic_cast<const RZPDFAnnotationWidgetButton *>(&imprint);
        const auto engine = button ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(button->pdfAnnotation())
                                   : nullptr;
        return engine && engine->buttonType() == 1;
    }
    case Palette::TextBox:
        return isKind<RZPDFTextImprint>(imprint);
    case Palette::Link:
        return isKind<RZPDFAnnotationLink>(imprint);
    // Any free text annotation matches, clouds included. The reverse does not hold: the Cloud tool
    // below leaves a comment without a cloud alone.
    case Palette::Comment:
        return isKind<RZPDFAnnotationFreeText>(imprint);
    case Palette::Cloud: {
        const auto *comment = dynamic_cast<const RZPDFAnnotationFreeText *>(&imprint);
        const auto engine = comment ? std::dynamic_pointer_cast<KWPDFAnnotationFreeText>(comment->pdfAnnotation())
                                    : nullptr;
        return engine && engine->cloud();
    }
    case Palette::FileAttachment:
        return isKind<RZPDFAnnotationFileAttachment>(imprint);
    case Palette::Sound:
        return isKind<RZPDFAnnotationSound>(imprint);
    // These four tools share one class, so each grabs the shapes of the others; the oval tool can
    // pick up a rectangle. Lines have a class of their own and a separate case.
    case Palette::Polygon:
    case Palette::ShapeRectangle:
    case Palette::ShapeOval:
    case Palette::ShapeRoundedRectangle:
        return isKind<RZPDFStrokeImprint>(imprint);
    case Palette::Scribble:
        return isKind<RZPDFScribbleImprint>(imprint);
    case Palette::ShapeLine:
        return isKind<RZPDFAnnotationLine>(imprint);
    default:
        return false;
    }
}
