/*
 * Ties a tool button to one document view and calls the subclass's refresh when that view's tool
 * or selection changes. setDocDisplay registers for both notifications, then passes the present
 * state through toolChanged, so the first refresh waits for no event. A subclass decides what to
 * show and can ask hasSelection and lineStylesApply.
 */
#include "inspector/RZEditingBarStyleControl.h"

#include "widgets/RZAccessibilityTitle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "view/RZPDFDocDisplay.h"
#include "model/imprints/RZPDFAnnotationFreeText.h"
#include "model/imprints/RZPDFImprint.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QEvent>

RZEditingBarStyleControl::RZEditingBarStyleControl(QWidget *parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
}

platform::UserDefaults &RZEditingBarStyleControl::defaults()
{
    return platform::UserDefaults::standardUserDefaults();
}

// The state goes in first, then key and suffix in one pass, so a percent mark inside the key is
// not taken for a placeholder. State 24 with key "Width" and no suffix gives "24-Width".
QString RZEditingBarStyleControl::keyForPaletteState(int state, const QString &key, const QString &suffix)
{
    return QStringLiteral("%1-%2%3").arg(unsigned(state)).arg(key, suffix);
}

qsizetype RZEditingBarStyleControl::selectionCount(const QVariantMap &userInfo)
{
    return userInfo.value(QStringLiteral("selection")).toList().size();
}

void RZEditingBarStyleControl::setDocDisplay(RZPDFDocDisplay *view)
{
    m_view = view;
    m_selectionObserver = {};
    m_toolObserver = {};
    if (!view)
        return;
    auto &center = platform::NotificationCenter::defaultCenter();
    // The handlers hold a guarded pointer, so a notification that comes after the control is gone
    // does nothing.
    QPointer<RZEditingBarStyleControl> self(this);
    m_selectionObserver = center.addObserver(RZPDFDocDisplaySelectionChangedNotification, view,
                                             [self](const platform::Notification &note) {
                                                 if (self)
                                                     self->selectionChanged(note.userInfo);
                                             });
    m_toolObserver =
        center.addObserver(RZPDFDocDisplayToolChangedNotification, view, [self](const platform::Notification &note) {
            if (!self)
                return;
            const int tool = note.userInfo.value(RZPDFDocDisplayViewStateKey).toInt();
            // A notification without a menu state keeps the palette state already held.
            const int state = note.userInfo.contains(RZPDFDocDisplayMenuStateKey)
                ? note.userInfo.value(RZPDFDocDisplayMenuStateKey).toInt()
                : self->m_paletteState;
            self->toolChanged(tool, state);
        });
    // Notifications tell only of later changes, so the present state is taken here. This ends in
    // the pure virtual refresh, so setDocDisplay must not be called from this class's constructor.
    toolChanged(RZPDFToolStateFromPaletteState(view->toolPalette().paletteState()),
                view->toolPalette().paletteState());
}

bool RZEditingBarStyleControl::hasSelection() const
{
    return m_view && !m_view->selection().selection().empty();
}

bool RZEditingBarStyleControl::lineStylesApply() const
{
    // Tool state 2 passes only with palette state 24, 25 or 99; 2 with 3 gives false.
    if (!hasSelection())
        return m_toolState != 2 || m_paletteState == 24 || m_paletteState == 25 || m_paletteState == 99;
    // One object that takes no line style refuses them for the whole selection.
    for (const RZPDFImprintPtr &object : m_view->selection().selection()) {
        const RZPDFImprint::Kind kind = object->kind();
        if (kind == RZPDFImprint::Kind::AnnotationStamp || kind == RZPDFImprint::Kind::AnnotationText
            || kind == RZPDFImprint::Kind::Text)
            return false;
        // A cloudy border has no dash.
        if (const auto *comment = dynamic_cast<const RZPDFAnnotationFreeText *>(object.get()); comment && comment->cloud())
            return false;
    }
    return true;
}

void RZEditingBarStyleControl::selectionChanged(const QVariantMap &userInfo)
{
    Q_UNUSED(userInfo);
    refresh();
}

void RZEditingBarStyleControl::toolChanged(int toolState, int paletteState)
{
    m_toolState = toolState;
    m_paletteState = paletteState;
    refresh();
}

RZPDFDocDisplay *RZEditingBarStyleControl::docDisplay() const
{
    return m_view;
}

bool RZEditingBarStyleControl::event(QEvent *event)
{
    const bool handled = QToolButton::event(event);
    // A pop-up is announced by the name its tip starts with.
    if (event->type() == QEvent::ToolTipChange)
        RZSyncAccessibilityTitle(this);
    return handled;
}
