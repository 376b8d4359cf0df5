#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class RZPDFDocDisplay;
namespace platform {
struct ActionState;
}

// The rule of every menu command of the document window, kept in one table:
// which items are enabled, which show a check mark (or the mixed state),
// and which context-menu items hide when they do not apply. The document
// view applies it after the command's own companion has answered (titles
// stay the companion's), so menus, the context menu, toolbars and key
// equivalents all follow the same rows. Main thread only.
class RZPDFDocDisplayMenuValidation {
public:
    // The commands that have a row, in table order.
    static QStringList commandsWithRules();
    static bool hasRule(const QString &selector);
    // Sets enabled, checked and hidden by the command's row; false (the
    // state left as it was) when the command has no row.
    static bool validate(RZPDFDocDisplay &view, platform::ActionState &state);

    // What other parts of the window and the subsystems above the view
    // know: the sidebar (pages picked in the thumbnails, the bookmarks tab
    // shown, the bookmarks list's or the thumbnails' own judgement of an
    // item), text recognition and the page decorations. Installed from
    // above; a question nobody answers counts as false.
    struct Neighbours {
        std::function<bool(const RZPDFDocDisplay &)> pagesPickedInThumbnails;
        std::function<bool(const RZPDFDocDisplay &)> showsBookmarks;
        std::function<bool(RZPDFDocDisplay &, const QString &selector, platform::ActionState &)> sidebarValidates;
        std::function<bool(const RZPDFDocDisplay &)> pageNeedsOCR;
        std::function<bool(const RZPDFDocDisplay &)> showsOCRLayer;
        // Whether the text selection is recognised text.
        std::function<bool(const RZPDFDocDisplay &)> selectionIsOCRText;
        // Whether pagination artifacts of the subtype ("Header", "Footer",
        // "Watermark") lie on the selected pages or, with `wholeDocument`,
        // on any page.
        std::function<bool(RZPDFDocDisplay &, const QString &subtype, bool wholeDocument)> hasArtifacts;
    };
    static Neighbours &neighbours();

    // The menu property that marks the editing bar's highlight pop-up: its
    // highlight items are always enabled.
    static const char *highlightPopUpProperty();
};
