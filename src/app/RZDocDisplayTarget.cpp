/*
 * Offers a command to the view first and steps by one page only when the view does not answer it.
 * The page change clamps the index and does nothing when the page is already the starting one.
 */
#include "app/RZDocDisplayTarget.h"

#include "model/RZPDFDocument.h"
#include "view/RZPDFDocDisplay.h"

bool RZDocDisplayTarget::tryToPerform(RZPDFDocDisplay *view, const QString &selector, QAction *sender)
{
    if (!view)
        return false;
    if (view->respondsTo(selector)) {
        view->perform(selector, sender);
        return true;
    }
    // With empty link stacks going back pages up and going forward pages down.
    int step = 0;
    if (selector == QLatin1String("pageUp:") || selector == QLatin1String("navigateBack:"))
        step = -1;
    else if (selector == QLatin1String("pageDown:") || selector == QLatin1String("navigateForward:"))
        step = 1;
    if (step == 0)
        return false;
    const qint64 target = view->startingPageInView() + step;
    // On the first page a step back gives 0 - 1 = -1 and moves nothing, yet the command still
    // counts as handled.
    if (target >= 0)
        gotoPageNoNoFocus(view, target);
    return true;
}

void RZDocDisplayTarget::gotoPageNoNoFocus(RZPDFDocDisplay *view, qint64 index)
{
    if (!view || index < 0 || !view->document())
        return;
    const qint64 count = view->document()->pageCount();
    if (count <= 0)
        return;
    // With 10 pages, index 10 becomes 9; if page 9 is already showing, the next test ends the
    // call.
    index = std::min(index, count - 1);
    if (index == view->startingPageInView())
        return;
    view->resignViews();
    view->setStartingPageInView(index);
    view->newPageDisplayedLeaveUndo(true, false);
    view->prepareForDrawing();
}
