#pragma once

#include "library/RZLibraryStore.h"
#include "model/RZPDFPage.h"

#include <QImage>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class RZPDFDocument;

// Posted (object: the store, no user information) after every load and save.
extern const QString RZLibraryDidUpdateNotification;

// The user's saved library items: groups of page objects kept as one small
// one-page PDF each in the library folder, listed newest first in
// "libraryManifest.plist" ("filename", "creationDate", "type" per item), with
// a PNG thumbnail per item and screen scale in the cache. The list file is
// only ever replaced whole; entries naming anything but a plain PDF file of
// the folder are dropped when read, and an unreadable list is set aside for
// a fresh one, the user told. Main thread.
class RZLibraryManager : public RZLibraryStore {
    Q_OBJECT
public:
    // The one store, made on first use and started on the next turn of the
    // event loop.
    static RZLibraryManager *sharedManager();

    // An unstarted store over these folders (tests give their own); empty
    // folders are found when it starts.
    explicit RZLibraryManager(const QString &libraryFolder = {}, const QString &cacheFolder = {},
                              QObject *parent = nullptr);
    ~RZLibraryManager() override;

    // Finds (makes) the folders and loads the list; what the start timer does.
    void localLibraryStart();

    int count() const { return isStarted() ? int(m_libraryArray.size()) : 0; }
    // A new item from the objects (popups left out, annotations without
    // theirs), first in the list, the store started first when it was not;
    // nothing for none or when no file could be written. True when the item
    // was recorded and the list saved. `extra` keys go into the item's entry
    // beside the store's own.
    bool addImprints(const RZPDFImprintList &imprints, const QVariantMap &extra = {});
    // An item's objects, read from its file: `holder` owns them and must
    // live as long as they are used. Nothing out of range or without a
    // readable file.
    struct Item {
        std::shared_ptr<RZPDFDocument> holder;
        RZPDFImprintList imprints;
    };
    std::optional<Item> imprintsAtIndex(int index) const;
    // The item's file; empty out of range.
    QString itemURLAtIndex(int index) const;
    // Moves an entry when both indexes are in range (`to` counted after the
    // removal); saves in any case.
    void moveImprintsFromIndex(int from, int to);
    // Deletes the item's file, its thumbnails and its entry, and saves;
    // nothing out of range.
    void removeImprintsAtIndex(int index);

    // The item's thumbnail, made first when missing; null when none can be made.
    QImage thumbnailAtIndex(int index) { return thumbnailFor(itemURLAtIndex(index)); }
    // Writes the item file (and its thumbnail); its path, or empty.
    QString generateLibraryFileFromImprints(const RZPDFImprintList &imprints);
    void generateThumbnailFromItemURL(const QString &itemPath) const override;

    void loadLibrary();
    // False (and the old list file kept) when it could not be written.
    bool saveLibrary(platform::Error *error = nullptr);

    QString libraryURL() const { return folder(); }
    QString libraryManifestURL() const { return m_libraryManifestURL; }
    QVariantList libraryArray() const { return m_libraryArray; }

private:
    QString m_libraryManifestURL;
    QVariantList m_libraryArray;
};
