#pragma once

#include <memory>

class RZPDFDocDisplay;
class RZPDFImprint;
class RZPDFDocDisplayInputHandler;
struct RZPDFDocDisplayGesture;

// Makes the input handler of the document view's current tool: the one
// place that tells the tools apart by their palette state.
class RZPDFDocDisplayInputHandlerFactory {
public:
    static std::unique_ptr<RZPDFDocDisplayInputHandler> make(RZPDFDocDisplay &view, RZPDFDocDisplayGesture &gesture);
    // Whether the tool of `paletteState` makes what counts as an annotation
    // (a document may allow only those to be added).
    static bool createsAnnotation(int paletteState);
    // Whether a press of the tool of `paletteState` on the object grabs it
    // rather than making a new one: the object is of the kind the tool
    // makes (kinds include subclasses).
    static bool grabsImprint(int paletteState, const RZPDFImprint &imprint);
};
