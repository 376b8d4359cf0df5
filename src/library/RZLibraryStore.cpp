/*
 * Ties a folder of item files to a list file and to a cache of thumbnails made on demand.
 * findFolders settles both folders, and thumbnail paths are built from the cache folder it leaves.
 * A failed read or write of the list leaves its error in m_lastError, which a later success does
 * not clear. Subclasses draw the thumbnails.
 */
#include "library/RZLibraryStore.h"

#include "library/RZLibraryFiles.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

RZLibraryStore::RZLibraryStore(const QString &folder, const QString &cacheFolder, QObject *parent)
    : QObject(parent), m_folder(folder), m_cacheFolder(cacheFolder), m_scale(RZLibraryFiles::mainScreenScale())
{
}

RZLibraryStore::~RZLibraryStore() = default;

bool RZLibraryStore::findFolders(const QString &folderName, const QString &cacheName)
{
    if (m_folder.isEmpty())
        m_folder = RZLibraryFiles::applicationDataFolder(folderName);
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    // An empty cache folder does not make this fail: thumbnail paths then come back empty and
    // thumbnails null.
    if (m_cacheFolder.isEmpty())
        m_cacheFolder = RZLibraryFiles::cacheFolder(cacheName);
    return true;
}

QVariantList RZLibraryStore::loadList(const QString &path, const QString &what)
{
    QVariantList list;
    platform::Error damaged;
    RZLibraryFiles::loadList(path, what, list, &damaged);
    if (!damaged.isNull()) {
        m_lastError = damaged;
        RZLibraryFiles::tellUserLater(this, damaged);
    }
    return list;
}

bool RZLibraryStore::saveList(const QString &path, const QVariantList &list, const QString &notification,
                              platform::Error *error)
{
    platform::Error failure;
    const bool ok = RZLibraryFiles::writeList(path, list, &failure);
    if (!ok) {
        m_lastError = failure;
        platform::Error::assign(error, failure);
    }
    // Posted after a failed write too, so an observer must not take it as proof that the list is
    // on disk.
    platform::NotificationCenter::defaultCenter().post(notification, this);
    return ok;
}

QString RZLibraryStore::thumbnailURLFromFileURL(const QString &itemPath) const
{
    if (m_cacheFolder.isEmpty())
        return {};
    QDir().mkpath(m_cacheFolder);
    return RZLibraryFiles::thumbnailPath(m_cacheFolder, itemPath, m_scale);
}

QImage RZLibraryStore::thumbnailFor(const QString &itemPath)
{
    const QString thumbnail = itemPath.isEmpty() ? QString() : thumbnailURLFromFileURL(itemPath);
    if (thumbnail.isEmpty())
        return {};
    // Only existence is tested, so an item whose file changes keeps its old picture until
    // removeThumbnails runs. When generating writes nothing, the load below gives a null image.
    if (!QFileInfo::exists(thumbnail))
        generateThumbnailFromItemURL(itemPath);
    return QImage(thumbnail);
}

void RZLibraryStore::removeThumbnails(const QString &itemPath) const
{
    if (!m_cacheFolder.isEmpty())
        for (const QString &thumbnail : RZLibraryFiles::thumbnailPaths(m_cacheFolder, itemPath))
            QFile::remove(thumbnail);
}

void RZLibraryStore::removeItemFiles(const QString &itemPath) const
{
    QFile::remove(itemPath);
    removeThumbnails(itemPath);
}
