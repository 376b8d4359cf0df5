#include "editing/RZPDFDocDisplayInsertion.h"

#include "editing/RZPDFDocDisplayNotes.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotationPopup.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace {

// Image proxies and image objects are one class for the duplicate test.
RZPDFImprint::Kind duplicateClass(const RZPDFImprint &imprint)
{
    const RZPDFImprint::Kind kind = imprint.kind();
    return kind == RZPDFImprint::Kind::ProxyImage ? RZPDFImprint::Kind::Image : kind;
}

bool sameClass(const RZPDFImprint &a, const RZPDFImprint &b)
{
    // Kinds tell the classes apart, except the subclasses that share one
    // (a freehand stroke is a stroke by kind).
    return duplicateClass(a) == duplicateClass(b) && typeid(a) == typeid(b);
}

int indexIn(const RZPDFImprintList &list, const RZPDFImprintPtr &imprint)
{
    const auto it = std::find(list.begin(), list.end(), imprint);
    return it == list.end() ? -1 : int(it - list.begin());
}

// The order to put objects back in: those of the snapshot by their index
// there, lowest first, so that each lands where it stood (taken in any
// other order, an object put back above a gap not yet filled would slip
// below its neighbours); the others after them, as given.
std::vector<size_t> insertionOrder(const RZPDFImprintList &objects, const std::optional<RZPDFImprintList> &snapshot)
{
    std::vector<size_t> order(objects.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (!snapshot)
        return order;
    const auto rank = [&](size_t i) {
        const int at = indexIn(*snapshot, objects[i]);
        return at < 0 ? std::numeric_limits<int>::max() : at;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank(a) < rank(b); });
    return order;
}

} // namespace

RZPDFDocDisplayInsertion::RZPDFDocDisplayInsertion(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayInsertion"));
}

RZPDFDocDisplayInsertion &RZPDFDocDisplayInsertion::of(RZPDFDocDisplay &view)
{
    if (auto *existing = view.findChild<RZPDFDocDisplayInsertion *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new RZPDFDocDisplayInsertion(view);
}

RZPDFImprintPtr RZPDFDocDisplayInsertion::popupOf(RZPDFPage &page, const RZPDFImprint &annotation)
{
    if (!annotation.isAnnotation() || annotation.kind() == RZPDFImprint::Kind::AnnotationPopup)
        return nullptr;
    for (const RZPDFImprintPtr &imprint : page.imprints()) {
        const auto popup = std::dynamic_pointer_cast<RZPDFAnnotationPopup>(imprint);
        if (popup && popup->parent().get() == &annotation)
            return popup;
    }
    return nullptr;
}

bool RZPDFDocDisplayInsertion::hasImprintOfIdenticalDimensionAs(RZPDFPage &page, const RZPDFImprint &imprint)
{
    float angle = 0;
    const QRectF bounds = imprint.boundsWithRotation(&angle);
    for (const RZPDFImprintPtr &other : page.imprints()) {
        if (!other || other.get() == &imprint || !sameClass(*other, imprint))
            continue;
        float otherAngle = 0;
        const QRectF otherBounds = other->boundsWithRotation(&otherAngle);
        if (otherAngle == angle && otherBounds == bounds)
            return true;
    }
    return false;
}

void RZPDFDocDisplayInsertion::addRemoveItems(const Record &record)
{
    RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr page = document ? document->pageAtIndex(int(record.pageIndex)) : nullptr;
    if (!page)
        return;
    RZPDFDocDisplaySelection &selection = m_view.selection();
    // The area of the objects about to go is repainted.
    selection.selectionNeedsDisplay();
    m_view.mouse().flipStartingPageInViewTo(record.pageIndex);
    selection.selectNoChange(record.remove);
    selection.selectionNeedsDisplay();

    const RZPDFImprintList snapshot = page->imprints();
    std::vector<std::optional<PopupLink>> links;
    std::vector<RZPDFImprintPtr> removedPopups;
    // Only what really left the page comes back on undo.
    RZPDFImprintList removed;
    for (const RZPDFImprintPtr &imprint : record.remove) {
        std::optional<PopupLink> link;
        const RZPDFImprintPtr popup = popupOf(*page, *imprint);
        if (!page->removeImprint(imprint))
            continue;
        removed.push_back(imprint);
        imprint->noMoreDrawingIn(&m_view);
        if (popup) {
            page->removeImprint(popup);
            popup->noMoreDrawingIn(&m_view);
        } else if (const auto note = std::dynamic_pointer_cast<RZPDFAnnotationPopup>(imprint)) {
            // A note deleted alone takes its parent's text with it; undo
            // brings the text back exactly.
            if (const auto parent = note->parent()) {
                const auto engine = parent->pdfAnnotation();
                link = PopupLink{parent, engine ? engine->contents() : QString()};
                if (engine)
                    engine->setContents(QString());
            }
            note->setParent(nullptr);
        }
        links.push_back(link);
        removedPopups.push_back(popup);
    }

    if (platform::UndoManager *undo = document->undoManager()) {
        Record inverse;
        inverse.insert = removed;
        inverse.remove = record.insert;
        inverse.pageIndex = record.pageIndex;
        inverse.snapshot = snapshot;
        inverse.popupLinks = links;
        inverse.popups = removedPopups;
        QPointer<RZPDFDocDisplay> view(&m_view);
        undo->registerUndo(&m_view, [view, inverse] {
            if (view)
                RZPDFDocDisplayInsertion::of(*view).addRemoveItems(inverse);
        });
    }

    for (const size_t i : insertionOrder(record.insert, record.snapshot)) {
        const RZPDFImprintPtr &imprint = record.insert[i];
        const RZPDFImprintPtr popup = i < record.popups.size() ? record.popups[i] : nullptr;
        const int count = int(page->imprints().size());
        const int at = record.snapshot ? indexIn(*record.snapshot, imprint) : -1;
        if (at >= 0 && at < count) {
            page->insertImprint(imprint, at);
            if (popup)
                page->insertImprint(popup, at + 1);
        } else {
            page->insertImprint(imprint, count);
            if (popup)
                page->insertImprint(popup, count + 1);
        }
        if (record.popupLinks && i < record.popupLinks->size() && (*record.popupLinks)[i]) {
            const PopupLink &link = *(*record.popupLinks)[i];
            if (const auto note = std::dynamic_pointer_cast<RZPDFAnnotationPopup>(imprint)) {
                note->setParent(link.parent);
                if (const auto engine = link.parent->pdfAnnotation())
                    engine->setContents(link.contents);
            }
        }
        imprint->prepareForDrawingDocDisplayPageNo(&m_view, &m_view, m_view.startingPageInView());
        if (popup)
            popup->prepareForDrawingDocDisplayPageNo(&m_view, &m_view, m_view.startingPageInView());
    }

    // A note put back open (a redone insertion) opens again.
    if (!record.insert.empty())
        RZPDFDocDisplayNotes::of(m_view).prepareForDrawing(page);
    const bool highlighter = m_view.toolPalette().paletteItemHighlightsText();
    if (!record.insert.empty()) {
        if (record.insert.back()->kind() == RZPDFImprint::Kind::Highlight || highlighter)
            selection.select({});
        else
            selection.select(record.insert);
    } else {
        selection.select({});
        if (!highlighter && !m_view.hasFocus())
            m_view.setFocus(Qt::OtherFocusReason);
    }
    page->pageChanged();
    selection.selectionNeedsDisplay();
}

void RZPDFDocDisplayInsertion::addItems(const RZPDFImprintList &imprints)
{
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page)
        return;
    // Copies of content images are found too.
    page->processEmbeddedImages();
    for (const RZPDFImprintPtr &imprint : imprints) {
        const bool text = RZPDFDocDisplaySelection::isTextImprint(*imprint);
        // Bounded: a page full of copies at every step still ends.
        for (int guard = 0; guard < 10000 && hasImprintOfIdenticalDimensionAs(*page, *imprint); ++guard) {
            float angle = 0;
            const QRectF bounds = imprint->boundsWithRotation(&angle);
            imprint->transform(text ? QTransform::fromTranslate(0, -std::abs(bounds.height()))
                                    : QTransform::fromTranslate(8, -8));
        }
    }
    Record record;
    record.insert = imprints;
    record.pageIndex = m_view.startingPageInView();
    addRemoveItems(record);
    if (!m_view.toolPalette().editingBarLockedTool())
        m_view.toolPalette().setPaletteItemShouldSelect();
}

