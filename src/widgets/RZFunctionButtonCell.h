#pragma once

#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

class QAction;
class QMenu;
class QPainter;

// A tool button of the editing bar's palettes. Its tag is its palette state.
// It may allow a lock (the tool stays chosen after an object is made): a
// double click locks it, or any click when the preference
// "keepToolsSelected" is on; setting it off clears the lock. It may allow a
// second state (tag + 1000), turned on by a double click. Never takes the
// keyboard focus. Its palette (RZMatrix) tracks the mouse for it, so a
// press can slide across the palette and the release chooses.
class RZFunctionButtonCell : public QToolButton {
    Q_OBJECT
public:
    RZFunctionButtonCell(int tag, bool allowsLock, bool allowsSecondState, QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    bool allowsLock() const { return m_allowsLock; }
    bool allowsSecondState() const { return m_allowsSecondState; }
    bool isLocked() const { return m_locked; }
    // Only a double click locks it, whatever the preference says.
    void setLocksOnlyByDoubleClick(bool on) { m_locksOnlyByDoubleClick = on; }
    bool isSecondStateActive() const { return m_secondState; }
    void setSecondStateActive(bool on);
    // On or off as the bar shows it; off clears the lock and second state.
    void setState(bool on);
    // Drawn faded while its window is not the active one.
    bool isDimmed() const;
    // The tile under a chosen tool, and how strongly it is drawn.
    static constexpr QSize SelectionTileSize{34, 28};
    qreal selectionTileOpacity(bool dimmed) const;

    // Tracking, driven by the palette: a press (or a slide onto the cell),
    // the second press of a double click, the pointer leaving or the
    // button going up.
    virtual void startTracking(int clickCount);
    virtual void doubleClicked();
    virtual void stopTracking(bool mouseUp);
    // Chooses the cell with the click that tracked it: sets its lock and
    // second state, then tells the bar.
    void choose();

signals:
    // A click chose the cell (after its lock and second state were set).
    void cellSelected(RZFunctionButtonCell *cell);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    int clickCount() const { return m_clickCount; }

private:
    // 0 the palette's first cell, 1 its last, 2 any other or no palette.
    int positionInPalette() const;
    void drawSelectionTile(QPainter &painter, bool dimmed) const;

    int m_tag;
    bool m_allowsLock;
    bool m_allowsSecondState;
    bool m_locked = false;
    bool m_locksOnlyByDoubleClick = false;
    bool m_secondState = false;
    int m_clickCount = 1;
};

// A tool button that also offers a menu when pressed and held: a press on
// the button while it is off opens the menu after a quarter second (a
// quicker release just chooses the tool); a press while it is on opens it
// at once, unless it is the second press of a double click, which only
// locks. An item chosen from the menu puts its image under the button's
// own, then chooses the tool.
class RZFunctionButtonMenuCell : public RZFunctionButtonCell {
    Q_OBJECT
public:
    static constexpr int HoldDelayMs = 250;

    RZFunctionButtonMenuCell(int tag, bool allowsLock, QMenu *menu, QWidget *parent = nullptr);

    QAction *selectedItem() const { return m_selectedItem; }
    // Shows the item's image under the button's own; items without an
    // image change nothing.
    void setSelectedItem(QAction *item);
    bool isMenuPending() const { return m_popupTimer.isActive(); }

    void startTracking(int clickCount) override;
    void doubleClicked() override;
    void stopTracking(bool mouseUp) override;

signals:
    // The menu took the mouse over: the palette's tracking ends here.
    void menuOpened();

private:
    void popupMenu();

    QTimer m_popupTimer;
    QIcon m_baseImage;
    QPointer<QAction> m_selectedItem;
    bool m_wasOn = false;
};
