/*
 * Builds the strip of tool and style controls and keeps it in step with one document view. A click
 * on a tool button leaves through editingCellSelected as a command to the view's tool palette; the
 * change comes back as a notification to toolChanged, which sets the tool group first and the
 * palette state second. After tool, selection and style changes updateViewStyle hands the view's
 * object factory the colours, line and highlight colour for the current tool. Until setDocDisplay
 * has given the bar a view, clicks and style changes reach no view.
 */
#include "inspector/RZEditingBar.h"

#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "foundation/RZLocalizedString.h"
#include "geometry/RZPathDash.h"
#include "inspector/RZColorInspectorButton.h"
#include "inspector/RZEditingBarContextButtons.h"
#include "inspector/RZEditingBarSeparator.h"
#include "widgets/RZFunctionButtonCell.h"
#include "inspector/RZHighlightMenu.h"
#include "inspector/RZHighlightPopUpButton.h"
#include "widgets/RZMatrix.h"
#include "inspector/RZStrokeStylePopUpButton.h"
#include "inspector/RZStrokeWidthPopUpButton.h"
#include "widgets/RZToolIcons.h"
#include "platform/ActionInfo.h"
#include "platform/NotificationCenter.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace {

// The state doubles as the tag of the tool's cell, so buttonForPaletteState can find the button
// again by number.
struct Tool {
    int state;
    const char *selector;
    const char *title; // the Tools menu's title of the tool
};

// Palette states by group (0 the selection palette) with their commands.
const QList<Tool> &toolsOfGroup(int group)
{
    // Each list is built once and returned by reference, so callers may keep references to its
    // entries while they loop. Cells are added in list order.
    static const QList<Tool> selection{{1, "toolEdit:", "Select Objects"},
                                       {3, "toolSelectText:", "Select Text and Fill Forms"},
                                       {4, "toolSelectRect:", "Select Rectangle"},
                                       {5, "toolHighlightText:", "Highlight Text"},
                                       {6, "toolMeasurement:", "Measure"},
                                       {7, "toolHand:", "Hand"}};
    static const QList<Tool> text{{20, "toolText:", "Text Box"},      {99, "toolScribble:", "Scribble"},
                                  {21, "toolNote:", "Note"},          {24, "toolComment:", "Comment"},
                                  {25, "toolCloud:", "Cloud Comment"}, {22, "toolURLLink:", "Link"},
                                  {26, "toolFileAttachment:", "File Attachment"}, {27, "toolSound:", "Sound"}};
    static const QList<Tool> drawing{{98, "toolPolygon:", "Polygon"},
                                     {100, "toolShapeItem:", "Rectangle"},
                                     {101, "toolShapeItem:", "Oval"},
                                     {102, "toolShapeItem:", "Line"},
                                     {103, "toolShapeItem:", "Rounded Rectangle"}};
    // These seven tools share one command, as the shapes 100 to 103 do. The state, sent as the
    // sender's tag, tells them apart: 11 asks for a check box, 14 for a list.
    static const QList<Tool> forms{{10, "toolFormItem:", "Text Field"},   {11, "toolFormItem:", "Check Box"},
                                   {12, "toolFormItem:", "Radio Button"}, {13, "toolFormItem:", "Pop-up Menu"},
                                   {14, "toolFormItem:", "List"},         {15, "toolFormItem:", "Signature Field"},
                                   {16, "toolFormItem:", "Submit Button"}};
    // Group 1 and unknown numbers get an empty list, so a loop over the result does nothing.
    static const QList<Tool> none;
    switch (group) {
    case 0:
        return selection;
    case 2:
        return text;
    case 3:
        return drawing;
    case 4:
        return forms;
    default:
        return none;
    }
}

QWidget *separator(QWidget *parent)
{
    return new RZEditingBarSeparator(parent);
}

} // namespace

