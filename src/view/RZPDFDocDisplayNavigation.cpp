/*
 * Moves the document view between pages and within a page, and keeps the history of jumps. The
 * constructor ties command names to the methods. gotoPageNo and gotoPageNoNoFocus switch the page
 * without recording anything, while linkForwardToPageFocus first puts the page being left on the
 * back stack and empties the forward one. stepThroughHistory then carries pages from one stack to
 * the other. Page numbers count from 0 here, except in the sheet that asks for one, and y grows
 * upward in the view, which decides the signs in the scrolling code.
 */
#include "view/RZPDFDocDisplayNavigation.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "platform/NotificationCenter.h"
#include "platformwindow/Sheet.h"
#include "platform/UserDefaults.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocScrollingView.h"
#include "view/RZPDFRecognitionOffer.h"
#include "render/RZPDFViewGeometry.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>

#include <algorithm>

namespace {

// Where the vertical scroller must stand for page up and page down to
// scroll within the page rather than change it. The two ranges differ on
// purpose: a page that fits leaves the scroller at 0, so page down moves on
// at once, and page up from the very bottom (1.0) moves back at once.
constexpr double pageUpScrollFrom = 0.01;
constexpr double pageUpScrollTo = 1.0;
constexpr double pageDownScrollFrom = 0.0;
constexpr double pageDownScrollTo = 0.99;
// Height of the strip made visible at the edge of the page paged to.
constexpr double pageEdgeStrip = 2;

// A static inside a function is built on first use, so the handler can be set at any time during
// startup.
std::function<void()> &beepHandler()
{
    static std::function<void()> handler;
    return handler;
}

// A command sent by a toolbar item (the page buttons) rather than a menu or
// a key.
bool sentFromToolbar(const QAction *sender)
{
    // Paging called without an action counts as not coming from a toolbar, so it may scroll within
    // the page.
    if (!sender)
        return false;
    const QList<QObject *> owners = sender->associatedObjects();
    return std::any_of(owners.begin(), owners.end(), [](const QObject *o) { return o->inherits("QToolBar"); });
}

// A window-modal dialog is up on the window.
bool hasSheet(const QWidget *window)
{
    // The search goes through all descendants. A closed dialog can linger as a hidden child, so
    // only visible ones count.
    const QList<QDialog *> dialogs = window->findChildren<QDialog *>();
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog *d) { return d->isVisible(); });
}

// The sheet that asks for a page number: whole numbers from 1 to the page
// count.
QDialog *makeGotoPageSheet(QWidget *parent, qint64 pageNumber, qint64 pageNumbers, QSpinBox **field)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("RZGotoPageNumberSheet"));
    dialog->setWindowTitle(RZLocalizedString(QStringLiteral("Go to Page")));
    auto *layout = new QFormLayout(dialog);
    // The spin box is a child of the dialog, so the pointer handed back through field is good only
    // as long as the dialog lives.
    auto *spin = new QSpinBox(dialog);
    // The spin box holds an int, so the count is clamped before the cast; a count of 0 still gives
    // the valid range 1 to 1.
    spin->setRange(1, int(std::clamp<qint64>(pageNumbers, 1, std::numeric_limits<int>::max())));
    spin->setValue(int(std::clamp<qint64>(pageNumber, 1, spin->maximum())));
    layout->addRow(QObject::tr("Page:"), spin);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addRow(buttons);
    *field = spin;
    return dialog;
}

} // namespace

RZPDFDocDisplayNavigation::RZPDFDocDisplayNavigation(RZPDFDocDisplay &view) : m_view(view)
{
    // Only the two history commands bring a function that sets their enabled state; the others
    // pass an empty one. The lambdas capture this, so they must not be called once this object is
    // gone.
    addCommands({
        {QStringLiteral("pageUp:"), {[this](QAction *sender) { pageUp(sender); }, {}}},
        {QStringLiteral("pageDown:"), {[this](QAction *sender) { pageDown(sender); }, {}}},
        {QStringLiteral("navigateBack:"),
         {[this](QAction *sender) { navigateBack(sender); },
          [this](platform::ActionState &s) { s.enabled = canNavigateBack(); }}},
        {QStringLiteral("navigateForward:"),
         {[this](QAction *sender) { navigateForward(sender); },
          [this](platform::ActionState &s) { s.enabled = canNavigateForward(); }}},
        {QStringLiteral("moveToBeginningOfDocument:"), {[this](QAction *) { moveToBeginningOfDocument(); }, {}}},
        {QStringLiteral("moveToEndOfDocument:"), {[this](QAction *) { moveToEndOfDocument(); }, {}}},
        {QStringLiteral("goToPage:"), {[this](QAction *) { goToPage(); }, {}}},
        {QStringLiteral("centerSelectionInVisibleArea:"),
         {[this](QAction *) { centerSelectionInVisibleArea(); }, {}}},
        {QStringLiteral("viewPageNumbers:"), {[this](QAction *) { viewPageNumbers(); }, {}}},
        {QStringLiteral("pagesRightToLeft:"), {[this](QAction *) { pagesRightToLeft(); }, {}}},
    });
}

