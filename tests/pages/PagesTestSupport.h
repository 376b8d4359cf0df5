#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace pagestest {

// Three Letter pages reading "Alpha", "Beta" and "Gamma". The first shows a
// red square at (100, 400, 80, 80) under a blue square annotation of the
// same place; the second holds an empty text field "Name" at
// (100, 300, 200, 24), required unless told otherwise.
QByteArray threePages(bool requiredField = true);
// A stand-in mail program (an executable script in a new folder) that
// writes its arguments, one a line, to the file answered in *record.
QString fakeMailProgram(QString *record);
// The lines of a file.
QStringList linesOf(const QString &path);

// Pixels of `image` that are clearly red, and clearly blue.
int redPixels(const QImage &image);
int bluePixels(const QImage &image);

} // namespace pagestest
