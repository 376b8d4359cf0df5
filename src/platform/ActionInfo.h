#pragma once

#include <QString>
#include <Qt>

class QAction;

namespace platform {

// Every menu item, toolbar item and key equivalent carries the name of the
// command it sends (a selector string such as "zoomIn:") and an integer tag;
// both live on the QAction so menus can be searched and validated by command.
QString actionSelector(const QAction *action);
void setActionSelector(QAction *action, const QString &selector);
int actionTag(const QAction *action);
void setActionTag(QAction *action, int tag);
// Validation may show an item as mixed (PartiallyChecked), which QAction
// cannot express by itself; the action is then also checked.
Qt::CheckState actionCheckState(const QAction *action);
void setActionCheckState(QAction *action, Qt::CheckState state);
// A menu item's title as the menu shows it, for places that show text as
// it is (dialog and window titles, tips): mnemonic marks gone, "&&" as "&".
QString shownTitle(const QString &title);
QString actionShownTitle(const QAction *action);
// The menu item title that shows `text` as it is (each "&" doubled).
QString menuTitleShowing(const QString &text);

} // namespace platform
