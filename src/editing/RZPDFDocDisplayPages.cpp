/*
 * Turns the page commands of a document view into edits of its document, and brings the view into
 * line afterwards. The two halves meet only through notifications: setPages() and rotatePages()
 * change the document, and the observers set up in the constructor answer with showNewList() or
 * showRotated(). Edits made elsewhere therefore refresh the view by the same path as its own.
 * m_pageSelection is shared by both halves: it goes out with a new list and is replaced when the
 * change is announced.
 */
#include "editing/RZPDFDocDisplayPages.h"

#include "editing/RZPDFDocDisplayTextEditing.h"
#include "foundation/KWLogging.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/edits/RZPDFPageRotation.h"
#include "platform/ActionInfo.h"
#include "platform/NotificationCenter.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>
#include <QPointer>

#include <algorithm>

namespace {

// A missing key gives an empty list, because an invalid QVariant converts to one. A caller that
// must tell a missing key from an empty list has to test for the key itself.
RZPageIndexes indexesIn(const QVariantMap &info)
{
    RZPageIndexes indexes;
    for (const QVariant &index : info.value(RZPDFEditPageIndexesKey).toList())
        indexes.push_back(index.toInt());
    return indexes;
}

} // namespace

// The view becomes the QObject parent, so this companion goes with the view it refers to.
RZPDFDocDisplayPages::RZPDFDocDisplayPages(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    // One test serves all four commands. It leaves out the document's permissions, so a protected
    // document still offers rotation and rotateBy() can ask for the password.
    auto canRotate = [this](platform::ActionState &s) { s.enabled = okToRotate(); };
    addCommands({
        {QStringLiteral("rotateLeft:"), {[this](QAction *sender) { rotateLeft(sender); }, canRotate}},
        {QStringLiteral("rotateRight:"), {[this](QAction *sender) { rotateRight(sender); }, canRotate}},
        {QStringLiteral("flipHorizontal:"), {[this](QAction *sender) { flipHorizontal(sender); }, canRotate}},
        {QStringLiteral("flipVertical:"), {[this](QAction *sender) { flipVertical(sender); }, canRotate}},
    });
    // The document's page edits, whoever made them (this view, the
    // thumbnails, a script, undo), are shown here.
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // Compares with the document the view shows at the time of delivery, so the observers need not
    // be renewed when the view gets another document. The first test keeps a notification without
    // a sender from matching a view without a document.
    const auto ours = [this](const platform::Notification &n) {
        return n.sender && n.sender == m_view.document();
    };
    // Editing in place is closed on the notice that a change is coming, not after it, since the
    // edited object may sit on a page that is about to leave the list.
    m_observers.push_back(center.addObserver(RZPDFEditPageListWillChangeNotification, nullptr,
                                             [this, ours](const platform::Notification &n) {
                                                 if (!ours(n))
                                                     return;
                                                 RZPDFDocDisplayTextEditing::of(m_view).endEditing();
                                                 m_view.resignViews();
                                             }));
    m_observers.push_back(center.addObserver(RZPDFEditPageListChangedNotification, nullptr,
                                             [this, ours](const platform::Notification &n) {
                                                 if (!ours(n))
                                                     return;
                                                 if (n.userInfo.contains(RZPDFEditPageIndexesKey))
                                                     showNewList(indexesIn(n.userInfo));
                                                 else
                                                     showNewList(std::nullopt);
                                             }));
    m_observers.push_back(center.addObserver(RZPDFEditPagesRotatedNotification, nullptr,
                                             [this, ours](const platform::Notification &n) {
                                                 if (ours(n))
                                                     showRotated(indexesIn(n.userInfo));
                                             }));
}

RZPDFDocDisplayPages::~RZPDFDocDisplayPages() = default;

// Kept in the normalized form, because showNewList() takes the front entry as the page to show.
void RZPDFDocDisplayPages::setPageSelection(const RZPageIndexes &selection)
{
    m_pageSelection = RZPDFPageListEdit::normalized(selection);
}

// --- The page list ---------------------------------------------------------------------------------------

bool RZPDFDocDisplayPages::setPages(const RZPDFPageList &pages, const std::optional<RZPageIndexes> &selection)
{
    return setPages(pages, selection, Info());
}

