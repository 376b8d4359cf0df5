/*
 * Moves, scales or deletes one object of a page's content as an undoable step. position() and
 * remove() give change() an edit and a rule for what is selected afterwards; change() finds the
 * object, takes the content state, runs the edit and puts the state back if it fails. record()
 * keeps the states before and after, and registerStep() registers apply(), which restores one of
 * them and registers the opposite step. refresh() then brings the page and its views in line with
 * the engine.
 */
#include "model/edits/RZPDFContentObjectEdit.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <functional>
#include <cmath>

namespace {

// The object's bounds moved and scaled onto `to`; an object without width
// or height (a straight rule) keeps its size along that side.
QTransform mapping(const QRectF &from, const QRectF &to)
{
    // The threshold keeps a side of nearly no length from being divided by.
    const double sx = from.width() > 1e-6 ? to.width() / from.width() : 1.0;
    const double sy = from.height() > 1e-6 ? to.height() / from.height() : 1.0;
    const QPointF fromCenter = from.center(), toCenter = to.center();
    // The factors apply from left to right: centre to the origin, scale, then out to the new
    // centre. From (0, 0) sized 10 by 20 to (100, 100) sized 20 by 20, the scale is 2 and 1, and
    // the corner (0, 0) goes through (-5, -10) and (-10, -10) to (100, 100).
    return QTransform::fromTranslate(-fromCenter.x(), -fromCenter.y()) * QTransform::fromScale(sx, sy)
        * QTransform::fromTranslate(toCenter.x(), toCenter.y());
}

double cornerDistance(const QRectF &a, const QRectF &b)
{
    // The largest shift of any one edge, so a single edge far off is enough to tell two rectangles
    // apart.
    return std::max({std::abs(a.left() - b.left()), std::abs(a.right() - b.right()), std::abs(a.top() - b.top()),
                     std::abs(a.bottom() - b.bottom())});
}

} // namespace

// One change of a page's content: its content before and after, and which
// object views select on either side.
struct RZPDFContentObjectEdit::Change {
    std::shared_ptr<RZPDFPage> page;
    // Whole content states rather than the edit itself, so undo and redo restore them without
    // running the edit again.
    std::shared_ptr<KWPDFPageContentState> before, after;
    std::optional<Object> selectedBefore, selectedAfter;
};

