/*
 * Keeps a table from palette state to handler maker and answers questions about tools by building
 * a handler and asking it. make() is the base of the rest: creator() narrows its result to
 * handlers that create objects, and the permission and grab checks go through creator().
 */
#include "editing/tools/RZPDFDocDisplayTools.h"

#include "editing/tools/RZPDFDocDisplayCreatingHandler.h"
#include "model/RZPDFDocument.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGesture.h"
#include "view/RZPDFDocDisplayPalette.h"

#include <map>
#include <utility>

namespace {

std::map<int, RZPDFDocDisplayTools::Maker> &makers()
{
    // Built on first use, so makers can be registered without regard to the order in which static
    // objects are set up.
    static std::map<int, RZPDFDocDisplayTools::Maker> table;
    return table;
}

} // namespace

void RZPDFDocDisplayTools::setMaker(int paletteState, Maker maker)
{
    // An empty maker is erased rather than stored, so make() can call whatever it finds without
    // testing it.
    if (maker)
        makers()[paletteState] = std::move(maker);
    else
        makers().erase(paletteState);
}

std::unique_ptr<RZPDFDocDisplayInputHandler> RZPDFDocDisplayTools::make(RZPDFDocDisplay &view,
                                                                        RZPDFDocDisplayGesture &gesture,
                                                                        int paletteState)
{
    const auto found = makers().find(paletteState);
    if (found != makers().end())
        if (std::unique_ptr<RZPDFDocDisplayInputHandler> handler = found->second(view, gesture))
            return handler;
    // Reached when no maker is set or the maker returned null, so the caller gets a handler either
    // way.
    return std::make_unique<RZPDFDocDisplayCreatingHandler>(view, gesture);
}

std::unique_ptr<RZPDFDocDisplayCreatingHandler> RZPDFDocDisplayTools::creator(RZPDFDocDisplay &view,
                                                                              RZPDFDocDisplayGesture &gesture,
                                                                              int paletteState)
{
    std::unique_ptr<RZPDFDocDisplayInputHandler> handler = make(view, gesture, paletteState);
    if (auto *creating = dynamic_cast<RZPDFDocDisplayCreatingHandler *>(handler.get())) {
        // Ownership is given up only after the cast has succeeded; otherwise `handler` still owns
        // the object and deletes it on return.
        handler.release();
        return std::unique_ptr<RZPDFDocDisplayCreatingHandler>(creating);
    }
    return nullptr;
}

bool RZPDFDocDisplayTools::createsAnnotation(RZPDFDocDisplay &view, int paletteState)
{
    // Asked outside any gesture: the handler is made for the question alone.
    RZPDFDocDisplayGesture none;
    // The gesture is declared before the handler built on it, so it is destroyed after it.
    const auto handler = creator(view, none, paletteState);
    return handler && handler->createsAnnotation();
}

bool RZPDFDocDisplayTools::mayCreate(RZPDFDocDisplay &view)
{
    // With no document nothing may be created. A handler is built only when annotations alone may
    // be changed.
    const RZPDFDocument *document = view.document();
    return document
        && (document->canModify()
            || (document->canModifyAnnotations() && createsAnnotation(view, view.toolPalette().paletteState())));
}

bool RZPDFDocDisplayTools::grabs(RZPDFDocDisplay &view, int paletteState, const RZPDFImprint &imprint)
{
    RZPDFDocDisplayGesture none;
    const auto handler = creator(view, none, paletteState);
    return handler && handler->grabs(imprint);
}
