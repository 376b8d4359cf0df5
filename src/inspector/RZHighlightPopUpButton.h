#pragma once

#include "platform/NotificationToken.h"

#include <QColor>
#include <QToolButton>

// A pop-up of the highlight choices that remembers the item last used: its
// button shows that item's swatch or markup, and the colour button and the
// highlighter read `selectedTag` (colours 1 to 7, markup 5000 to 5002) and
// `selectedColor`. With `onlyHighlights` it offers the seven colours and
// sends nothing.
class RZHighlightPopUpButton : public QToolButton {
    Q_OBJECT
public:
    explicit RZHighlightPopUpButton(bool onlyHighlights, QWidget *parent = nullptr);

    int selectedTag() const { return m_tagLast; }
    // The colour of the selected item; invalid for a markup item.
    QColor selectedColor() const;
    QAction *selectedItem() const;
    // Remembers the item as the last used one.
    void lastPerformedFrom(QAction *item);

signals:
    void selectedItemChanged();

private:
    void showSelectedItem();

    int m_tagLast = 1;
    platform::NotificationToken m_preferencesObserver;
};
