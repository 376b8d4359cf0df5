#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The words of a page laid out as a table: each text line a row, each
// column a left edge that the lines' parts share. Parts of a line are the
// runs of words between cell breaks: gaps wider than the text's size, and
// narrower ones whose white space lines up with a gap of the line above or
// below (a table's column gap, which a word space is not); a part starting
// where no shared edge is goes to the column it falls in. In a line of
// several cells, a word starting on a column's edge starts a cell.
namespace SheetTable {

// One word where the page shows it, in points (y down).
struct Word {
    QString text;
    double left = 0, right = 0, top = 0, bottom = 0;
    double baseline = 0;
};

// The rows of the page, top to bottom, each its cells left to right
// (empty cells where a row has nothing in a column; no trailing ones).
QList<QStringList> rows(std::vector<Word> words);

} // namespace SheetTable
