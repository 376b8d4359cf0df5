/*
 * Builds the application's menu bar from one flat table, in which opening and closing rows mark
 * the nesting. The work comes in two stages: buildTitles makes the bar with empty top-level menus,
 * and fillMenu later adds the rows of one of them, found by its position in the bar; build does
 * both at once. The methods walk the same table and count depth the same way, so a menu's index
 * means the same in each. Named rows are also stored in the MainMenu members that other code uses.
 * The end of the code pairs an item with an alternate that takes its place while Alt is held.
 */
#include "inspector/RZHighlightMenu.h"
#include "app/MainMenu.h"

#include "foundation/RZLocalizedString.h"
#include "platform/ActionInfo.h"
#include "platformwindow/CommandDispatcher.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>

#include <vector>

namespace ledrin {

namespace {

// One row of the menu table. Kinds: '<' opens a submenu (a top-level menu
// at the outermost level), '>' closes it, '-' is a separator, ' ' an item.
struct Row {
    // Each '<' needs its own '>', as the walkers of the table find their level by counting them;
    // one missing would shift the menus after it to the wrong level.
    char kind;
    // The key under which the shown text is looked up. It is UTF-8, since many titles end in "…",
    // and must be decoded as such.
    const char *title = "";
    // The command sent when the item is chosen. Rows that open a submenu leave it empty.
    const char *selector = "";
    // Tells apart items that share a selector: Find Next and Find Previous both send
    // performAltFindPanelAction:, with 2 and 3.
    int tag = 0;
    const char *keys = ""; // portable key sequence text; Ctrl stands for the command key
    // Name of the MainMenu member that receives this row's menu or action, matched by setOutlet;
    // empty for rows no member refers to.
    const char *outlet = "";
};

// clang-format off
const Row kMainMenu[] = {
    {'<', "File", "", 0, "", "fileMenu"},
        {' ', "New", "newDocument:", 0, "Ctrl+N"},
        {' ', "New Blank Document", "newBlankDocument:", 0, "Ctrl+Shift+N"},
        {' ', "New Portfolio", "newPortfolioDocument:"},
        {' ', "New from HTML…", "newFromHTML:"},
        {' ', "Import from Scanner…", "importFromScanner:"},
        {'-'},
        {' ', "Open…", "openDocument:", 0, "Ctrl+O"},
        {'<', "Open Recent", "", 0, "", "openRecentMenu"},
        {'>'},
        {'-'},
        {' ', "Close", "performClose:", 0, "Ctrl+W"},
        {' ', "Save", "saveDocument:", 0, "Ctrl+S"},
        {' ', "Save As…", "saveDocumentAs:", 0, "Ctrl+Shift+S"},
        {' ', "Duplicate", "duplicateDocument:"},
        {' ', "Revert to Saved", "revertDocumentToSaved:"},
        {'-'},
        {' ', "Export…", "exportDocument:"},
        {' ', "Mail Document…", "mailDocument:"},
        {' ', "Mail Flattened Document…", "mailFlattenedDocument:"},
        {' ', "Save to Evernote…", "saveToEvernote:"},
        {' ', "Recognize Text in Files…", "ocrFiles:"},
        {'-'},
        {' ', "Print…", "printDocument:", 0, "Ctrl+P"},
        {'-'},
        {' ', "Quit Ledrin", "terminate:", 0, "Ctrl+Q"},
    {'>'},
    {'<', "Edit", "", 0, "", "editMenu"},
        {' ', "Undo", "undo:", 0, "Ctrl+Z"},
        {' ', "Redo", "redo:", 0, "Ctrl+Shift+Z"},
        {'-'},
        {' ', "Cut", "cut:", 0, "Ctrl+X"},
        {' ', "Copy", "copy:", 0, "Ctrl+C", "menuItemForCopy"},
        {' ', "Paste", "paste:", 0, "Ctrl+V"},
        {' ', "Delete", "delete:", 0, "", "deleteMenuItem"},
        {' ', "Select All", "selectAll:", 0, "Ctrl+A"},
        {'-'},
        {'<', "Find"},
            {' ', "Find…", "toggleFind:", 0, "Ctrl+F"},
            {' ', "Find Next", "performAltFindPanelAction:", 2, "Ctrl+G"},
            {' ', "Find Previous", "performAltFindPanelAction:", 3, "Ctrl+Shift+G"},
            {' ', "Use Selection for Find", "performAltFindPanelAction:", 7, "Ctrl+E"},
        {'>'},
        {'<', "Speech"},
            {' ', "Start Speaking", "startSpeaking:"},
            {' ', "Stop Speaking", "stopSpeaking:"},
        {'>'},
        {' ', "Look Up", "lookUpWord:"},
        {'-'},
        {' ', "Correct Text…", "correctText:"},
        {' ', "Redact with Black Box", "redactBlock:"},
        {' ', "Erase and Redact", "redactErase:"},
        {'-'},
        {' ', "Extract Attachment…", "saveAttachmentAs:"},
        {' ', "Open Attachment", "openAttachment:"},
        {' ', "Preview Attachments", "previewAttachments:"},
        {'-'},
        {' ', "Ledrin Preferences…", "doPreferences:", 0, "Ctrl+,"},
    {'>'},
    {'<', "View", "", 0, "", "viewMenu"},
        {' ', "Single Page", "setPageView:"},
        {' ', "Facing Pages", "setFacingPagesView:"},
        {' ', "Continuous Scrolling", "continuousScrolling:"},
        {' ', "Pages Right to Left", "pagesRightToLeft:"},
        {'-'},
        {' ', "Actual Size", "zoomActualSize:", 0, "Ctrl+0"},
        {' ', "Zoom In", "zoomIn:", 0, "Ctrl++"},
        {' ', "Zoom Out", "zoomOut:", 0, "Ctrl+-"},
        {' ', "Zoom to Width", "zoomToWidth:"},
        {' ', "Zoom to Fit", "zoomToFit:"},
        {'-'},
        {' ', "Show Sidebar", "toggleViews:", 0, "Ctrl+Alt+S"},
        {' ', "Show Editing Bar", "toggleViews:", 1},
        {'<', "Sidebar"},
            {' ', "Thumbnails", "viewSidebarAction:", 0},
            {' ', "Bookmarks", "viewSidebarAction:", 1},
            {' ', "Annotations", "viewSidebarAction:", 2},
            {' ', "Embedded Files", "viewSidebarAction:", 3},
            {' ', "Form Fields", "viewSidebarAction:", 4},
            {'-'},
            {' ', "Hide Sidebar", "setSidebarHidden:"},
        {'>'},
        {'-'},
        {' ', "Show Ruler", "toggleRuler:", 0, "Ctrl+R", "showRulerMenuItem"},
        {' ', "Show Grid", "toggleShowGrid:"},
        {' ', "Snap to Grid", "toggleSnapToGrid:"},
        {' ', "Snap to Guides", "toggleSnapToGuides:"},
        {' ', "Show Form Field Numbers", "toggleShowFormNumbers:"},
        {' ', "Show Recognized Text", "toggleOCRLayer:"},
        {'-'},
        {' ', "Page Numbers", "viewPageNumbers:", 0, "", "pageNumbersMenuItem"},
        {'-'},
        // Document and portfolio windows alike preview with it.
        {' ', "Quick Look", "togglePreviewPanel:", 0, "Ctrl+Y"},
        {'-'},
        // Portfolio window commands; shown only while a portfolio is current.
        {' ', "as Icons", "changeViewModeAsIcons:", 1000},
        {' ', "as List", "changeViewModeAsList:", 1001},
        {' ', "as Columns", "changeViewModeAsColumns:", 1002},
    {'>'},
    {'<', "Format", "", 0, "", "formatMenu"},
        {'<', "Font"},
            {' ', "Show Fonts", "orderFrontFontPanel:", 0, "Ctrl+T"},
            {' ', "Bold", "addFontTrait:", 2, "Ctrl+B"},
            {' ', "Italic", "addFontTrait:", 1},
            {' ', "Underline", "underline:", 0, "Ctrl+U"},
            {'-'},
            {' ', "Bigger", "modifyFont:", 3, "Ctrl+Shift+="},
            {' ', "Smaller", "modifyFont:", 4, "Ctrl+Shift+-"},
            {'-'},
            {' ', "Show Colors", "orderFrontColorPanel:", 0, "Ctrl+Shift+C"},
        {'>'},
        {'<', "Text"},
            {' ', "Align Left", "alignLeft:"},
            {' ', "Center", "alignCenter:"},
            {' ', "Justify", "alignJustified:"},
            {' ', "Align Right", "alignRight:"},
            {'-'},
            {' ', "Wrap Text", "toggleTextWrap:"},
        {'>'},
        {'-'},
        {' ', "Background Color…", "setTextBackgroundColor:"},
        {' ', "No Background Color", "removeTextBackgroundColor:"},
    {'>'},
    {'<', "Go", "", 0, "", "goMenu"},
        {' ', "Back", "navigateBack:", 0, "Ctrl+["},
        {' ', "Forward", "navigateForward:", 0, "Ctrl+]"},
        {'-'},
        {' ', "Previous Page", "pageUp:", 0, "Ctrl+Up"},
        {' ', "Next Page", "pageDown:", 0, "Ctrl+Down"},
        {' ', "First Page", "moveToBeginningOfDocument:", 0, "Ctrl+Home"},
        {' ', "Last Page", "moveToEndOfDocument:", 0, "Ctrl+End"},
        {' ', "Go to Page…", "goToPage:", 0, "Ctrl+Alt+G"},
        {'-'},
        {'<', "Bookmarks", "", 0, "", "bookmarksMenuItem"},
            {' ', "Add Bookmark", "addBookmarkEntry:", 8, "Ctrl+D"},
            {' ', "Add Bookmark to Page", "addBookmark:"},
            {' ', "Remove Bookmark", "removeBookmarkEntry:", 9},
            {' ', "Demote Bookmark", "demoteBookmarkEntry:"},
            {' ', "Promote Bookmark", "promoteBookmarkEntry:"},
        {'>'},
        {'-'},
        // Portfolio folder navigation; shown only while a portfolio is current.
        {' ', "Enclosing Folder", "navigateToParentFolder:", 1010},
        {' ', "Selected Folder", "navigateToSelectedFolder:", 1011},
    {'>'},
    {'<', "Tools", "", 0, "", "toolsMenu"},
        {' ', "Select Objects", "toolEdit:", 1000},
        {' ', "Select Text and Fill Forms", "toolSelectText:", 1001},
        {' ', "Hand", "toolHand:", 1002},
        {' ', "Fine Select", "toolEditFine:"},
        {' ', "Select Rectangle", "toolSelectRect:"},
        {' ', "Highlight Text", "toolHighlightText:"},
        // Filled with the colours, markup kinds and Remove as it is made.
        {'<', "Highlight", "", 0, "", "highlightMenu"},
        {'>'},
        {' ', "Measure", "toolMeasurement:"},
        {'-'},
        {' ', "Text Box", "toolText:"},
        {' ', "Note", "toolNote:"},
        {' ', "Comment", "toolComment:"},
        {' ', "Cloud Comment", "toolCloud:"},
        {' ', "Link", "toolURLLink:"},
        {' ', "File Attachment", "toolFileAttachment:"},
        {' ', "Sound", "toolSound:"},
        {' ', "Scribble", "toolScribble:"},
        {' ', "Polygon", "toolPolygon:"},
        {'<', "Shapes"},
            {' ', "Rectangle", "toolShapeItem:", 100},
            {' ', "Oval", "toolShapeItem:", 101},
            {' ', "Line", "toolShapeItem:", 102},
            {' ', "Rounded Rectangle", "toolShapeItem:", 103},
        {'>'},
        {'-'},
        {'<', "Forms"},
            {' ', "Text Field", "toolFormItem:", 10},
            {' ', "Check Box", "toolFormItem:", 11},
            {' ', "Radio Button", "toolFormItem:", 12},
            {' ', "Pop-up Menu", "toolFormItem:", 13},
            {' ', "List", "toolFormItem:", 14},
            {' ', "Signature Field", "toolFormItem:", 15},
            {' ', "Submit Button", "toolFormItem:", 16},
            {'-'},
            {' ', "Reset Form", "resetForm:", 0, "", "resetFormMenuItem"},
            {' ', "Reset Tab Order", "resetTabOrder:"},
            {' ', "Show JavaScript Console", "showJavaScriptConsole:"},
        {'>'},
        {'<', "Text Recognition"},
            {' ', "Recognize Text on Page", "doOCR:"},
            {' ', "Recognize Text in Document", "doOCRDocument:"},
            {' ', "Correct Recognized Text…", "doCorrectOCRText:"},
            {' ', "Remove Recognized Text on Page", "removeOCRLayerOnly:"},
            {' ', "Remove Recognized Text in Document", "removeOCRLayerOnlyInWholeDocument:"},
        {'>'},
        {'<', "Arrange"},
            {' ', "Bring Forward", "moveForward:"},
            {' ', "Bring to Front", "moveToFront:"},
            {' ', "Send Backward", "moveBackward:"},
            {' ', "Send to Back", "moveToBack:"},
            {'-'},
            {' ', "Lock", "lockSelection:"},
            {' ', "Unlock All", "unlockAll:"},
            {' ', "Merge into Page", "mergeImprintIntoPage:"},
            {'-'},
            {'<', "Image"},
                {' ', "Adjust Image…", "adjustImage:"},
                {' ', "Make Transparent…", "makeTransparent:"},
                {' ', "Expand Image", "expandImage:"},
                {' ', "Crop Image", "cropImage:"},
                {' ', "Resample Image…", "resampleImage:"},
                {' ', "Straighten and Adjust Image…", "deskewAndAdjustImage:"},
            {'>'},
            {'-'},
            {'<', "Align"},
                {' ', "Align Left Edges", "alignItemsLeft:"},
                {' ', "Align Right Edges", "alignItemsRight:"},
                {' ', "Align Top Edges", "alignItemsTop:"},
                {' ', "Align Bottom Edges", "alignItemsBottom:"},
                {' ', "Align Centers Horizontally", "alignItemsHorizontal:"},
                {' ', "Align Centers Vertically", "alignItemsVertical:"},
                {'-'},
                {' ', "Distribute Horizontally", "distributeItemsHorizontal:"},
                {' ', "Distribute Vertically", "distributeItemsVertical:"},
            {'>'},
        {'>'},
        {'-'},
        {'<', "Pages"},
            {' ', "Insert Blank Page", "insertBlankPage:"},
            {' ', "Insert Image…", "insertImage:"},
            {'-'},
            {' ', "Rotate Left", "rotateLeft:", 0, "Ctrl+L"},
            {' ', "Rotate Right", "rotateRight:", 0, "Ctrl+Shift+R"},
            {' ', "Flip Horizontally", "flipHorizontal:"},
            {' ', "Flip Vertically", "flipVertical:"},
            {'-'},
            {' ', "Crop Page to Selection", "cropPageToSelection:"},
            {' ', "Crop Document to Selection", "cropDocumentToSelection:"},
            {' ', "New Document from Selection", "newFromSelection:"},
        {'>'},
        {' ', "Add Link from Selection", "addLinkFromSelection:"},
        {' ', "Header & Footer…", "insertPageNumbers:", 0, "", "headerFooterMenuItem"},
        {' ', "Line Numbers", "insertLineNumbers:"}, // numbers the selected lines at once: no dialog
        {'<', "Watermarks, Headers and Footers"},
            {' ', "Convert to Watermark", "convertToWatermark:"},
            {' ', "Remove Watermark", "removeWatermark:"},
            {' ', "Remove Page Header", "removePageHeader:"},
            {' ', "Remove Page Footer", "removePageFooter:"},
            {' ', "Remove Document Header", "removeDocumentHeader:"},
            {' ', "Remove Document Footer", "removeDocumentFooter:"},
        {'>'},
        {'-'},
        {' ', "Enter Owner Password…", "enterOwnerPassword:"},
    {'>'},
    {'<', "Window", "", 0, "", "windowMenu"},
        {' ', "Library", "doLibrary:", 0, "Ctrl+Shift+L"},
        {' ', "Inspector", "doInspector:", 0, "Ctrl+I"},
        {'-'},
        {' ', "Tools", "doTools:"},
        {' ', "Forms", "doForms:"},
        {' ', "Document Info", "doDocInfo:"},
        {' ', "Permissions", "doPermissions:"},
    {'>'},
    {'<', "Help", "", 0, "", "helpMenu"},
        {' ', "Ledrin Help", "doReadMe:", 0, "F1"},
        {' ', "Contact Support…", "doEmailSupport:"},
        {' ', "Welcome to Ledrin", "openWelcomeWindow:"},
        {'-'},
        {' ', "Check for Updates…", "checkForUpdates:"},
        {' ', "About Ledrin", "doAboutBox:"},
    {'>'},
};
// clang-format on

void setOutlet(MainMenu &m, const QString &outlet, QAction *item, QMenu *menu)
{
    // Ties the outlet names in the table to members of `m`. A name found in neither list is passed
    // over silently, so a new outlet needs a line here as well as in its row.
    const std::pair<const char *, QMenu **> menus[] = {
        {"fileMenu", &m.fileMenu},   {"openRecentMenu", &m.openRecentMenu}, {"editMenu", &m.editMenu},
        {"viewMenu", &m.viewMenu},   {"formatMenu", &m.formatMenu}, {"goMenu", &m.goMenu},                 {"toolsMenu", &m.toolsMenu},
        {"windowMenu", &m.windowMenu}, {"helpMenu", &m.helpMenu}, {"highlightMenu", &m.highlightMenu},
    };
    // bookmarksMenuItem stands here although its row opens a submenu: the member receives the
    // action that shows the submenu, not the menu.
    const std::pair<const char *, QAction **> items[] = {
        {"deleteMenuItem", &m.deleteMenuItem},         {"menuItemForCopy", &m.menuItemForCopy},
        {"showRulerMenuItem", &m.showRulerMenuItem},   {"pageNumbersMenuItem", &m.pageNumbersMenuItem},
        {"resetFormMenuItem", &m.resetFormMenuItem},   {"headerFooterMenuItem", &m.headerFooterMenuItem},
        {"bookmarksMenuItem", &m.bookmarksMenuItem},
    };
    // Submenu rows pass both a menu and its action, item rows an action alone, so both lists are
    // tried and the null tests skip the one that cannot apply.
    for (const auto &[name, slot] : menus) {
        if (menu && outlet == QLatin1String(name))
            *slot = menu;
    }
    for (const auto &[name, slot] : items) {
        if (item && outlet == QLatin1String(name))
            *slot = item;
    }
}

// Name of the dynamic property on a primary action that points to its alternate.
constexpr const char *kAlternate = "rzAlternateItem";

} // namespace

namespace {
// Marks a top-level menu whose rows are in place. It is kept on the QMenu itself, so MainMenu
// values that share a bar agree on what has been filled.
constexpr const char *kMenuFilledProperty = "rzMenuFilled";

// Adds one table row to the innermost open menu.
void addMenuRow(MainMenu &m, const Row &row, std::vector<QMenu *> &open)
{
    auto &dispatcher = platform::CommandDispatcher::instance();
    const QString title = MainMenu::title(QString::fromUtf8(row.title));
    const QString outlet = QString::fromLatin1(row.outlet);
    switch (row.kind) {
    case '<': {
        // The submenu is added to its parent before its own rows are known, which keeps it at its
        // place among the rows around it.
        QMenu *menu = open.back()->addMenu(title);
        setOutlet(m, outlet, menu->menuAction(), menu);
        // The table has no rows between this menu's '<' and '>', so its entries come from here.
        if (outlet == QLatin1String("highlightMenu"))
            RZHighlightMenu::fill(menu, false, true);
        // Rows that follow go into this submenu until its '>' takes it off again.
        open.push_back(menu);
        break;
    }
    case '>':
        // Reached for submenus alone: fillMenu handles the '>' of the top-level menu itself, so
        // the bottom of the stack stays.
        open.pop_back();
        break;
    case '-':
        open.back()->addSeparator();
        break;
    default: {
        QAction *item = dispatcher.makeAction(title, QString::fromLatin1(row.selector), open.back(), row.tag);
        // An empty text means the item has no shortcut.
        if (*row.keys) {
            // Portable text is read the same in every interface language, unlike the native form
            // with its translated key names.
            QList<QKeySequence> keys{QKeySequence(QString::fromLatin1(row.keys), QKeySequence::PortableText)};
            // Most keyboards give + only with Shift: the unshifted key
            // of the pair zooms in as well.
            if (qstrcmp(row.keys, "Ctrl++") == 0)
                keys.append(QKeySequence(Qt::CTRL | Qt::Key_Equal));
            // The first key in the list is the one shown beside the title, so Zoom In still shows
            // the plus key although the equals key works too.
            item->setShortcuts(keys);
        }
        open.back()->addAction(item);
        // Passing no menu keeps an item row from being stored in one of the menu members.
        setOutlet(m, outlet, item, nullptr);
        break;
    }
    }
}

// The bar's menu made from the table's `index`th outermost row; the menus
// added after the table's (Scripts) are not counted.
QMenu *tableMenuAt(const MainMenu &m, int index)
{
    // Works by position, so the table's menus must stay first in the bar and in table order; a
    // menu put in front of them would shift every index. Without a bar, or with an index outside
    // it, the result is null.
    const QList<QAction *> tops = m.menuBar ? m.menuBar->actions() : QList<QAction *>();
    return index >= 0 && index < tops.size() ? tops.at(index)->menu() : nullptr;
}
} // namespace

// For callers that want the whole bar at once. Those that want the titles early can call
// buildTitles and fill the menus later, in any order.
MainMenu MainMenu::build()
{
    MainMenu m = buildTitles();
    m.fillMenus();
    return m;
}

// The members for top-level menus are set here. Those for rows inside them, such as openRecentMenu
// or deleteMenuItem, are set when fillMenu reaches their row.
MainMenu MainMenu::buildTitles()
{
    MainMenu m;
    // Made without a parent, so the receiver has to place it in a window or delete it.
    m.menuBar = new QMenuBar;
    int depth = 0;
    for (const Row &row : kMainMenu) {
        // The depth rises at every '<', but a title is made only where it was 0. File takes it
        // from 0 to 1 and gets a menu; Open Recent takes it from 1 to 2 and gets none; two '>'
        // rows bring it back to 0 for Edit.
        if (row.kind == '<' && depth++ == 0) {
            QMenu *menu = m.menuBar->addMenu(MainMenu::title(QString::fromUtf8(row.title)));
            setOutlet(m, QString::fromLatin1(row.outlet), menu->menuAction(), menu);
        } else if (row.kind == '>') {
            --depth;
        }
    }
    return m;
}

// Adds the rows of one top-level menu. Calling it again for the same menu, or with an index that
// has no menu, changes nothing.
void MainMenu::fillMenu(int index)
{
    QMenu *target = tableMenuAt(*this, index);
    if (!target || target->property(kMenuFilledProperty).toBool())
        return;
    // Set before the rows are added, so a call for the same menu made during the filling returns
    // at once instead of adding them twice.
    target->setProperty(kMenuFilledProperty, true);
    int depth = 0;
    // Index of the top-level menu the walk is in; -1 until the first one opens.
    int top = -1;
    std::vector<QMenu *> open;
    // For Edit, index 1, the walk passes File's rows while `top` is 0. At Edit's '<' it becomes 1
    // and the stack holds the Edit menu; Find is pushed on it and popped at its own '>', where the
    // depth goes from 2 to 1; the '>' that brings the depth to 0 ends the call.
    for (const Row &row : kMainMenu) {
        if (depth == 0) {
            // The opening row of a top-level menu adds nothing by itself, as buildTitles has made
            // that menu; it just becomes the bottom of the stack.
            if (row.kind == '<') {
                ++depth;
                if (++top == index)
                    open.push_back(target);
            }
            continue;
        }
        // Nested rows change the depth and then go on to addMenuRow, which has to push or pop the
        // submenu; a '>' that reaches depth 0 is kept from it.
        if (row.kind == '<')
            ++depth;
        else if (row.kind == '>' && --depth == 0) {
            if (top == index)
                return;
            continue;
        }
        if (top == index)
            addMenuRow(*this, row, open);
    }
}

// Menus filled earlier are skipped by fillMenu, so this also completes a bar that is partly
// filled.
void MainMenu::fillMenus()
{
    for (int i = 0; i < menuCount(); ++i)
        fillMenu(i);
}

// Counts in the table, not in the bar, so menus added to the bar afterwards do not raise it. For
// the present table it gives 8, File to Help.
int MainMenu::menuCount() const
{
    int count = 0, depth = 0;
    for (const Row &row : kMainMenu) {
        // The same depth count as in buildTitles; the two must agree, or the indexes would not fit
        // the menus in the bar.
        if (row.kind == '<' && depth++ == 0)
            ++count;
        else if (row.kind == '>')
            --depth;
    }
    return count;
}

// True once every menu of the table carries the filled mark. A bar that has not been made, or a
// position without a menu, counts as not filled.
bool MainMenu::isFilled() const
{
    for (int i = 0; i < menuCount(); ++i) {
        QMenu *menu = tableMenuAt(*this, i);
        if (!menu || !menu->property(kMenuFilledProperty).toBool())
            return false;
    }
    return true;
}

// Hands the top-level menus to the dispatcher; submenus are not passed from here. The bar must
// exist by then, because the lookup by index gives null without one.
void MainMenu::attachValidation() const
{
    // The table's menus; menus added to the bar later validate their own.
    for (int i = 0; i < menuCount(); ++i)
        platform::CommandDispatcher::instance().attachToMenu(tableMenuAt(*this, i));
}

// The one way from a table key to the text shown, used for the titles in the bar and for the rows
// inside the menus, so both are translated alike.
QString MainMenu::title(const QString &key)
{
    return RZLocalizedTitle(key);
}

// Neither action may be null. The primary keeps a plain pointer, so the alternate has to live as
// long as it does. Call this once for a primary: every call connects another handler, and a single
// click would then perform the command more than once.
void MainMenu::setAlternate(QAction *primary, QAction *alternate)
{
    // Stored as a QObject pointer, the type alternateOf asks the property for before casting back
    // to QAction.
    primary->setProperty(kAlternate, QVariant::fromValue<QObject *>(alternate));
    // The alternate takes no row of its own in the menu; it is reached through the primary.
    alternate->setVisible(false);
    QObject::connect(primary, &QAction::triggered, primary, [primary] {
        // Looked up at the click rather than captured, so the handler uses whatever alternate the
        // property names at that time.
        QAction *alt = alternateOf(primary);
        // Asks the window system for the keys held at this moment; keyboardModifiers() would give
        // the state of the last event received, which can lag behind.
        QAction *sender = alt && (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) ? alt : primary;
        // The chosen action goes along as the sender with its own selector, so a command that
        // reads the sender's tag gets the alternate's, not the primary's.
        platform::CommandDispatcher::instance().perform(platform::actionSelector(sender), sender);
    });
}

QAction *MainMenu::alternateOf(const QAction *primary)
{
    // Null for a null primary and for an action that was given no alternate: the unset property
    // yields a null object, which the cast passes through.
    return primary ? qobject_cast<QAction *>(primary->property(kAlternate).value<QObject *>()) : nullptr;
}

} // namespace ledrin