// The row is filled from left to right: chooser, selection palette, group palettes, style
// controls, context buttons. The first tool is set at the very end because that step touches the
// segments and all the palettes.
RZEditingBar::RZEditingBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("editingBar"));
    // A narrow window cuts the bar off at its right rather than growing.
    setMinimumWidth(1);
    // The tool each group starts with until another is remembered. Without an entry the lookup in
    // setToolState would give 0, which is no tool button.
    m_toolToPaletteState = {{2, 20}, {3, 98}, {4, 10}};
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 1, 4, 1);
    row->setSpacing(4);

    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    auto *chooser = new QWidget(this);
    chooser->setObjectName(QStringLiteral("toolsSegmentedControl"));
    auto *chooserRow = new QHBoxLayout(chooser);
    chooserRow->setContentsMargins(0, 0, 0, 0);
    chooserRow->setSpacing(0);
    // The first number is the tool group and becomes the button's id; the second only picks the
    // icon. The drawing segment thus shows the picture of 100 although its group starts with tool
    // 98.
    const std::pair<int, int> segments[] = {{2, 20}, {3, 100}, {4, 10}};
    static const char *const segmentTips[] = {"Text and Markup", "Drawing", "Form Fields"};
    int k = 0;
    for (const auto &[tag, iconState] : segments) {
        auto *segment = new QToolButton(chooser);
        segment->setObjectName(QStringLiteral("segment%1").arg(tag));
        segment->setCheckable(true);
        segment->setFocusPolicy(Qt::NoFocus);
        segment->setIcon(RZToolIcon(iconState));
        segment->setIconSize(QSize(24, 24));
        segment->setToolTip(RZLocalizedString(QString::fromLatin1(segmentTips[k++])));
        m_segments->addButton(segment, tag);
        chooserRow->addWidget(segment);
    }
    // idClicked follows real clicks and not setChecked, so setToolState can check a segment
    // without calling itself again.
    connect(m_segments, &QButtonGroup::idClicked, this, [this](int tag) { setToolState(tag); });
    row->addWidget(chooser);
    row->addWidget(separator(this));

    // Placed in the row here, ahead of its separator. The loop below fills all four palettes but
    // adds only the other three to the row.
    m_selectionPalette = makePalette(QStringLiteral("selectionPalette"));
    row->addWidget(m_selectionPalette);
    row->addWidget(separator(this));
    m_textPalette = makePalette(QStringLiteral("textPalette"));
    m_drawingPalette = makePalette(QStringLiteral("drawingPalette"));
    m_formPalette = makePalette(QStringLiteral("formPalette"));
    for (const auto &[group, palette] : {std::pair{0, m_selectionPalette}, std::pair{2, m_textPalette},
                                         std::pair{3, m_drawingPalette}, std::pair{4, m_formPalette}}) {
        for (const Tool &tool : toolsOfGroup(group)) {
            // Every creating tool may be locked; selecting objects has the
            // fine selection as its second state.
            RZFunctionButtonCell *cell = nullptr;
            if (tool.state == 5) {
                // Held, the highlighter offers the highlight colours and
                // markups; the choice becomes the highlighter's.
                auto *menu = new QMenu(this);
                menu->setObjectName(QStringLiteral("highlighterMenu"));
                // m_highlightPopup is created further down, so the callback looks it up when an
                // item is chosen instead of capturing it now.
                RZHighlightMenu::fill(menu, false, false, [this](QAction *item) {
                    if (m_highlightPopup)
                        m_highlightPopup->lastPerformedFrom(item);
                });
                // Offered whether or not text is selected: without, the
                // choice only sets the highlighter.
                connect(menu, &QMenu::aboutToShow, menu, [menu] {
                    for (QAction *item : menu->actions())
                        item->setEnabled(true);
                });
                auto *menuCell = new RZFunctionButtonMenuCell(tool.state, false, menu);
                menuCell->setIcon(RZHighlighterOverlayIcon());
                // value(0) yields null for a menu without items, where at(0) would be out of
                // range.
                menuCell->setSelectedItem(menu->actions().value(0));
                cell = menuCell;
            } else {
                cell = new RZFunctionButtonCell(tool.state, group != 0, tool.state == 1);
                cell->setIcon(RZToolIcon(tool.state));
                // A text box, comment or note takes the typing at once, and a
                // click ends the typing: kept by the preference, the tool
                // would make another object with that click.
                const bool typedInto = tool.state == RZPDFDocDisplayPalette::TextBox
                    || tool.state == RZPDFDocDisplayPalette::Comment || tool.state == RZPDFDocDisplayPalette::Cloud
                    || tool.state == RZPDFDocDisplayPalette::Note;
                cell->setLocksOnlyByDoubleClick(typedInto);
            }
            cell->setToolTip(RZLocalizedString(QString::fromLatin1(tool.title)));
            palette->addCell(cell);
            connect(cell, &RZFunctionButtonCell::cellSelected, this, &RZEditingBar::editingCellSelected);
        }
        if (group != 0)
            row->addWidget(palette);
    }
    row->addWidget(separator(this));

    m_colorButton = new RZColorInspectorButton(this);
    m_strokeStyle = new RZStrokeStylePopUpButton(this);
    m_strokeWidth = new RZStrokeWidthPopUpButton(this);
    m_highlightPopup = new RZHighlightPopUpButton(false, this);
    m_colorButton->setHighlightPopUp(m_highlightPopup);
    row->addWidget(m_colorButton);
    row->addWidget(m_strokeStyle);
    row->addWidget(m_strokeWidth);
    row->addWidget(m_highlightPopup);
    m_contextButtons = new RZEditingBarContextButtons(this);
    // The stretch gives the context buttons all the spare width of the row; they decide from their
    // width which commands go into their pull-down.
    row->addWidget(m_contextButtons, 1);
    // Connected before the refreshes below, so updateViewStyle runs before the other pop-up is
    // refreshed. That order does no harm, since it asks for the line style and width by palette
    // state and does not read the pop-ups' faces.
    for (RZEditingBarStyleControl *control :
         std::initializer_list<RZEditingBarStyleControl *>{m_colorButton, m_strokeStyle, m_strokeWidth})
        connect(control, &RZEditingBarStyleControl::styleChanged, this, &RZEditingBar::updateViewStyle);
    // No line and width 0 go together: each pop-up shows what the other set.
    connect(m_strokeStyle, &RZEditingBarStyleControl::styleChanged, m_strokeWidth, &RZStrokeWidthPopUpButton::refresh);
    connect(m_strokeWidth, &RZEditingBarStyleControl::styleChanged, m_strokeStyle, &RZStrokeStylePopUpButton::refresh);
    connect(m_highlightPopup, &RZHighlightPopUpButton::selectedItemChanged, this, [this] {
        // The markup kind chooses the highlighter's colour defaults.
        if (m_colorButton->paletteState() == 5)
            m_colorButton->setPropertyValues(m_colorButton->defaultsForPaletteState(5));
        // The highlighter's face shows the colour it will use.
        if (auto *highlighter = qobject_cast<RZFunctionButtonMenuCell *>(buttonForPaletteState(5)))
            for (QAction *item : highlighter->menu()->actions())
                if (!item->isSeparator() && platform::actionTag(item) == m_highlightPopup->selectedTag())
                    highlighter->setSelectedItem(item);
        updateViewStyle();
    });

    // With no view attached yet, this only checks the segment, shows the text palette and hides
    // the other two.
    setToolState(2);
    // Text selection becomes the tool that is on, while the text palette stays the shown group.
    setPaletteState(3);
}

