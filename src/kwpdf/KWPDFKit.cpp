/*
 * Keeps the resource folder and the default font as process-wide settings behind one mutex, and
 * turns a resource's name and type into the path of an existing file.
 */
#include "kwpdf/KWPDFKit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {
QMutex settingsMutex;
QString resourcePath;
QString defaultFont = QStringLiteral("Helvetica");
} // namespace

void KWPDFSetResourcePath(const QString &path)
{
    QMutexLocker lock(&settingsMutex);
    resourcePath = path;
}

QString KWPDFURLForBundleResource(const QString &name, const QString &type)
{
    // Names come from our own code, but never let one climb out of the folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return {};
    QString dir;
    {
        // Copied out under the lock, so the file system is not touched while holding it.
        QMutexLocker lock(&settingsMutex);
        dir = resourcePath;
    }
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
    // "blankpage" with type "pdf" becomes "blankpage.pdf"; with an empty type the name is used as
    // it is.
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    const QString path = QDir(dir).filePath(file);
    return QFileInfo::exists(path) ? path : QString();
}

void KWPDFSetDefaultFont(const QString &family)
{
    QMutexLocker lock(&settingsMutex);
    defaultFont = family;
}

QString KWPDFDefaultFont()
{
    QMutexLocker lock(&settingsMutex);
    return defaultFont;
}
