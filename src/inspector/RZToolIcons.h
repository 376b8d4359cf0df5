#pragma once

#include <QIcon>

// The icon of a palette state's tool button, drawn from vector code at 1x
// and 2x (24 x 24 points); an empty icon for an unknown state.
QIcon RZToolIcon(int paletteState);