RZEditingBar::~RZEditingBar() = default;

// The palette is a child of the bar and is deleted with it; placing it in the row is left to the
// caller.
RZMatrix *RZEditingBar::makePalette(const QString &name)
{
    auto *palette = new RZMatrix(this);
    palette->setObjectName(name);
    return palette;
}

// The bar does not own the view, and m_view turns null by itself when the view is destroyed.
// Passing null detaches the bar and its style controls.
void RZEditingBar::setDocDisplay(RZPDFDocDisplay *view)
{
    m_view = view;
    // The tokens of the former view are let go before the null check, so a detached bar holds
    // none.
    m_toolObserver = {};
    m_selectionObserver = {};
    for (RZEditingBarStyleControl *control :
         std::initializer_list<RZEditingBarStyleControl *>{m_colorButton, m_strokeStyle, m_strokeWidth})
        control->setDocDisplay(view);
    if (!view)
        return;
    auto &center = platform::NotificationCenter::defaultCenter();
    // The callbacks hold a guarded pointer instead of a bare this, so a notification that arrives
    // after the bar is gone does nothing.
    QPointer<RZEditingBar> self(this);
    m_toolObserver = center.addObserver(RZPDFDocDisplayToolChangedNotification, view,
                                        [self](const platform::Notification &note) {
                                            if (self)
                                                self->toolChanged(note.userInfo);
                                        });
    // A new selection can change which commands apply while the tool stays the same, so the
    // context buttons are rebuilt here as well as in toolChanged.
    m_selectionObserver = center.addObserver(RZPDFDocDisplaySelectionChangedNotification, view,
                                             [self](const platform::Notification &) {
                                                 if (!self)
                                                     return;
                                                 self->updateViewStyle();
                                                 self->m_contextButtons->refreshButtons(self->m_view);
                                             });
    // The view may have had a tool chosen before the bar began to observe it. Its present state is
    // therefore fed through toolChanged as though it had just been announced.
    const int state = view->toolPalette().paletteState();
    toolChanged({{RZPDFDocDisplayViewStateKey, RZPDFToolStateFromPaletteState(state)},
                 {RZPDFDocDisplayMenuStateKey, state}});
}

