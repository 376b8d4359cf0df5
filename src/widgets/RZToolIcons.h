#pragma once

#include <QIcon>
#include <QString>

// The icon of a palette state's tool button, drawn from vector code at 1x
// and 2x (24 x 24 points); an empty icon for an unknown state.
QIcon RZToolIcon(int paletteState);
// The highlighter drawn alone, to be laid over the chosen colour.
QIcon RZHighlighterOverlayIcon();
// The image of a context button of the editing bar (18 x 18 points, 1x and
// 2x) for the commands shown as icons, the face of their overflow
// pull-down for an empty selector; an empty icon for the other commands.
QIcon RZContextButtonIcon(const QString &selector);
