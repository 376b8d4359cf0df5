/*
 * Turns a row of the results list into a hit of the document's search, shows that hit in the
 * document view and carries out the commands that change a single hit. The methods taking a row
 * fetch the hit first, so a row that has none ends early. A text hit is located again before it is
 * shown or changed, while an object hit is reached through a weak reference that may have lapsed.
 * The search and the view can both vanish before this controller, hence the null checks at the
 * start of the methods.
 */
#include "search/RZSearchController.h"

#include "editing/RZPDFDocDisplayTextMarkup.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFPageTextEdit.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/NotificationCenter.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextSelection.h"

#include <QColor>
#include <QTimer>

using ledrin::RedactStyle;

const QString RZSearchControllerSelectionDidChangeNotification =
    QStringLiteral("RZSearchControllerSelectionDidChange");
const QString RZSearchControllerSelectedRowKey = QStringLiteral("selectedRow");

// The search is neither owned nor reparented; the guarded pointer turns null when it is destroyed,
// and the getters below then return null as well.
RZSearchController::RZSearchController(RZPDFDocumentSearch *search, QObject *parent)
    : QObject(parent), m_search(search)
{
}

RZSearchController::~RZSearchController() = default;

RZPDFDocumentSearch *RZSearchController::search() const
{
    return m_search;
}

RZPDFDocument *RZSearchController::pdfDocument() const
{
    return m_search ? &m_search->document() : nullptr;
}

RZPDFDocDisplay *RZSearchController::docDisplay() const
{
    // The cast holds because setDocDisplay is the one place that fills this pointer, and it takes
    // an RZPDFDocDisplay.
    return static_cast<RZPDFDocDisplay *>(m_docDisplay.data());
}

void RZSearchController::setDocDisplay(RZPDFDocDisplay *view)
{
    m_docDisplay = view;
}

QVariant RZSearchController::searchResultObjectValueForColumn(int column, int row) const
{
    const auto hit = m_search ? m_search->searchResultAtIndex(row) : nullptr;
    if (!hit)
        return {};
    // Pages count from 0 in a hit, so a hit with page 4 shows "5". Later rows of the same page
    // give a null variant, which leaves their cell blank.
    if (column == 0)
        return m_search->isFirstRowOfPage(row) ? QVariant(QString::number(hit->page + 1)) : QVariant();
    return RZPDFDocumentSearch::attributedStringAround(hit->text ? *hit->text : QString(), hit->location, hit->length)
        .html();
}

bool RZSearchController::isDocumentWindowKey() const
{
    return m_docDisplay && m_docDisplay->window()->isActiveWindow();
}

void RZSearchController::selectDocumentForRow(int row, bool evenWhenKey)
{
    const auto hit = m_search ? m_search->searchResultAtIndex(row) : nullptr;
    // Posted before the hit is checked, so observers also hear of a row that has no hit.
    platform::NotificationCenter::defaultCenter().post(RZSearchControllerSelectionDidChangeNotification, this,
                                                      {{RZSearchControllerSelectedRowKey, row}});
    if (!hit)
        return;
    // A little later, so that stepping quickly through the rows moves the
    // view once.
    QTimer::singleShot(100, this, [this, hit, evenWhenKey] { selectDocumentForRowArray(*hit, evenWhenKey); });
}

bool RZSearchController::selectDocumentForRowArray(const RZSearchHit &hit, bool evenWhenKey)
{
    // The result tells whether the hit still exists, not whether the view moved: with evenWhenKey
    // false and the document window active, a live hit gives true and the view is left as it was.
    RZPDFDocDisplay *view = docDisplay();
    RZPDFDocument *document = pdfDocument();
    if (!view || !document)
        return false;
    if (hit.isObjectHit) {
        const auto object = hit.object.lock();
        // Gone, or no longer on a page of this document.
        if (!object || document->indexOfPage(object->page()) < 0)
            return false;
        if (!evenWhenKey && isDocumentWindowKey())
            return true;
        // The page is asked from the object and not taken from the hit, so an object whose page
        // has moved within the document is still found.
        view->navigation().gotoPageNo(document->indexOfPage(object->page()));
        view->selection().select({object});
        return true;
    }
    int location = 0, length = 0;
    // The result and the length are judged apart. Without a length there is nothing to show; with
    // one, the view goes there even if locateHit returned false, and the caller still gets that
    // false.
    const bool found = m_search->locateHit(hit, &location, &length);
    if (length <= 0)
        return false;
    if (evenWhenKey || !isDocumentWindowKey()) {
        view->navigation().gotoPageIndex(hit.page, location, length);
        // The bounds go from page to view to widget to screen coordinates. toAlignedRect rounds
        // outwards, so the whole hit lies inside the rectangle that hitShown carries.
        const QRectF inPage =
            RZPDFDocDisplayTextSelection::of(*view).boundsForCharRange({location, length}, hit.page);
        if (inPage.isValid()) {
            const QRectF inView = RZPDFViewGeometry::pageToView(inPage, view->viewRectForPageNo(hit.page));
            const QRect inWidget = view->geometry().viewToWidget(inView).toAlignedRect();
            emit hitShown(QRect(view->mapToGlobal(inWidget.topLeft()), inWidget.size()));
        }
    }
    return found;
}

