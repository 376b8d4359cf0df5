#pragma once

#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;
class RZPDFDocDisplay;
class RZPDFDocument;

namespace platform {
class Document;
class Responder;
} // namespace platform

// What the list tabs of the sidebar share: the document view of their
// window (the one view a document window has) and the pop-up menus whose
// items go straight to the tab that owns them.
namespace rzsidebar {

RZPDFDocDisplay *docDisplayOf(const QWidget *tab);
RZPDFDocument *pdfDocument(platform::Document *document);
// An item of `menu` sending `selector` with `tag` to `target` alone.
QAction *addTargetedItem(QMenu *menu, const QString &title, const QString &selector, platform::Responder *target,
                         int tag = 0);
// Validates the menu's targeted items against their target (hook it to aboutToShow).
void validateTargetedItems(QMenu *menu);
// True when `allowed`; otherwise the document view's owner-password dialog,
// titled with the item, and `retry` with the same item once unlocked (never
// after a cancel or once `tab` is gone).
bool permitOrAsk(QWidget *tab, bool allowed, QAction *sender, const std::function<void(QAction *)> &retry);

} // namespace rzsidebar
