#pragma once

#include "platform/NotificationToken.h"

#include <QPointer>
#include <QWidget>

class QToolButton;
class RZPDFDocDisplay;

// The Tools pane of the properties panel: buttons that line up and space
// the selected objects of the document view that last announced its
// selection. The six aligning buttons (tags 101 to 106) need one object,
// the two spacing buttons (107 and 108) three.
class RZToolsPanel : public QWidget {
    Q_OBJECT
public:
    explicit RZToolsPanel(QWidget *parent = nullptr);

    void setNumberOfItemsSelected(qsizetype count);
    QToolButton *buttonWithTag(int tag) const;
    RZPDFDocDisplay *docDisplay() const;

private:
    platform::NotificationToken m_selectionObserver;
    QPointer<RZPDFDocDisplay> m_view;
};