// Null for group 0 and unknown groups; callers that use the result unchecked must stay with 2, 3
// and 4.
RZMatrix *RZEditingBar::paletteForToolState(int toolState) const
{
    switch (toolState) {
    case 2:
        return m_textPalette;
    case 3:
        return m_drawingPalette;
    case 4:
        return m_formPalette;
    default:
        return nullptr;
    }
}

RZFunctionButtonCell *RZEditingBar::buttonForPaletteState(int state) const
{
    // A second state shares the button of its first: 1001 looks for tag 1, while 24 is looked up
    // as it is.
    const int tag = state >= 1000 ? state - 1000 : state;
    for (RZMatrix *palette : {m_selectionPalette, m_textPalette, m_drawingPalette, m_formPalette})
        if (RZFunctionButtonCell *cell = palette->cellWithTag(tag))
            return cell;
    return nullptr;
}

QString RZEditingBar::toolSelectorForPaletteState(int state)
{
    // The one second state with a command of its own. Any other number above 1000 matches no entry
    // and gives an empty string.
    if (state == 1001)
        return QStringLiteral("toolEditFine:");
    for (int group : {0, 2, 3, 4})
        for (const Tool &tool : toolsOfGroup(group))
            if (tool.state == state)
                return QString::fromLatin1(tool.selector);
    return {};
}

int RZEditingBar::shownToolState() const
{
    // isHidden tells whether the palette itself was hidden. isVisible would be false for all three
    // while the window is not on screen.
    for (int group : {2, 3, 4})
        if (!paletteForToolState(group)->isHidden())
            return group;
    return 0;
}

void RZEditingBar::editingCellSelected(RZFunctionButtonCell *cell)
{
    // The tag is the plain state; an active second state is added as 1000, so the selection button
    // sends "toolEditFine:" for 1001 and "toolEdit:" for 1.
    int state = cell->tag();
    if (cell->allowsSecondState() && cell->isSecondStateActive())
        state += 1000;
    const QString selector = toolSelectorForPaletteState(state);
    if (selector.isEmpty() || !m_view)
        return;
    // The command reads the state of shapes and fields from its sender.
    QAction sender(cell);
    platform::setActionSelector(&sender, selector);
    // The tag stays without the 1000, as the second state is carried by the selector alone. The
    // sender lives on the stack and may be used only until perform returns.
    platform::setActionTag(&sender, cell->tag());
    m_view->toolPalette().perform(selector, &sender);
    // Needed even if the palette state did not change, so that a lock altered by the click still
    // reaches the view.
    updateViewStyle();
}

void RZEditingBar::setToolState(int toolState, bool restore)
{
    // The tool in use is stored under its group before anything changes. With 24 on in group 2, a
    // click on the drawing segment stores 24 for group 2 and brings up 98; a click back on the
    // first segment finds 24 again.
    const int current = RZPDFToolStateFromPaletteState(m_paletteState);
    if (current != 0)
        m_toolToPaletteState.insert(current, m_paletteState);
    // Group 0 has no segment or palette of its own in the chooser, so the text group is shown for
    // it.
    const int target = toolState == 0 ? 2 : toolState;
    if (QAbstractButton *segment = m_segments->button(target))
        segment->setChecked(true);
    for (int group : {2, 3, 4})
        paletteForToolState(group)->setHidden(group != target);
    // The comparison is with the group of the tool in use, not with the group on show. A click on
    // the segment already checked therefore still brings back its tool when a tool outside that
    // group is on.
    if (restore && current != target) {
        const int remembered = m_toolToPaletteState.value(target);
        // The bar is set before the view is told, so an announcement of the same state finds it
        // already in place and changes nothing further.
        setPaletteState(remembered);
        if (m_view)
            m_view->toolPalette().setPaletteItem(remembered);
    }
}

