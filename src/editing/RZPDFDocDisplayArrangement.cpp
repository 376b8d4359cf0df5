#include "editing/RZPDFDocDisplayArrangement.h"

#include "editing/RZPDFDocDisplayArranging.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

platform::UndoManager *undoManagerOf(RZPDFDocDisplay &view)
{
    RZPDFDocument *document = view.document();
    return document ? document->undoManager() : nullptr;
}

bool contains(const RZPDFImprintList &list, const RZPDFImprintPtr &object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

// The fields the Tab key walks: text fields, buttons and choices.
bool isTabbedField(const RZPDFImprint &object)
{
    return dynamic_cast<const RZPDFAnnotationWidget *>(&object)
        && object.kind() != RZPDFImprint::Kind::WidgetSignature;
}

} // namespace

RZPDFDocDisplayArrangement::RZPDFDocDisplayArrangement(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayArrangement"));
    const auto active = [this](platform::ActionState &s) { s.enabled = objectsActive(); };
    const auto withPage = [this](platform::ActionState &s) { s.enabled = m_view.editingPage() != nullptr; };
    addCommands({
        {QStringLiteral("moveForward:"), {[this](QAction *) { move(Move::Forward); }, active}},
        {QStringLiteral("moveToFront:"), {[this](QAction *) { move(Move::ToFront); }, active}},
        {QStringLiteral("moveBackward:"), {[this](QAction *) { move(Move::Backward); }, active}},
        {QStringLiteral("moveToBack:"), {[this](QAction *) { move(Move::ToBack); }, active}},
        {QStringLiteral("lockSelection:"), {[this](QAction *) { lockSelection(); }, active}},
        {QStringLiteral("unlockAll:"), {[this](QAction *) { unlockAll(); }, withPage}},
        {QStringLiteral("mergeImprintIntoPage:"),
         {[this](QAction *sender) { mergeSelectionIntoPage(sender ? sender->text() : QString()); },
          [this](platform::ActionState &s) {
              s.enabled = m_view.editingPage() && !selectedNonFormImprints().empty();
          }}},
        {QStringLiteral("resetTabOrder:"),
         {[this](QAction *sender) {
              const QString name = sender ? sender->text().remove(QLatin1Char('&')) : QString();
              resetTabOrder(m_view.editingPage(), &name);
          },
          withPage}},
    });
}

RZPDFDocDisplayArrangement &RZPDFDocDisplayArrangement::of(RZPDFDocDisplay &view)
{
    if (auto *existing = view.findChild<RZPDFDocDisplayArrangement *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new RZPDFDocDisplayArrangement(view);
}

bool RZPDFDocDisplayArrangement::objectsActive() const
{
    return m_view.selection().hasCopyableSelection() && !m_view.toolPalette().paletteItemFillsFormAndSelectsText();
}

// --- The drawing order ----------------------------------------------------------------------------

RZPDFImprintList RZPDFDocDisplayArrangement::documentOrder(const RZPDFImprintList &objects) const
{
    RZPDFImprintList ordered;
    if (const RZPDFPagePtr page = m_view.editingPage())
        for (const RZPDFImprintPtr &object : page->imprints())
            if (contains(objects, object))
                ordered.push_back(object);
    return ordered;
}

void RZPDFDocDisplayArrangement::move(Move kind)
{
    static const char *const keys[] = {"MenuMoveForward", "MenuMoveToFront", "MenuMoveBackward", "MenuMoveToBack"};
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page)
        return;
    RZPDFDocDisplayArranging::of(m_view).replaceImageProxiesInSelection();
    const RZPDFImprintList objects = m_view.selection().selection();
    m_view.selection().select(objects);
    const Record before{page, objects, page->imprints()};
    arrange(kind, objects);
    m_view.selection().select(objects);
    registerRestore(before, QString::fromLatin1(keys[int(kind)]));
    m_view.update();
}