bool RZSearchController::mayAnnotate(const QString &action)
{
    RZPDFDocument *document = pdfDocument();
    if (!document)
        return false;
    if (document->canModifyAnnotations())
        return true;
    if (RZPDFDocDisplay *view = docDisplay())
        view->permissions().showPermissionsDisallowDialog(action);
    return false;
}

bool RZSearchController::highlightSearchResultAtIndex(int row, const QColor &color)
{
    const auto hit = m_search ? m_search->searchResultAtIndex(row) : nullptr;
    RZPDFDocDisplay *view = docDisplay();
    // An object hit is refused before the permission is asked, so no dialog appears for a command
    // that could not work on it anyway.
    if (!hit || hit->isObjectHit || !view || !m_search->mayEditAllHits())
        return false;
    const QString action = RZLocalizedString(QStringLiteral("Highlight"));
    if (!mayAnnotate(action))
        return false;
    // The selection's end is inclusive: location 10 and length 3 select characters 10 to 12. It
    // must be set before markSelection, which works on the view's selection.
    int location = 0, length = 0;
    if (!m_search->locateHit(*hit, &location, &length))
        return false;
    // The hit's own characters, whatever the view had selected.
    view->selection().setTextRange({hit->page, location, hit->page, location + length - 1});
    return !RZPDFDocDisplayTextMarkup::of(*view).markSelection(QStringLiteral("Highlight"), color, action).empty();
}

bool RZSearchController::showHitText(const RZSearchHit &hit, int *location, int *length)
{
    // Callers must have checked m_search. The two outputs may be used only after a true result; a
    // missing view does not make it fail, since the text can be changed without one.
    if (hit.isObjectHit || !m_search->locateHit(hit, location, length) || *length <= 0)
        return false;
    if (RZPDFDocDisplay *view = docDisplay())
        view->navigation().gotoPageIndex(hit.page, *location, *length);
    return true;
}

bool RZSearchController::mayChangeText()
{
    RZPDFDocument *document = pdfDocument();
    if (!document)
        return false;
    if (RZPDFPageTextEdit::allowed(*document))
        return true;
    if (RZPDFDocDisplay *view = docDisplay())
        view->permissions().showPermissionsDisallowDialog(QString());
    return false;
}

bool RZSearchController::replaceSearchResultAtIndex(int row, const QString &text, QString *refusal)
{
    if (!m_search)
        return false;
    const auto hit = m_search->searchResultAtIndex(row);
    RZPDFDocument *document = pdfDocument();
    // Nothing is replaced here, but the results are computed again, so that a list holding an
    // outdated row catches up.
    if (!hit || m_search->isRedactionInProgress()) {
        m_search->recomputeActiveResults(nullptr);
        return false;
    }
    bool replaced = false;
    int location = 0, length = 0;
    if (hit->isObjectHit) {
        // Shown for the user's sake only; the result is ignored, and replaceObjectHit decides
        // whether the text changes.
        selectDocumentForRowArray(*hit);
        replaced = m_search->replaceObjectHit(*hit, text);
    } else if (mayChangeText() && showHitText(*hit, &location, &length)) {
        // Reached after the permission check and showHitText, so location and length fit the
        // page's current text. Only this branch can fill refusal.
        replaced =
            bool(RZPDFPageTextEdit(*document).replace(document->pageAtIndex(hit->page), {{location, length}}, text,
                                                      refusal));
    }
    // The hit that followed moves up into this row.
    const QPointer<RZSearchController> self(this);
    // Runs after a failed replacement too. With five hits, replacing row 4 leaves rows 0 to 3, so
    // the bound check selects nothing. The guard covers a controller that is gone when the
    // callback runs.
    m_search->recomputeActiveResults(nullptr, [self, row] {
        if (self && self->m_search && row < self->m_search->searchResultCount())
            self->selectDocumentForRow(row);
    });
    return replaced;
}

bool RZSearchController::redactSearchResultAtIndex(int row, RedactStyle style)
{
    if (!m_search || m_search->isRedactionInProgress())
        return false;
    const auto hit = m_search->searchResultAtIndex(row);
    RZPDFDocument *document = pdfDocument();
    if (hit && hit->isObjectHit) {
        // Only an annotation's hit is taken out; the permission is asked
        // for that one alone.
        const auto object = hit->object.lock();
        if (!object || !object->isAnnotation() || !mayChangeText())
            return false;
        const bool redacted = m_search->redactObjectHit(*hit);
        m_search->recomputeActiveResults(nullptr);
        return redacted;
    }
    int location = 0, length = 0;
    // The permission comes before showHitText, so a refusal leaves the view where it was.
    if (!hit || !mayChangeText() || !showHitText(*hit, &location, &length))
        return false;
    if (!RZPDFPageTextEdit(*document).redact(document->pageAtIndex(hit->page), {{location, length}}, style))
        return false;
    if (row < m_search->searchResultCount())
        selectDocumentForRow(row);
    return true;
}