// Replaces the beep for all views at once, as the handler is shared. An empty function brings the
// application's own beep back.
void RZPDFDocDisplayNavigation::setBeepHandler(std::function<void()> handler)
{
    beepHandler() = std::move(handler);
}

void RZPDFDocDisplayNavigation::beep() const
{
    if (beepHandler())
        beepHandler()();
    else
        QApplication::beep();
}

// --- Going to a page ------------------------------------------------------------------------

void RZPDFDocDisplayNavigation::focusViewUnlessListHasFocus()
{
    // A list, tree or table that has the focus keeps it, so the keyboard goes on working there
    // while the page changes. With no focused widget the cast gives null and the view takes the
    // focus.
    const QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<const QAbstractItemView *>(focus))
        return;
    m_view.setFocus(Qt::OtherFocusReason);
}

// Ignores negative numbers and documents without pages, and brings numbers past the end back to
// the last page: 12 in a document of 10 pages goes to 9. It leaves the history alone, which is why
// stepThroughHistory can use it.
void RZPDFDocDisplayNavigation::gotoPageNo(qint64 pageNo)
{
    RZPDFDocument *document = m_view.document();
    const qint64 count = document ? document->pageCount() : 0;
    if (pageNo < 0 || count <= 0)
        return;
    pageNo = std::min(pageNo, count - 1);
    if (pageNo != m_view.startingPageInView()) {
        m_view.drawing().renderSharpAtOnce();
        // Called while the page being left is still the current one; the number changes only
        // afterwards.
        m_view.resignViews();
        focusViewUnlessListHasFocus();
        m_view.setStartingPageInView(pageNo);
        m_view.newPageDisplayedLeaveUndo();
        m_view.placePDFPageViewNoFocus();
        m_view.prepareForDrawing();
    }
    m_needToUpdateHighlightedOutlines = true;
}

// Clamps like gotoPageNo but does not move the keyboard focus, and leaves out the call to
// placePDFPageViewNoFocus.
void RZPDFDocDisplayNavigation::gotoPageNoNoFocus(qint64 pageNo)
{
    RZPDFDocument *document = m_view.document();
    const qint64 count = document ? document->pageCount() : 0;
    if (pageNo < 0 || count <= 0)
        return;
    pageNo = std::min(pageNo, count - 1);
    if (pageNo != m_view.startingPageInView()) {
        m_view.drawing().renderSharpAtOnce();
        m_view.resignViews();
        m_view.setStartingPageInView(pageNo);
        m_view.newPageDisplayedLeaveUndo(true, false);
        m_view.prepareForDrawing();
    }
    m_needToUpdateHighlightedOutlines = true;
}

void RZPDFDocDisplayNavigation::linkForwardToPageFocus(qint64 pageNo, bool focus)
{
    RZPDFDocument *document = m_view.document();
    // A number out of range is refused here, not clamped, so that a jump leading nowhere leaves
    // both stacks untouched.
    if (!document || pageNo < 0 || pageNo >= document->pageCount())
        return;
    // A new jump starts a new branch, as in a web browser. Going from page 3 to page 7 puts 3 on
    // the back stack; stepping back then returns to 3 and puts 7 on the forward stack.
    m_linkForwardStack.clear();
    // The page itself is stored and not its number, so the entry still finds it after pages were
    // inserted or moved; stepThroughHistory looks up the index it has by then.
    if (const RZPDFPagePtr current = m_view.editingPage())
        m_linkBackStack.append(QVariant::fromValue(current));
    if (focus)
        gotoPageNo(pageNo);
    else
        gotoPageNoNoFocus(pageNo);
}