void RZPDFDocDisplayArrangement::arrange(Move kind, const RZPDFImprintList &objects)
{
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page || objects.empty())
        return;
    const int layer = objects.back()->layer();
    const int top = page->maxIndexForLayer(layer);
    const int bottom = page->minIndexForLayer(layer);
    RZPDFImprintList ordered = documentOrder(objects);
    switch (kind) {
    case Move::ToFront:
        for (const RZPDFImprintPtr &object : ordered)
            page->moveImprint(object, top);
        break;
    case Move::ToBack:
        std::reverse(ordered.begin(), ordered.end());
        for (const RZPDFImprintPtr &object : ordered)
            page->moveImprint(object, bottom);
        break;
    case Move::Forward:
        // From the top down, so a run of selected neighbours moves up as one.
        std::reverse(ordered.begin(), ordered.end());
        for (const RZPDFImprintPtr &object : ordered) {
            const RZPDFImprintList list = page->imprints();
            const int d = page->indexOfImprint(object.get());
            if (d >= 0 && d < top && !contains(objects, list[size_t(d) + 1]))
                page->moveImprint(object, d + 1);
        }
        break;
    case Move::Backward:
        for (const RZPDFImprintPtr &object : ordered) {
            const RZPDFImprintList list = page->imprints();
            const int d = page->indexOfImprint(object.get());
            if (d > bottom && !contains(objects, list[size_t(d) - 1]))
                page->moveImprint(object, d - 1);
        }
        break;
    }
}

void RZPDFDocDisplayArrangement::moveImprintAbove(const RZPDFImprintPtr &object, const RZPDFImprintPtr &other)
{
    const RZPDFPagePtr page = object ? object->page() : nullptr;
    if (!page)
        return;
    // An anchor on another page means nothing here: the object goes on top.
    const RZPDFImprintPtr anchor = other && other->page() == page ? other : nullptr;
    const Record before{page, {object}, page->imprints()};
    if (anchor) {
        RZPDFImprintList others = before.order;
        others.erase(std::find(others.begin(), others.end(), object));
        const int at = int(std::find(others.begin(), others.end(), anchor) - others.begin());
        page->moveImprint(object, at);
    } else {
        page->moveImprint(object, page->maxIndexForLayer(object->layer()));
    }
    registerRestore(before, QStringLiteral("LedrinContextMenuArrange"));
    m_view.update();
}

void RZPDFDocDisplayArrangement::registerRestore(const Record &record, const QString &actionKey)
{
    platform::UndoManager *undo = undoManagerOf(m_view);
    if (!undo)
        return;
    QPointer<RZPDFDocDisplay> view(&m_view);
    undo->registerUndo(&m_view, [view, record] {
        if (view)
            RZPDFDocDisplayArrangement::of(*view).restoreArrangement(record);
    });
    if (!actionKey.isEmpty())
        undo->setActionName(RZLocalizedString(actionKey));
}

void RZPDFDocDisplayArrangement::restoreArrangement(const Record &record)
{
    // The record names its page: an order is never put onto another page.
    const RZPDFPagePtr page = record.page;
    if (!page)
        return;
    const RZPDFImprintList current = page->imprints();
    // Objects that left the page since keep out, and objects that came
    // since stay on top, so the page's own objects only change places.
    RZPDFImprintList order;
    for (const RZPDFImprintPtr &object : record.order)
        if (contains(current, object))
            order.push_back(object);
    for (const RZPDFImprintPtr &object : current)
        if (!contains(order, object))
            order.push_back(object);
    page->setImprintOrder(order);
    registerRestore(Record{page, record.select, current}, {});
    if (page == m_view.editingPage())
        m_view.selection().select(record.select);
    m_view.update();
}

// --- Locking ----------------------------------------------------------------------------------------

