/*
 * Keeps the one maker that supplies document views with their editor, and stands in with a base
 * editor, whose handler ignores presses and drags, when there is none.
 */
#include "view/RZPDFDocDisplayEditor.h"

#include "view/RZPDFDocDisplayInputHandler.h"

namespace {

RZPDFDocDisplayEditor::Maker &installedMaker()
{
    // Built on first use, so a maker can be set even during static initialisation.
    static RZPDFDocDisplayEditor::Maker maker;
    return maker;
}

// Without the editing tools a press only chooses the page.
class ReadingOnlyHandler final : public RZPDFDocDisplayInputHandler {
public:
    using RZPDFDocDisplayInputHandler::RZPDFDocDisplayInputHandler;
    void pressed(QMouseEvent &) override {}
    void dragged(QMouseEvent &) override {}
};

} // namespace

void RZPDFDocDisplayEditor::setMaker(Maker maker)
{
    // An empty maker uninstalls; editors already made stay.
    installedMaker() = std::move(maker);
}

bool RZPDFDocDisplayEditor::isInstalled()
{
    return bool(installedMaker());
}

std::unique_ptr<RZPDFDocDisplayEditor> RZPDFDocDisplayEditor::make(RZPDFDocDisplay &view)
{
    // A maker returning null also leads to the base editor.
    if (const Maker &maker = installedMaker())
        if (std::unique_ptr<RZPDFDocDisplayEditor> editor = maker(view))
            return editor;
    return std::make_unique<RZPDFDocDisplayEditor>(view);
}

std::unique_ptr<RZPDFDocDisplayInputHandler> RZPDFDocDisplayEditor::makeHandler(RZPDFDocDisplayGesture &gesture)
{
    return std::make_unique<ReadingOnlyHandler>(m_view, gesture);
}