void RZPDFDocDisplayNavigation::gotoDestination(const std::shared_ptr<KWPDFDestination> &destination, bool withFocus)
{
    if (!destination)
        return;
    qint64 pageNo = -1;
    if (destination->type() == KWPDFDestination::PageType) {
        // A destination whose page has gone leads nowhere.
        if (const std::shared_ptr<KWPDFPage> page = destination->page())
            pageNo = page->pageNumber();
    } else {
        pageNo = destination->fileDestinationPageNumber();
    }
    if (pageNo >= 0)
        linkForwardToPageFocus(pageNo, withFocus);
    // These four fits go on to scroll to the destination's top; with any other, only the page
    // changes.
    switch (destination->fit()) {
    case KWPDFDestination::FitXYZ:
    case KWPDFDestination::FitH:
    case KWPDFDestination::FitR:
    case KWPDFDestination::FitBH: {
        // The top is given in the engine page's space: into the shown page
        // (crop box and rotation), whose points are the view's units.
        const RZPDFPagePtr page = m_view.editingPage();
        if (!page)
            break;
        // The page was fetched after the jump, so the transform is that of the destination's page.
        // Only the y of the result is used, yet left has to be passed too: on a page turned by a
        // quarter it is what becomes the height.
        const QPointF top = RZPDFViewGeometry::engineToPageTransform(*page).map(
            QPointF(destination->left(), destination->top()));
        scrollCurrentPageToStartAtY(top.y());
        break;
    }
    default:
        break;
    }
}

void RZPDFDocDisplayNavigation::scrollCurrentPageToStartAtY(double y)
{
    const QRectF page = m_view.viewRectForPageNo(m_view.startingPageInView());
    const RZPDFDocScrollingView *scrollView = m_view.enclosingScrollView();
    const QRectF visible = scrollView ? scrollView->documentVisibleRect() : m_view.visibleRect();
    // A top beyond the page's edges, which a crop box can cause, is brought back to the nearest
    // edge.
    y = std::clamp(y, 0.0, page.height());
    // The target is the lower left corner of the visible area, so its height is taken off to bring
    // y to the top. For a page at 1000, a y of 700 and 300 visible, this gives 1400, and the area
    // from 1400 to 1700 is shown.
    m_view.scrollToPoint(QPointF(visible.x(), page.y() + y - visible.height()));
}

void RZPDFDocDisplayNavigation::setPageFromThumb(qint64 pageNo, bool forceFocus)
{
    // In a continuous layout the call goes on even for the current page, which may be scrolled out
    // of sight.
    if (!forceFocus && !m_view.layout().continuous && pageNo == m_view.startingPageInView())
        return;
    // The number is used as it comes, without clamping, and no history is recorded, so callers
    // must pass an existing page.
    if (pageNo != m_view.startingPageInView()) {
        m_view.resignViews();
        m_view.setStartingPageInView(pageNo);
    }
    m_view.newPageDisplayedLeaveUndo();
}

void RZPDFDocDisplayNavigation::setPageFromThumbNoResign(qint64 pageNo)
{
    // The sign carries a request: -4 means page 4, but do nothing if it is already the current
    // one, while 4 displays it again in either case. Page 0 has no negative form and is always
    // displayed again.
    if (pageNo < 0) {
        pageNo = -pageNo;
        if (pageNo == m_view.startingPageInView())
            return;
    }
    // The inner max keeps the upper limit at 0 for a document without pages.
    if (RZPDFDocument *document = m_view.document())
        pageNo = std::min<qint64>(pageNo, std::max(0, document->pageCount() - 1));
    m_view.setStartingPageInView(pageNo);
    m_view.newPageDisplayedLeaveUndo();
}

void RZPDFDocDisplayNavigation::gotoPageIndex(qint64 pageNo, int first, int length)
{
    if (m_view.selection().textRange().isSet())
        m_view.selection().selectNoneText();
    focusViewUnlessListHasFocus();
    const int page = int(pageNo);
    // Both ends of the range are included, so first 10 with length 5 selects characters 10 to 14.
    // It has to be set before centerSelectionInVisibleArea, which reads it.
    m_view.selection().setTextRange({page, first, page, first + length - 1});
    m_view.selection().setStackedSelectionHighlight(false);
    // One repaint for the move and the new selection together.
    m_view.setUpdatesEnabled(false);
    gotoPageNoNoFocus(pageNo);
    centerSelectionInVisibleArea();
    m_view.setUpdatesEnabled(true);
    m_view.update();
}

