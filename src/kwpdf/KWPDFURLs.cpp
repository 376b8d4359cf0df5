/*
 * Works out one file's path relative to another file's folder.
 */
#include "kwpdf/KWPDFURLs.h"

#include <QDir>
#include <QFileInfo>

namespace kwpdfurl {
QString pathStringRelativeToFileURL(const QString &file, const QString &base)
{
    if (!QDir::isAbsolutePath(file) || !QDir::isAbsolutePath(base))
        return file;
    // absolutePath drops the file name of `base`: /a/b/x.pdf against /a/c/y.pdf gives ../b/x.pdf.
    return QDir(QFileInfo(base).absolutePath()).relativeFilePath(file);
}
} // namespace kwpdfurl
