#pragma once

#include <QString>

#include <vector>

class RZPDFDocDisplay;
namespace platform {
struct ActionState;
}

// Which items of the document toolbar, and which segments of the items
// made of several buttons, the document view enables: one rule per item
// identifier ("toolbarPageUpDown", "toolbarZoom", ...). Toolbar actions
// carry their item's identifier and their segment as properties, so the
// command validation of a toolbar button asks these rules rather than the
// menu's (the toolbar's Share is offered for a saved document, the menu's
// never; its page buttons follow the scrolling). Main thread only.
class RZPDFDocDisplayToolbarValidation {
public:
    struct Answer {
        bool enabled = true;
        // One entry per segment the rule sets; empty when it sets none.
        std::vector<bool> segments;
    };
    static Answer validateToolbarItem(RZPDFDocDisplay &view, const QString &identifier);

    // The properties a toolbar action carries: its item's identifier and
    // its segment (0 for a single button).
    static const char *identifierProperty();
    static const char *segmentProperty();
    // Judges a toolbar action by its item's rule; false (nothing changed)
    // for an action of no toolbar item.
    static bool validate(RZPDFDocDisplay &view, platform::ActionState &state);
};
