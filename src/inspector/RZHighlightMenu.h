#pragma once

#include <QColor>
#include <QList>

#include <functional>

class QAction;
class QIcon;
class QMenu;

// The highlight choices: four built-in colours (tags 1 to 4, keys
// Ctrl+Alt+Shift+1 to 4), the three custom colours of the preferences
// (tags 5 to 7, the first with Ctrl+Alt+Shift+5), underline, strike-out
// and squiggly markup (tags 5000 to 5002, keys 6 to 8) and Remove (key 0).
// Every colour item carries its colour as the action's data, which the
// view's "setHighlightColor:" reads. The custom items follow changes of
// the preferences.
namespace RZHighlightMenu {

constexpr int UnderlineTag = 5000;
constexpr int StrikeOutTag = 5001;
constexpr int SquigglyTag = 5002;

// The four built-in colours, alpha 0.5.
QList<QColor> highlightColors();
// Fills `menu` with the items; `onlyHighlights` keeps the seven colour
// items, without keys. `withShortcuts` gives the items their keys (only
// the main menu's copy should, so each key has one owner). `chosen` hears
// of a chosen item before its command runs.
void fill(QMenu *menu, bool onlyHighlights, bool withShortcuts, const std::function<void(QAction *)> &chosen = {});
// A 16 x 14 swatch of the colour over white, framed in dark grey.
QIcon swatch(const QColor &color);

} // namespace RZHighlightMenu