// Sends the present page selection along with the new one, so that undo can bring it back. The
// view is not refreshed here; that follows from the notification. Without a document the answer is
// false.
bool RZPDFDocDisplayPages::setPages(const RZPDFPageList &pages, const std::optional<RZPageIndexes> &selection,
                                    const Info &info)
{
    RZPDFDocument *document = m_view.document();
    return document
        && RZPDFPageListEdit(*document).setPages(pages, selection, m_pageSelection, info.extraDocuments, info.entries,
                                                 info.step);
}

// Selection and starting page are set before the redisplay, which would otherwise still work with
// an index into the old list.
void RZPDFDocDisplayPages::showNewList(const std::optional<RZPageIndexes> &selection)
{
    RZPDFDocument *document = m_view.document();
    if (selection) {
        setPageSelection(*selection);
        // A selection of {3, 5} shows the page at index 3; an empty one falls back to index 0, the
        // same as no selection.
        m_view.setStartingPageInView(m_pageSelection.empty() ? 0 : m_pageSelection.front());
    } else {
        m_pageSelection.clear();
        m_view.setStartingPageInView(0);
    }
    // The rectangle was drawn on a page of the old list, which may have moved or gone.
    m_view.selection().setHasSelectionRect(false);
    m_view.newPageDisplayedLeaveUndo();
    if (document)
        document->pageChanged(m_view.editingPage(), nullptr, nullptr, nullptr, false);
    m_view.update();
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayMultiplePagesChangedNotification, &m_view);
}

// --- Rotation --------------------------------------------------------------------------------------------

bool RZPDFDocDisplayPages::okToRotate() const
{
    const RZPDFDocument *document = m_view.document();
    return document && document->pageCount() > 0;
}

// Works on the pages it is given and does not consult m_pageSelection.
void RZPDFDocDisplayPages::rotatePages(const RZPageIndexes &selection, int degrees)
{
    if (RZPDFDocument *document = m_view.document())
        RZPDFPageRotation(*document).rotatePages(selection, degrees);
}

// The pages that were turned become the page selection, whoever turned them.
void RZPDFDocDisplayPages::showRotated(const RZPageIndexes &pages)
{
    m_pageSelection = pages;
    m_view.update();
    // A quarter turn swaps the sides of a page, 612 by 792 becoming 792 by 612, so bounds computed
    // before it no longer fit.
    m_view.computeFramingBoundsRect();
    m_view.newPageDisplayedLeaveUndo(true, false);
    // Pictures made at the old angle are of no use any more.
    m_view.drawing().clearZoomedRenderCache();
}

// Turns only the page in view, even when m_pageSelection holds others.
void RZPDFDocDisplayPages::rotateBy(int degrees, QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    // Also protects the clamp below: with no pages its upper bound would be -1, under the lower
    // bound 0, which std::clamp does not allow.
    if (!okToRotate())
        return;
    if (document->canAssembleDocument()) {
        // Brings a starting page outside the list back into it: in a document of 5 pages, 7 gives
        // 4 and -1 gives 0.
        const int editing = int(std::clamp<qint64>(m_view.startingPageInView(), 0, document->pageCount() - 1));
        rotatePages({editing}, degrees);
        return;
    }
    // Asked again once the owner password unlocked the document.
    QPointer<QAction> again(sender);
    // The view or the action may be gone by the time the dialog answers. This companion is a child
    // of the view, so testing the view covers the captured this as well; an action that was
    // deleted arrives as null.
    QPointer<RZPDFDocDisplay> view(&m_view);
    const QString title = platform::actionShownTitle(sender);
    m_view.permissions().showPermissionsDisallowDialog(title, [this, view, again, degrees] {
        if (view)
            rotateBy(degrees, again.data());
    });
}

void RZPDFDocDisplayPages::rotateLeft(QAction *sender)
{
    rotateBy(90, sender);
}

void RZPDFDocDisplayPages::rotateRight(QAction *sender)
{
    rotateBy(-90, sender);
}

void RZPDFDocDisplayPages::flipHorizontal(QAction *)
{
    KWLog(QStringLiteral("flip horiz"));
}

void RZPDFDocDisplayPages::flipVertical(QAction *)
{
    KWLog(QStringLiteral("flip vert"));
}
