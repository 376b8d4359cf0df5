#pragma once

#include "platform/NotificationToken.h"

#include "inspector/RZPopUpButton.h"

#include <QColor>

// A pop-up of the highlight choices that remembers the item last used: its
// button shows that item's swatch or markup, and the colour button and the
// highlighter read `selectedTag` (colours 1 to 7, markup 5000 to 5002) and
// `selectedColor`. With `onlyHighlights` it offers the seven colours and
// sends nothing; otherwise a click on its left part marks the text
// selection again with the remembered item.
class RZHighlightPopUpButton : public RZPopUpButton {
    Q_OBJECT
public:
    explicit RZHighlightPopUpButton(bool onlyHighlights, QWidget *parent = nullptr);

    int selectedTag() const { return m_tagLast; }
    // The colour of the selected item; invalid for a markup item.
    QColor selectedColor() const;
    QAction *selectedItem() const;
    QAction *repeatedItem() const override;
    // Remembers the item as the last used one.
    void lastPerformedFrom(QAction *item);

signals:
    void selectedItemChanged();

private:
    void showSelectedItem();

    bool m_onlyHighlights;
    int m_tagLast = 1;
    platform::NotificationToken m_preferencesObserver;
};
