#pragma once

#include <QByteArray>

namespace ledrintest {

// Three Letter pages reading "Alpha", "Beta" and "Gamma", with a form:
// the text field "First" on page 1; on page 2 the text field "BetaName"
// (its own widget, the one field of the calculation order), one widget of
// the text field "Shared" and both widgets of the radio buttons "Pair";
// the other widget of "Shared" on page 3. Nothing but page 2 names "Beta".
QByteArray formPages();

} // namespace ledrintest
