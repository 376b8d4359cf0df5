#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The parts of an Office Open XML workbook (SpreadsheetML) holding text
// cells, one sheet a page: the ZIP entries' names and contents, in the
// order they are written.
namespace XlsxParts {

using Sheet = QList<QStringList>; // rows of cells

QList<std::pair<QString, QByteArray>> workbook(const QList<Sheet> &sheets);

// The column's letters: 0 is "A", 25 "Z", 26 "AA".
QString columnName(int column);

} // namespace XlsxParts