void RZPDFDocDisplayNavigation::moveToBeginningOfDocument()
{
    linkForwardToPage(0);
}

void RZPDFDocDisplayNavigation::moveToEndOfDocument()
{
    if (RZPDFDocument *document = m_view.document())
        linkForwardToPage(document->pageCount() - 1);
}

void RZPDFDocDisplayNavigation::goToPage()
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    QSpinBox *field = nullptr;
    // People count pages from 1 and the view from 0: one is added here and taken off again when
    // the sheet is accepted.
    QDialog *sheet = makeGotoPageSheet(m_view.window(), m_view.startingPageInView() + 1, document->pageCount(), &field);
    // The sheet ends after this method has returned, when the view or the field may be gone.
    // Guarded pointers turn null in that case, and the callback checks both before it touches
    // anything else.
    const QPointer<QSpinBox> entered(field);
    const QPointer<RZPDFDocDisplay> view(&m_view);
    platform::Sheet::begin(sheet, m_view.window(), [this, entered, view](int code) {
        if (code != QDialog::Accepted || !entered || !view)
            return;
        m_view.setFocus(Qt::OtherFocusReason);
        linkForwardToPage(entered->value() - 1);
    });
}

// --- Paging ---------------------------------------------------------------------------------------

bool RZPDFDocDisplayNavigation::verticalScrollerValue(double *value) const
{
    // Answering false means there is no scroller to go by; pageBy then changes the page instead of
    // scrolling.
    const RZPDFDocScrollingView *scrollView = m_view.enclosingScrollView();
    if (!scrollView || scrollView->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        return false;
    const QScrollBar *bar = scrollView->verticalScrollBar();
    // A bar with no range belongs to content that fits, and counts as 0 without a division by
    // zero. A value of 30 on a bar from 0 to 120 gives 0.25.
    const int range = bar->maximum() - bar->minimum();
    *value = range > 0 ? double(bar->value() - bar->minimum()) / range : 0.0;
    return true;
}

void RZPDFDocDisplayNavigation::scrollByPage(bool up)
{
    const RZPDFDocScrollingView *scrollView = m_view.enclosingScrollView();
    if (!scrollView)
        return;
    const QRectF visible = scrollView->documentVisibleRect();
    // One screenful less the scroll view's overlap; up is toward greater y.
    const double overlap = scrollView->pageScroll() / std::max(m_view.frameScale(), 1e-6);
    // The overlap was divided by the frame scale to bring it into view units: 20 at a scale of 2
    // is 10, so 300 visible units make a step of 290. The lower limit of 0 keeps an overlap larger
    // than the visible height from reversing the direction.
    const double step = std::max(0.0, visible.height() - overlap);
    m_view.scrollToPoint(visible.topLeft() + QPointF(0, up ? step : -step));
}

void RZPDFDocDisplayNavigation::pageUp(QAction *sender)
{
    pageUpToolbar(sentFromToolbar(sender));
}

void RZPDFDocDisplayNavigation::pageDown(QAction *sender)
{
    pageDownToolbar(sentFromToolbar(sender));
}

void RZPDFDocDisplayNavigation::pageUpToolbar(bool toolbar)
{
    pageBy(true, toolbar);
}

void RZPDFDocDisplayNavigation::pageDownToolbar(bool toolbar)
{
    pageBy(false, toolbar);
}

void RZPDFDocDisplayNavigation::pageBy(bool up, bool toolbar)
{
    const double scrollFrom = up ? pageUpScrollFrom : pageDownScrollFrom;
    const double scrollTo = up ? pageUpScrollTo : pageDownScrollTo;
    double value = 0;
    // A continuous layout scrolls in every case. Otherwise the scroller must stand strictly
    // between the two limits: page down scrolls at 0.5 but changes the page at 0.995, and page up
    // scrolls at 0.5 but changes it at 0.005. A toolbar button skips this test and goes straight
    // to the page change.
    if (m_view.layout().continuous
        || (!toolbar && verticalScrollerValue(&value) && value > scrollFrom && value < scrollTo)) {
        scrollByPage(up);
        return;
    }
    const qint64 current = m_view.startingPageInView();
    // View state 1 advances two pages at a time, the other states one.
    const qint64 step = m_view.layout().viewState == 1 ? 2 : 1;
    qint64 next = 0;
    if (up) {
        // Stops at the first page: from page 1 a step of 2 leads to 0 and not to -1.
        next = current < step ? 0 : current - step;
    } else {
        const RZPDFDocument *document = m_view.document();
        const qint64 last = document ? document->pageCount() - 1 : 0;
        // Near the end a step is cut short: from page 8 of 10, a step of 2 would give 10 and
        // becomes 9. For a document without pages last is -1, and the outer max turns that into 0.
        next = std::max<qint64>(0, std::min(current + step, last));
    }
    // At either end of the document next equals current, so no entry is added to the history.
    if (next != current) {
        linkForwardToPage(next);
        if (!toolbar) {
            // Paging up shows the end of the previous page, paging down the
            // top of the next.
            const QRectF visible = m_view.visibleRect();
            const QRectF page = m_view.viewRectForPageNo(m_view.startingPageInView());
            // The page's y is its bottom edge, so paging up aims there. Paging down aims just
            // below the top edge: for a page at 0 with a height of 800 the strip runs from 798 to
            // 800.
            const double y = up ? page.y() : page.y() + page.height() - pageEdgeStrip;
            m_view.scrollRectToVisible(QRectF(visible.x(), y, visible.width(), pageEdgeStrip));
        }
    }
    m_needToUpdateHighlightedOutlines = true;
}

bool RZPDFDocDisplayNavigation::isPageUpOK() const
{
    return m_view.startingPageInView() > 0;
}

bool RZPDFDocDisplayNavigation::isPageDownOK() const
{
    const RZPDFDocument *document = m_view.document();
    const qint64 count = document ? document->pageCount() : 0;
    const qint64 index = m_view.startingPageInView();
    switch (m_view.layout().viewState) {
    case 0:
        return index < count - 1;
    case 1:
        return ((index + 2) & ~qint64(1)) < count - 1;
    default:
        return false;
    }
}

// --- History -----------------------------------------------------------------------------------------

void RZPDFDocDisplayNavigation::stepThroughHistory(bool back)
{
    // Back and forward are the same move with the stacks exchanged: the current page goes onto one
    // and the target comes off the other. The source stack must not be empty, since takeLast needs
    // an element; navigateBack and navigateForward check that first.
    QVariantList &from = back ? m_linkBackStack : m_linkForwardStack;
    QVariantList &to = back ? m_linkForwardStack : m_linkBackStack;
    if (const RZPDFPagePtr current = m_view.editingPage())
        to.append(QVariant::fromValue(current));
    const RZPDFPagePtr page = from.takeLast().value<RZPDFPagePtr>();
    RZPDFDocument *document = m_view.document();
    const int index = document && page ? document->indexOfPage(page) : -1;
    // A page that has since left the document has no index. Its entry is used up all the same, so
    // the next call tries the one before it. The move goes through gotoPageNo because a recorded
    // jump would empty the forward stack.
    if (index < 0)
        beep();
    else
        gotoPageNo(index);
}

void RZPDFDocDisplayNavigation::navigateBack(QAction *sender)
{
    // Without history the command falls back to ordinary paging, which may only scroll within the
    // page.
    if (m_linkBackStack.isEmpty())
        pageUp(sender);
    else
        stepThroughHistory(true);
}

void RZPDFDocDisplayNavigation::navigateForward(QAction *sender)
{
    if (m_linkForwardStack.isEmpty())
        pageDown(sender);
    else
        stepThroughHistory(false);
}

bool RZPDFDocDisplayNavigation::canNavigateBack() const
{
    // Mirrors the fallback in navigateBack: the command stays enabled while there is history or an
    // earlier page.
    return !m_linkBackStack.isEmpty() || isPageUpOK();
}

bool RZPDFDocDisplayNavigation::canNavigateForward() const
{
    return !m_linkForwardStack.isEmpty() || isPageDownOK();
}

// --- Selection in view ------------------------------------------------------------------------------

void RZPDFDocDisplayNavigation::centerSelectionInVisibleArea()
{
    // The object selection takes part once the view selects objects.
    if (!m_view.selection().textRange().isSet())
        return;
    const qint64 startPage = m_view.selection().textRange().startPage;
    const qint64 endPage = m_view.selection().textRange().endPage;
    // The end may lie before the start, so the smaller page is taken. An end that is not set is
    // -1, in which case the other one counts: 4 and -1 give 4.
    qint64 pageNo = std::min(startPage, endPage);
    if (pageNo == -1)
        pageNo = std::max(startPage, endPage);
    if (pageNo < 0)
        return;
    if (pageNo != m_view.startingPageInView())
        gotoPageNo(pageNo);
    RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr page = document ? document->pageAtIndex(int(pageNo)) : nullptr;
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return;
    engine->prepareForSelection();
    const int length = int(engine->pageString().size());
    // Only the part of the selection on this page counts. A selection from character 50 of page 2
    // to somewhere on page 4 is measured from character 50 to the end of page 2.
    int from = pageNo == startPage ? m_view.selection().textRange().startChar : 0;
    int to = pageNo == endPage ? m_view.selection().textRange().endChar : length - 1;
    // Within one page a selection made backward has its start after its end.
    if (from > to)
        std::swap(from, to);
    // Keeps the loop inside the page's text. On a page without text length is 0 and to becomes -1,
    // so the loop does not run and the empty outline ends the method.
    from = std::max(from, 0);
    to = std::min(to, length - 1);
    QRectF outline;
    for (int i = from; i <= to; ++i)
        outline = outline.united(engine->characterBounds(i));
    if (outline.isNull())
        return;
    // The character bounds are in the engine's space. They are brought into the shown page first,
    // widened there, and placed in the view last.
    const QRectF onPage = RZPDFViewGeometry::engineToPageTransform(*page).mapRect(outline);
    const QRectF expanded =
        RZPDFImprint::rectExpandedForSelection(onPage, float(m_view.zooming().zoom() * m_view.zooming().viewingScale()));
    m_view.scrollRectToVisible(RZPDFViewGeometry::pageToView(expanded, m_view.viewRectForPageNo(pageNo)));
}

// --- Display toggles ------------------------------------------------------------------------------------

void RZPDFDocDisplayNavigation::viewPageNumbers()
{
    m_view.drawing().setShowPageNumbers(!m_view.drawing().showPageNumbers());
    // The setting is stored as the text "true" or "false" and not as a boolean, so code reading it
    // has to expect text.
    platform::UserDefaults::standardUserDefaults().setObject(
        QStringLiteral("showPageNumbers"), m_view.drawing().showPageNumbers() ? QStringLiteral("true") : QStringLiteral("false"));
    m_view.update();
    if (QWidget *parent = m_view.parentWidget())
        parent->update();
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayMultiplePagesChangedNotification, &m_view);
}

