#pragma once

#include <QByteArray>
#include <QString>

namespace ledrintest {

// `pages` Letter pages; the first holds a red square annotation
// (100,100)-(200,200) with the note text `contents` and its popup beside it.
QByteArray squareWithPopup(const QString &contents, int pages = 1);

} // namespace ledrintest