int RZPDFContentObjectEdit::find(const KWPDFPage &engine, int kind, const QRectF &bounds)
{
    const auto content = engine.pageContent();
    if (!content)
        return -1;
    int best = -1;
    // Also the tolerance: each edge must lie less than 1 away. Of two candidates at 0.4 and 0.7
    // the first wins, and at equal distance the one earlier in the content stays.
    double bestDistance = 1.0;
    for (size_t i = 0; i < content->objects.size(); ++i) {
        const KWPDFPageContent::Object &o = content->objects[i];
        if (int(o.kind) != kind)
            continue;
        const double d = cornerDistance(o.bounds, bounds);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

std::optional<RZPDFContentObjectEdit::Object> RZPDFContentObjectEdit::objectAt(int index) const
{
    const auto engine = m_page ? m_page->pdfPage() : nullptr;
    const auto content = engine ? engine->pageContent() : nullptr;
    // Also takes the -1 that find() gives when nothing matched.
    if (!content || index < 0 || index >= int(content->objects.size()))
        return std::nullopt;
    const KWPDFPageContent::Object &o = content->objects[size_t(index)];
    return Object{index, content->generation, int(o.kind), o.bounds};
}

std::optional<RZPDFContentObjectEdit::Object> RZPDFContentObjectEdit::current(const Object &object) const
{
    const auto engine = m_page ? m_page->pdfPage() : nullptr;
    const auto content = engine ? engine->pageContent() : nullptr;
    if (!content)
        return std::nullopt;
    // An index holds only for the generation it was read from. With another generation, or 0, the
    // object is looked up again by kind and bounds.
    if (object.generation != 0 && content->generation == object.generation)
        return objectAt(object.index);
    return objectAt(find(*engine, object.kind, object.bounds));
}

bool RZPDFContentObjectEdit::position(const Object &object, const QRectF &target)
{
    // A target with negative width or height would give a negative scale and mirror the object.
    const QRectF to = target.normalized();
    return change(
        object,
        [&to](KWPDFPage &engine, const Object &found) {
            return engine.applyTransform(mapping(found.bounds, to), found.index);
        },
        // Selected again where it went (nothing is when the engine no
        // longer finds it there).
        [this, &to](KWPDFPage &engine, const Object &found) { return objectAt(find(engine, found.kind, to)); });
}

bool RZPDFContentObjectEdit::remove(const Object &object)
{
    // Both engine calls must succeed; if the second fails, change() restores the content and the
    // object is back.
    const bool removed = change(
        object,
        [](KWPDFPage &engine, const Object &found) {
            // Pictures and forms no longer drawn go from the resources too,
            // or the saved file would still carry what was deleted.
            return engine.removeContentObject(found.index) && engine.dropUndrawnXObjects();
        },
        [](KWPDFPage &, const Object &) { return std::optional<Object>(); });
    // The name is set after change() has registered the step it belongs to. m_page is not null
    // here, as change() answers false without a page.
    if (removed)
        if (RZPDFDocument *document = m_page->document())
            if (platform::UndoManager *undo = document->undoManager())
                undo->setActionName(RZLocalizedString(QStringLiteral("LedrinMenuDelete")));
    return removed;
}

bool RZPDFContentObjectEdit::change(const Object &object, const std::function<bool(KWPDFPage &, const Object &)> &edit,
                                    const std::function<std::optional<Object>(KWPDFPage &, const Object &)> &selectAfter)
{
    const auto engine = m_page ? m_page->pdfPage() : nullptr;
    const std::optional<Object> found = engine ? current(object) : std::nullopt;
    if (!found)
        return false;
    // Taken before the edit, because it serves both to roll back a failed edit and as the state
    // that undo restores.
    const std::shared_ptr<KWPDFPageContentState> before = engine->contentState();
    if (!before)
        return false;
    if (!edit(*engine, *found)) {
        // A failed edit may have changed part of the content, so the state goes back and views are
        // told to select the object again. No undo step is registered.
        engine->restoreContent(before);
        refresh(*m_page, found);
        return false;
    }
    // selectAfter runs on the edited content, so position() finds the object at its new place.
    record(before, found, selectAfter(*engine, *found));
    return true;
}

void RZPDFContentObjectEdit::record(const std::shared_ptr<KWPDFPageContentState> &before,
                                    const std::optional<Object> &selectedBefore,
                                    const std::optional<Object> &selectedAfter)
{
    auto change = std::make_shared<Change>();
    change->page = m_page;
    change->before = before;
    // Read after the edit, this is the state that redo restores.
    change->after = m_page->pdfPage()->contentState();
    change->selectedBefore = selectedBefore;
    change->selectedAfter = selectedAfter;
    refresh(*m_page, selectedAfter);
    registerStep(change, true);
}

void RZPDFContentObjectEdit::apply(const std::shared_ptr<const Change> &change, bool undoing)
{
    const auto engine = change->page->pdfPage();
    if (!engine || !engine->restoreContent(undoing ? change->before : change->after))
        return;
    refresh(*change->page, undoing ? change->selectedBefore : change->selectedAfter);
    // After an undo the step registered here has `undoing` false and restores `after`; running
    // that one registers the undo again.
    registerStep(change, !undoing);
}

void RZPDFContentObjectEdit::registerStep(const std::shared_ptr<const Change> &change, bool undoing)
{
    RZPDFDocument *document = change->page->document();
    platform::UndoManager *undo = document ? document->undoManager() : nullptr;
    // Captures the change and not the edit object, which need not live as long as the step.
    if (undo)
        undo->registerUndo(document, [change, undoing] { apply(change, undoing); });
    // An undo takes one change back from the document's count; a first edit and a redo each add
    // one.
    if (document)
        document->updateChangeCount(undo && undo->isUndoing() ? platform::Document::ChangeUndone
                                                              : platform::Document::ChangeDone);
}

void RZPDFContentObjectEdit::refresh(RZPDFPage &page, const std::optional<Object> &selected)
{
    const auto engine = page.pdfPage();
    // The page is rebuilt from the engine before the notification goes out, so receivers see the
    // new content.
    page.resetFromKWPDFpage(engine);
    page.markCacheToBeCleared();
    page.pageChanged();
    engine->prepareForSelection();
    QVariantMap info{{RZPDFEditPageKey, QVariant::fromValue(page.shared_from_this())}};
    // Sends kind and bounds, the two values find() works from, and neither index nor generation.
    // Without a selection the key is absent.
    if (selected)
        info.insert(RZPDFEditContentObjectKey,
                    QVariantMap{{QStringLiteral("kind"), selected->kind}, {QStringLiteral("bounds"), selected->bounds}});
    platform::NotificationCenter::defaultCenter().post(RZPDFEditContentObjectChangedNotification, page.document(),
                                                       info);
}
