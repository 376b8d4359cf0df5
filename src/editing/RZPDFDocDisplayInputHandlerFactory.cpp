#include "editing/RZPDFDocDisplayInputHandlerFactory.h"

#include "editing/RZPDFDocDisplayFineSelectingHandler.h"
#include "editing/RZPDFDocDisplayMeasuringHandler.h"
#include "editing/RZPDFDocDisplayNewObjectHandler.h"
#include "editing/RZPDFDocDisplayPanningHandler.h"
#include "editing/RZPDFDocDisplaySelectingHandler.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"

std::unique_ptr<RZPDFDocDisplayInputHandler> RZPDFDocDisplayInputHandlerFactory::make(RZPDFDocDisplay &view,
                                                                                      RZPDFDocDisplayGesture &gesture)
{
    using Palette = RZPDFDocDisplayPalette;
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