void RZEditingBar::setPaletteState(int state)
{
    RZFunctionButtonCell *current = buttonForPaletteState(m_paletteState);
    // For an unchanged state the button is only switched on again, in case its own state has
    // drifted from the bar's.
    if (state == m_paletteState) {
        if (current)
            current->setState(true);
        return;
    }
    // Off must come before on: going from 1 to 1001 both steps meet the same button, and the other
    // order would leave it off.
    if (current)
        current->setState(false);
    if (RZFunctionButtonCell *next = buttonForPaletteState(state)) {
        next->setState(true);
        if (state > 1000)
            next->setSecondStateActive(true);
    }
    // Recorded even when no button has this state; then no tool button is on.
    m_paletteState = state;
}

void RZEditingBar::toolChanged(const QVariantMap &userInfo)
{
    // Group 0 leaves the shown palette alone. The group is set before the palette state because
    // setToolState still needs the old m_paletteState to remember it, and restore is false so that
    // the bar does not send a tool back to the view that announced one.
    const int toolState = userInfo.value(RZPDFDocDisplayViewStateKey).toInt();
    if (toolState != 0)
        setToolState(toolState, false);
    // A notification without the menu state keeps the present palette state instead of falling to
    // 0.
    setPaletteState(userInfo.contains(RZPDFDocDisplayMenuStateKey)
                        ? userInfo.value(RZPDFDocDisplayMenuStateKey).toInt()
                        : m_paletteState);
    m_contextButtons->refreshButtons(m_view);
    updateViewStyle();
}

bool RZEditingBar::isLocked() const
{
    for (int group : {2, 3, 4})
        if (RZMatrix *palette = paletteForToolState(group); !palette->isHidden())
            return palette->isLocked();
    return false;
}

void RZEditingBar::updateViewStyle()
{
    if (!m_view)
        return;
    // The lock is passed as the number of the locked tool, or 0 for none. Going from locked 21 to
    // locked 24 passes 24, unlocking passes 0, and an unchanged value passes nothing.
    RZPDFDocDisplayPalette &palette = m_view->toolPalette();
    // Only a change of the bar's own lock is passed on.
    if (const int locked = isLocked() ? palette.paletteState() : 0; locked != m_lockedTool) {
        palette.setEditingBarLockedTool(locked);
        m_lockedTool = locked;
    }

    // The state is read from the view and not from m_paletteState, so the look belongs to the tool
    // the view really has.
    const int state = palette.paletteState();
    const QVariantMap colors = m_colorButton->defaultsForPaletteState(state);
    // A missing key gives an invalid QColor.
    const auto color = [&](const char *key) { return colors.value(QString::fromLatin1(key)).value<QColor>(); };
    RZPDFDocDisplayObjectFactory::Look look;
    look.strokeColor = color("strokeColor");
    look.fillColor = color("fillColor");
    look.textColor = color("textColor");
    look.textBackgroundColor = color("textBackgroundColor");
    const int style = RZStrokeStylePopUpButton::defaultStyleForPaletteState(state);
    // Style 0 means no line, so it forces width 0 whatever width is set for the tool.
    look.strokeWidth = style == 0 ? 0.0f : RZStrokeWidthPopUpButton::defaultWidthForPaletteState(state);
    // A style without dash lengths is handed on as no pattern at all, not as an empty list.
    const QVariantList lengths = rzpath::patternArrayFromStyle(style);
    look.pattern = lengths.isEmpty() ? std::nullopt : std::optional<QVariantList>(lengths);
    look.strokeEndpoints = RZStrokeStylePopUpButton::defaultEndpointsForPaletteState(state);
    RZPDFDocDisplayObjectFactory &creation = RZPDFDocDisplayObjectFactory::of(*m_view);
    creation.setCurrentLook(look);
    // The highlight colour is passed fully opaque, whatever alpha the pop-up holds. An invalid
    // colour is skipped, and the factory keeps the one it had.
    QColor highlight = m_highlightPopup->selectedColor();
    if (highlight.isValid()) {
        highlight.setAlphaF(1.0f);
        creation.setHighlightColor(highlight);
    }
}

// Null before a view is set, after detaching, and once the view has been destroyed.
RZPDFDocDisplay *RZEditingBar::docDisplay() const
{
    return m_view;
}
