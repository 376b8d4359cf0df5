#pragma once

#include "inspector/RZEditingBarStyleControl.h"

class QMenu;

// The editing bar's line width pop-up: widths 0 to 5 and a custom width
// (tag 6, asked for in a sheet that takes only numbers from 0 to 100).
// With objects selected a width changes them (a width above 0 on an object
// without a line also makes its line solid); with none it becomes the
// current tool's default "<state>-strokeWidth", and 0 also makes the tool's
// dash default "no line".
class RZStrokeWidthPopUpButton : public RZEditingBarStyleControl {
    Q_OBJECT
public:
    static constexpr double MaximumWidth = 100.0;

    explicit RZStrokeWidthPopUpButton(QWidget *parent = nullptr);

    static void registerDefaults();
    float strokeWidthF() const { return m_width; }
    static float defaultWidthForPaletteState(int state);
    // Chooses a width as the menu or the sheet does.
    void chooseWidth(float width);
    // Opens the custom width sheet (window-modal).
    void showCustomWidthSheet();
    QMenu *widthMenu() const { return m_menu; }
    void refresh() override;

private:
    void showWidth(float width);

    QMenu *m_menu = nullptr;
    float m_width = 1.0f;
};
