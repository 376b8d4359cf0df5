#pragma once

#include <functional>
#include <memory>

class RZPDFDocDisplay;
class RZPDFDocDisplayCreatingHandler;
class RZPDFDocDisplayInputHandler;
class RZPDFImprint;
struct RZPDFDocDisplayGesture;

// The tools of the document view by palette state, each with the maker of
// its input handler: the one place that tells the tools apart. Filled once
// by RZPDFDocDisplayEditing::install(); a subsystem adds or replaces its
// own tools the same way. A tool with no maker makes nothing. Main thread
// only.
class RZPDFDocDisplayTools {
public:
    using Maker = std::function<std::unique_ptr<RZPDFDocDisplayInputHandler>(RZPDFDocDisplay &view,
                                                                             RZPDFDocDisplayGesture &gesture)>;
    // Installs the maker of tool `paletteState`'s handler (null removes it).
    static void setMaker(int paletteState, Maker maker);
    // The same, for a handler made from the view, the gesture and `args`.
    template <class Handler, class... Args>
    static void add(int paletteState, Args... args)
    {
        setMaker(paletteState, [args...](RZPDFDocDisplay &view, RZPDFDocDisplayGesture &gesture) {
            return std::make_unique<Handler>(view, gesture, args...);
        });
    }

    // The handler of tool `paletteState` for a gesture.
    static std::unique_ptr<RZPDFDocDisplayInputHandler> make(RZPDFDocDisplay &view, RZPDFDocDisplayGesture &gesture,
                                                             int paletteState);
    // The handler of a tool that makes objects; null for the others.
    static std::unique_ptr<RZPDFDocDisplayCreatingHandler> creator(RZPDFDocDisplay &view,
                                                                   RZPDFDocDisplayGesture &gesture, int paletteState);
    // Whether the tool makes what counts as an annotation (a document may
    // allow only those to be added).
    static bool createsAnnotation(RZPDFDocDisplay &view, int paletteState);
    // Whether the document lets the view's current tool create: it may be
    // changed, or its annotations may and the tool makes what counts as one.
    static bool mayCreate(RZPDFDocDisplay &view);
    // Whether a press of the tool on the object grabs it rather than making
    // a new one.
    static bool grabs(RZPDFDocDisplay &view, int paletteState, const RZPDFImprint &imprint);
};