void RZPDFDocDisplayNavigation::pagesRightToLeft()
{
    // The direction is switched first, so the saved setting, the framing and the new display below
    // all follow the new value.
    m_view.setPagesRightToLeft(!m_view.layout().pagesRightToLeft);
    platform::UserDefaults::standardUserDefaults().setObject(
        QStringLiteral("pagesRightToLeft"), m_view.layout().pagesRightToLeft ? QStringLiteral("true") : QStringLiteral("false"));
    if (m_view.isInWindow())
        m_view.resignViews();
    m_view.setFramingForNewSinglePage();
    m_view.newPageDisplayedLeaveUndo(false, true);
}

// --- Key window -----------------------------------------------------------------------------------------

void RZPDFDocDisplayNavigation::keyWindowChanged()
{
    QWidget *window = m_view.window();
    if (!window)
        return;
    // The flag flips only when the window's state really differs, so repeated calls for the same
    // state cause no repaint.
    if (window->isActiveWindow() != m_isKeyWindow) {
        m_isKeyWindow = !m_isKeyWindow;
        // Selections are drawn in other colours in a window that is not key.
        m_view.update();
    }
    RZPDFDocument *document = m_view.document();
    RZPDFRecognitionOffer *offer = RZPDFRecognitionOffer::shared();
    // A dialog already on show, including the progress sheet from an earlier call, keeps another
    // one from being put on top.
    if (!document || !document->performingOCR() || !offer || hasSheet(window))
        return;
    // The sheet may finish after the view is gone, so its callback holds a guarded pointer and not
    // this.
    const QPointer<RZPDFDocDisplay> view(&m_view);
    offer->showProgressSheet(m_view, [view] {
        // The images of the editing page are locked by preference again on
        // the next use.
        if (view)
            view->selection().setLastPageStartingCache(-1);
    });
}
