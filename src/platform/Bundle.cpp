/*
 * Finds resource files and answers a few fixed information keys for the one bundle of the process.
 * Lookups build on resourcePath(), which is either the folder beside the executable or the
 * checked-in one, unless setResourcePath() names another.
 */
#include "platform/Bundle.h"

#include "LedrinBuildPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {
QString locateResources()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
    if (QFileInfo(beside).isDir())
        return beside;
    // A program started from outside the build tree (a tool, a debugger) still
    // finds the checked-in resources.
    return QStringLiteral(LEDRIN_SOURCE_RESOURCES);
}
} // namespace

Bundle::Bundle() = default;

Bundle &Bundle::mainBundle()
{
    static Bundle bundle;
    return bundle;
}

QString Bundle::bundlePath() const
{
    // Derived from the resource folder, so it follows setResourcePath() too.
    return QFileInfo(resourcePath()).absolutePath();
}

QString Bundle::resourcePath() const
{
    // Located on first use, since applicationDirPath() needs the application object to exist.
    // Setting an empty path makes the next call locate the folder again.
    if (m_resourcePath.isEmpty())
        const_cast<Bundle *>(this)->m_resourcePath = locateResources();
    return m_resourcePath;
}

void Bundle::setResourcePath(const QString &path)
{
    m_resourcePath = path;
}

QString Bundle::pathForResource(const QString &name, const QString &type,
                                const QString &subdirectory) const
{
    // Two dots anywhere in the name, even in "a..b", give an empty result.
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return {};
    QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    QString dir = resourcePath();
    if (!subdirectory.isEmpty())
        dir += QLatin1Char('/') + subdirectory;
    const QString path = QDir(dir).filePath(file);
    return QFileInfo::exists(path) ? path : QString();
}

QVariant Bundle::objectForInfoDictionaryKey(const QString &key) const
{
    if (key == QLatin1String("CFBundleVersion") || key == QLatin1String("CFBundleShortVersionString"))
        return QStringLiteral(LEDRIN_VERSION);
    if (key == QLatin1String("CFBundleIdentifier"))
        return bundleIdentifier();
    if (key == QLatin1String("CFBundleName"))
        return QStringLiteral("ledrinpro");
    return {};
}

QString Bundle::bundleIdentifier() const
{
    return QStringLiteral("ledrinpro");
}

} // namespace platform
