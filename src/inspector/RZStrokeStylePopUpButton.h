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
// the tool's width default to 0. For lines (a selection of line
// annotations only, or the line tool with nothing selected) it also offers
// the start and end line ends, kept as "<state>-strokeEndpoints".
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

    // The line-end names, "None" first.
    static const QStringList &lineEndNames();
    // Two known names, else ["None", "None"].
    static QStringList validEndpoints(const QVariant &value);
    static QStringList defaultEndpointsForPaletteState(int state);
    QStringList strokeEndpoints() const { return m_endpoints; }
    bool strokeEndpointsVisible() const { return m_endpointsVisible; }
    // Chooses the start (or end) line end by its index in lineEndNames().
    void chooseEndpoint(bool start, int index);
    QMenu *endpointMenu(bool start) const { return start ? m_startMenu : m_endMenu; }
    void refresh() override;

private:
    void showEndpoints(bool visible, const QStringList &endpoints);

    QMenu *m_menu = nullptr;
    QMenu *m_startMenu = nullptr;
    QMenu *m_endMenu = nullptr;
    int m_style = 1;
    QStringList m_endpoints;
    bool m_endpointsVisible = false;
};
