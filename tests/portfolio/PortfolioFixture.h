#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class RZCollectionWindowController;

namespace portfoliotest {

// A portfolio written object by object, as another program lays one out:
//   root folder (id 0) "Root": top.txt, folders Reports (id 1) and Images (id 2)
//   Reports: a.txt and the folder Archive (id 3), which holds deep.txt
//   Images: files stored as "../x", an absolute path and "" (no name at all)
// Each file's bytes are its stored name followed by "!". Tests that write
// files give an absolute path inside their own folder, so that a fault
// never writes over a file of the machine.
QByteArray handMadePortfolio(const QString &absoluteName = QStringLiteral("/etc/passwd"));

// A portfolio whose filespecs are named with their whole name-tree key,
// folder prefix included: "<0>top.txt" at the root and "<3>deep.txt" in
// the folder Archive (id 3). Each file's bytes are its key.
QByteArray keyNamedPortfolio();

// The file's objects as MuPDF's tool prints them, one a line ("mutool show
// IN grep"); empty when the tool fails on the file.
QString objectsWithMutool(const QByteArray &pdf);
// One object or path (say "Root/Names/EmbeddedFiles") as MuPDF's tool
// prints it.
QString pathWithMutool(const QByteArray &pdf, const QString &path);

// The titles of the window's folder pop-up, the current folder first.
QStringList popupTitles(const RZCollectionWindowController &window);

} // namespace portfoliotest
