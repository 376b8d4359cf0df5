#pragma once

#include <QString>

// Folder of the bundle resources the engine looks in; by default the
// "resources" folder beside the executable.
void KWPDFSetResourcePath(const QString &path);
// Path of a bundle resource (for example "blankpage", "pdf"), empty when missing.
QString KWPDFURLForBundleResource(const QString &name, const QString &type);
// The engine's default font for new text.
void KWPDFSetDefaultFont(const QString &family);
QString KWPDFDefaultFont();
