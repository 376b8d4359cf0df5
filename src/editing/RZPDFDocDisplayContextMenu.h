#pragma once

#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QPoint;
class RZPDFDocDisplay;
class RZPDFDocDisplayLookUp;

// The document view's context menu, shown by a right click (or a
// Control-click): cut, copy, paste, delete, the note commands, new document
// and bookmark and link from the selection, looking up the word under the
// pointer, inserting, the Arrange,
// Highlight and Image submenus, rotating and going to a page. Built once
// per view from a fixed table; its items carry no target and travel the
// responder chain from the view, whose menu validation enables, ticks and
// hides them. Answers "contextSubmenu:" (the submenu items' command, which
// does nothing). Reached as RZPDFDocDisplayContextMenu::of(view).
class RZPDFDocDisplayContextMenu : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayContextMenu> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayContextMenu(RZPDFDocDisplay &view);
    // One entry of the table: kind ' ' item, '<' item opening a submenu,
    // '>' end of the submenu, '-' separator.
    struct Entry {
        char kind;
        const char *titleKey;
        const char *selector;
        const char *representedObject;
    };
    static const std::vector<Entry> &entries();

    // The menu the highlight submenu copies (the application's shared
    // highlight menu); installed by the application.
    static void setSharedHighlightMenu(std::function<QMenu *()> provider);

    // Builds the menu from the table (once) and answers it.
    QMenu *setupContextMenu();
    QMenu *contextMenu() const { return m_contextMenu; }
    QAction *contextArrangeSubmenu() const { return m_arrange; }
    QAction *contextHighlightSubmenu() const { return m_highlight; }
    QAction *contextImageSubmenu() const { return m_image; }
    RZPDFDocDisplayLookUp &lookUp() const { return *m_lookUp; }
    // Validates the items and pops the menu up at a point of the view.
    void popUp(const QPoint &viewPoint);

    // Whether a selected object is a form field.
    static bool selectionContainsWidget(RZPDFDocDisplay &view);

private:
    void fillHighlightSubmenu(QMenu *submenu);
    QAction *makeItem(const QString &title, const QString &selector, int tag, QMenu *menu);
    // Enables, ticks and hides the items of the menu and its submenus.
    void validateItems(QMenu *menu);

    RZPDFDocDisplay &m_view;
    // Children of the view and of the menu: they live as long as the view.
    QMenu *m_contextMenu = nullptr;
    QAction *m_arrange = nullptr;
    QAction *m_highlight = nullptr;
    QAction *m_image = nullptr;
    RZPDFDocDisplayLookUp *m_lookUp = nullptr;
};