void RZPDFDocDisplayArrangement::toggleLockItems(const RZPDFImprintList &objects)
{
    bool anyUnlocked = false;
    for (const RZPDFImprintPtr &object : objects) {
        anyUnlocked = anyUnlocked || !object->locked();
        object->setLocked(!object->locked());
        // The lock of the application's own objects is kept in their stored
        // dictionary, written as they render.
        if (!object->isAnnotation())
            object->rerender();
    }
    if (platform::UndoManager *undo = undoManagerOf(m_view)) {
        QPointer<RZPDFDocDisplay> view(&m_view);
        undo->registerUndo(&m_view, [view, objects] {
            if (view)
                RZPDFDocDisplayArrangement::of(*view).toggleLockItems(objects);
        });
    }
    m_view.selection().select(anyUnlocked ? RZPDFImprintList() : objects);
    m_view.update();
}

void RZPDFDocDisplayArrangement::lockSelection()
{
    toggleLockItems(m_view.selection().selection());
    if (platform::UndoManager *undo = undoManagerOf(m_view))
        undo->setActionName(RZLocalizedString(QStringLiteral("MenuLock")));
}

void RZPDFDocDisplayArrangement::unlockAll()
{
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page)
        return;
    toggleLockItems(page->lockedItemsInLayer(0));
    if (platform::UndoManager *undo = undoManagerOf(m_view))
        undo->setActionName(RZLocalizedString(QStringLiteral("MenuUnlockAll")));
}

// --- Merging into the page ------------------------------------------------------------------------

RZPDFImprintList RZPDFDocDisplayArrangement::selectedNonFormImprints() const
{
    RZPDFImprintList found;
    for (const RZPDFImprintPtr &object : m_view.selection().selection())
        if (!object->isAnnotation())
            found.push_back(object);
    return found;
}

void RZPDFDocDisplayArrangement::mergeSelectionIntoPage(const QString &actionName)
{
    mergeUnMerge(m_view.selection().selection(), {});
    if (platform::UndoManager *undo = undoManagerOf(m_view))
        undo->setActionName(QString(actionName).remove(QLatin1Char('&')));
}

void RZPDFDocDisplayArrangement::mergeUnMerge(const RZPDFImprintList &merge, const RZPDFImprintList &unmerge)
{
    if (platform::UndoManager *undo = undoManagerOf(m_view)) {
        QPointer<RZPDFDocDisplay> view(&m_view);
        undo->registerUndo(&m_view, [view, merge, unmerge] {
            if (view)
                RZPDFDocDisplayArrangement::of(*view).mergeUnMerge(unmerge, merge);
        });
    }
    m_view.selection().selectionNeedsDisplay();
    const bool merging = !merge.empty();
    for (const RZPDFImprintPtr &object : merging ? merge : unmerge)
        if (!object->isAnnotation())
            object->setFlatten(merging);
    m_view.selection().select(unmerge);
    m_view.update();
}

// --- Tab order ------------------------------------------------------------------------------------------

bool RZPDFDocDisplayArrangement::tabsBefore(const QRectF &a, const QRectF &b)
{
    const float d = float(a.y()) - float(b.y());
    if (std::fabs(d) <= 3)
        return b.x() > a.x();
    return a.y() > b.y();
}

void RZPDFDocDisplayArrangement::resetTabOrder(const RZPDFPagePtr &page, const QString *actionName)
{
    if (!page)
        return;
    const RZPDFImprintList before = page->imprints();
    RZPDFImprintList fields;
    for (const RZPDFImprintPtr &object : before)
        if (isTabbedField(*object))
            fields.push_back(object);
    // Insertion sort: the row tolerance makes the order no strict weak
    // ordering, which the library sorts may not be given.
    for (size_t i = 1; i < fields.size(); ++i)
        for (size_t j = i; j > 0 && tabsBefore(fields[j]->bounds(), fields[j - 1]->bounds()); --j)
            std::swap(fields[j], fields[j - 1]);
    // Each to the top in turn: the fields end as the last objects of the
    // list, in reading order, the other objects keeping theirs below.
    for (const RZPDFImprintPtr &field : fields)
        page->moveImprint(field, int(before.size()) - 1);
    if (actionName) {
        registerRestore(Record{page, m_view.selection().selection(), before}, {});
        if (platform::UndoManager *undo = undoManagerOf(m_view))
            undo->setActionName(*actionName);
    }
    m_view.update();
}
