#pragma once

#include <QList>
#include <QString>
#include <QToolBar>

class QAction;
class RZTextField;
class RZToolbarItem;

// The document window's toolbar. Its items carry their identifiers as object
// names (RZToolbarItem); the buttons send their commands along the
// responder chain. It always shows regular-size items; there is no
// customisation sheet.
class RZToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit RZToolbar(QWidget *parent = nullptr);

    // The default set: sidebar toggle, back and forward, page up and down,
    // page number, zoom field, zoom out and in, rotation, document info,
    // library, print, editing-bar toggle.
    void addDefaultItems();

    // The first item with the identifier, or null.
    RZToolbarItem *itemWithIdentifier(const QString &identifier) const;
    QList<RZToolbarItem *> items() const;
    // The field of the page-number or scale-factor item.
    RZTextField *pageNumberField() const;
    RZTextField *scaleFactorField() const;
    // The buttons that show and hide the sidebar and the editing bar.
    QAction *sidebarButton() const { return m_sidebarButton; }
    QAction *toolsButton() const { return m_toolsButton; }

    // Enables the items with views by their window's document view.
    void validateItems();

private:
    RZToolbarItem *addItem(const QString &identifier, QWidget *view);
    RZToolbarItem *addCommandItem(const QString &identifier, const QString &title, const QString &selector);
    QWidget *segments(const QList<QAction *> &actions);
    QAction *toggleButton(const QString &title, int tag);
    RZTextField *textField(const QString &identifier) const;

    QAction *m_sidebarButton = nullptr;
    QAction *m_toolsButton = nullptr;
};
