#pragma once

#include "platform/Error.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantList>

// What the library store and the stamp store have in common: a folder of
// item files in the application's data, thumbnails of them per screen
// scale in the cache, and a list file replaced whole at every save. A store
// is unstarted until its folder has been found. Main thread.
class RZLibraryStore : public QObject {
    Q_OBJECT
public:
    ~RZLibraryStore() override;

    bool isStarted() const { return m_started; }
    // The last failure to read or write the list; null when none.
    platform::Error lastError() const { return m_lastError; }
    // The screen scale thumbnails are made for (the main screen's by default).
    qreal screenScale() const { return m_scale; }
    void setScreenScale(qreal scale) { m_scale = scale; }
    // The thumbnail file of an item for the current screen scale.
    QString thumbnailURLFromFileURL(const QString &itemPath) const;
    // Writes the item's thumbnail file.
    virtual void generateThumbnailFromItemURL(const QString &itemPath) const = 0;

protected:
    // Empty folders are found when the store starts.
    RZLibraryStore(const QString &folder, const QString &cacheFolder, QObject *parent);

    // Finds (makes) the store's folders, "<data>/<folderName>" and
    // "<cache>/<cacheName>" unless given; false when there is no folder.
    bool findFolders(const QString &folderName, const QString &cacheName);
    void setStarted() { m_started = true; }
    QString folder() const { return m_folder; }
    // The list in the file, empty when there is none; a file that is no
    // list is set aside and the user told.
    QVariantList loadList(const QString &path, const QString &what);
    // Writes the list safely and posts `notification`; false, with a
    // reason, when it was not written.
    bool saveList(const QString &path, const QVariantList &list, const QString &notification,
                  platform::Error *error);
    // The item's thumbnail, made first when missing; null when none can be made.
    QImage thumbnailFor(const QString &itemPath);
    // Deletes an item's thumbnails of every scale, and with them its file.
    void removeThumbnails(const QString &itemPath) const;
    void removeItemFiles(const QString &itemPath) const;

private:
    QString m_folder;
    QString m_cacheFolder;
    bool m_started = false;
    qreal m_scale = 1;
    platform::Error m_lastError;
};