void RZPDFDocDisplayInsertion::deleteItems(const RZPDFImprintList &imprints)
{
    Record record;
    record.remove = imprints;
    record.pageIndex = m_view.startingPageInView();
    addRemoveItems(record);
}

void RZPDFDocDisplayInsertion::addRemoveItemsInPages(const PagesRecord &given)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    // Only what the pages hold can leave them (and come back on undo).
    PagesRecord record = given;
    for (PageEntry &entry : record.remove)
        std::erase_if(entry.imprints, [&entry](const RZPDFImprintPtr &imprint) {
            return !entry.page || entry.page->indexOfImprint(imprint.get()) < 0;
        });
    PagesRecord inverse;
    inverse.insert = record.remove;
    inverse.remove = record.insert;
    for (const PageEntry &entry : record.insert.empty() ? record.remove : record.insert)
        if (entry.page)
            inverse.order[entry.page.get()] = entry.page->imprints();
    if (platform::UndoManager *undo = document->undoManager()) {
        QPointer<RZPDFDocDisplay> view(&m_view);
        undo->registerUndo(&m_view, [view, inverse] {
            if (view)
                RZPDFDocDisplayInsertion::of(*view).addRemoveItemsInPages(inverse);
        });
    }

    RZPDFDocDisplaySelection &selection = m_view.selection();
    const RZPDFPagePtr editing = m_view.editingPage();
    selection.select({});
    for (const PageEntry &entry : record.remove) {
        if (!entry.page)
            continue;
        for (const RZPDFImprintPtr &imprint : entry.imprints) {
            entry.page->removeImprint(imprint);
            if (entry.page == editing)
                imprint->noMoreDrawingIn(&m_view);
        }
        entry.page->pageChanged();
    }
    RZPDFImprintList collected;
    for (const PageEntry &entry : record.insert) {
        if (!entry.page || entry.imprints.empty())
            continue;
        const RZPDFImprintPtr &last = entry.imprints.back();
        const auto order = record.order.find(entry.page.get());
        if (order != record.order.end() && indexIn(order->second, last) >= 0) {
            for (const size_t i : insertionOrder(entry.imprints, order->second)) {
                const RZPDFImprintPtr &imprint = entry.imprints[i];
                const int count = int(entry.page->imprints().size());
                const int at = indexIn(order->second, imprint);
                entry.page->insertImprint(imprint, at >= 0 && at < count ? at : count);
            }
        } else {
            for (const RZPDFImprintPtr &imprint : entry.imprints) {
                entry.page->insertImprint(imprint, int(entry.page->imprints().size()));
                if (record.select && entry.page == editing)
                    collected.push_back(imprint);
            }
        }
        if (entry.page == editing)
            last->prepareForDrawingDocDisplayPageNo(&m_view, &m_view, m_view.startingPageInView());
        entry.page->pageChanged();
    }
    selection.select(collected);
    selection.selectionNeedsDisplay();
}
