#pragma once

#include "platform/NotificationToken.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class RZColorInspectorButton;
class RZEditingBarContextButtons;
class RZFunctionButtonCell;
class RZHighlightPopUpButton;
class RZMatrix;
class RZPDFDocDisplay;
class RZStrokeStylePopUpButton;
class RZStrokeWidthPopUpButton;

// The strip under a document window's toolbar that chooses the view's tool
// and holds the style new objects get. A tool button asks the view to
// change its palette state; the bar changes what it shows only when the
// view announces the change, so menus, keys and the bar stay in step. A
// chooser of three tool groups (2 text and markup, 3 drawing, 4 form
// fields) shows one group's palette beside the always shown selection
// palette; each group remembers its last tool (not kept between runs).
class RZEditingBar : public QWidget {
    Q_OBJECT
public:
    explicit RZEditingBar(QWidget *parent = nullptr);
    ~RZEditingBar() override;

    void setDocDisplay(RZPDFDocDisplay *view);
    RZPDFDocDisplay *docDisplay() const;

    int paletteState() const { return m_paletteState; }
    // Shows a palette state's button as on (state + 1000: its second state).
    void setPaletteState(int state);
    // Shows a tool group; with `restore`, a change of group makes the
    // group's remembered tool current.
    void setToolState(int toolState, bool restore = true);
    int shownToolState() const;
    RZMatrix *paletteForToolState(int toolState) const;
    RZFunctionButtonCell *buttonForPaletteState(int state) const;
    static QString toolSelectorForPaletteState(int state);
    // The tool remembered for a group (0: none).
    int rememberedPaletteState(int toolState) const { return m_toolToPaletteState.value(toolState); }
    // Whether the shown group's tool is locked (selection tools never are).
    bool isLocked() const;
    // A tool button was clicked.
    void editingCellSelected(RZFunctionButtonCell *cell);

    RZMatrix *selectionPalette() const { return m_selectionPalette; }
    QButtonGroup *toolsSegmentedControl() const { return m_segments; }
    RZColorInspectorButton *colorInspectorButton() const { return m_colorButton; }
    RZStrokeStylePopUpButton *strokeStylePopup() const { return m_strokeStyle; }
    RZStrokeWidthPopUpButton *strokeWidthPopup() const { return m_strokeWidth; }
    RZHighlightPopUpButton *highlightPopup() const { return m_highlightPopup; }
    RZEditingBarContextButtons *contextButtons() const { return m_contextButtons; }

private:
    void toolChanged(const QVariantMap &userInfo);
    // Gives the view the look new objects of its tool get, and the lock.
    void updateViewStyle();
    RZMatrix *makePalette(const QString &name);

    QPointer<RZPDFDocDisplay> m_view;
    int m_paletteState = 0;
    int m_lockedTool = 0;
    QHash<int, int> m_toolToPaletteState;
    QButtonGroup *m_segments = nullptr;
    RZMatrix *m_selectionPalette = nullptr;
    RZMatrix *m_textPalette = nullptr;
    RZMatrix *m_drawingPalette = nullptr;
    RZMatrix *m_formPalette = nullptr;
    RZColorInspectorButton *m_colorButton = nullptr;
    RZStrokeStylePopUpButton *m_strokeStyle = nullptr;
    RZStrokeWidthPopUpButton *m_strokeWidth = nullptr;
    RZHighlightPopUpButton *m_highlightPopup = nullptr;
    RZEditingBarContextButtons *m_contextButtons = nullptr;
    platform::NotificationToken m_toolObserver;
    platform::NotificationToken m_selectionObserver;
};
