#pragma once

#include "inspector/RZEditingBarStyleControl.h"

#include <QVariantList>

#include <optional>

class QMenu;

// The editing bar's dash pop-up: no line (tag 0), solid (1) and the dash
// styles 2 to 5. With objects selected a choice changes them (no line sets
// their width to 0; a line on an object without one gives it width 1);
// with none it becomes the current tool's default "<state>-patternArray"
// ("nil", "solid" or four comma-separated lengths), and no line also sets
// the tool's width default to 0.
class RZStrokeStylePopUpButton : public RZEditingBarStyleControl {
    Q_OBJECT
public:
    explicit RZStrokeStylePopUpButton(QWidget *parent = nullptr);

    static void registerDefaults();
    // The dash style (0 to 5) shown.
    int selectedStyle() const { return m_style; }
    // The dash lengths for a new object: none for solid or no line.
    std::optional<QVariantList> patternArray() const;
    // A state's default style, read safely (anything unreadable is solid).
    static int defaultStyleForPaletteState(int state);
    static void setDefaultStyleForPaletteState(int style, int state);
    // Chooses a style as the menu does.
    void chooseStyle(int style);
    QMenu *styleMenu() const { return m_menu; }
    void refresh() override;

private:
    QMenu *m_menu = nullptr;
    int m_style = 1;
};
