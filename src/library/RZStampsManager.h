#pragma once

#include "library/RZLibraryStore.h"
#include "platform/NotificationToken.h"

#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class KWPDFAnnotationStamp;
class RZPDFDocument;

// Posted (object: the store, no user information) after every load and save.
extern const QString RZStampsDidUpdateNotification;

// The stamps the library offers: families 1 to 3 are the engine's built-in
// sets, family 4 the user's own, listed newest first in
// "Stamps/userDefinedStamps.plist" ("type", "label", "color",
// "creationDate"). Each stamp is a one-page PDF holding only the stamp (the
// page cut to it), made again at every load so it carries the current
// author, with a PNG thumbnail per screen scale in the cache. User stamps
// get file names of their own (two stamps of one type and label never share
// a file); entries that are no stamp are dropped when the list is read. Main
// thread.
class RZStampsManager : public RZLibraryStore {
    Q_OBJECT
public:
    static constexpr int UserFamily = 4;

    // The one store, made on first use and started on the next turn of the
    // event loop.
    static RZStampsManager *sharedManager();
    // An unstarted store over these folders (tests give their own); empty
    // folders are found when it starts. It loads again on every change of
    // the preferences.
    explicit RZStampsManager(const QString &stampsFolder = {}, const QString &cacheFolder = {},
                             QObject *parent = nullptr);
    ~RZStampsManager() override;

    void localStampsStart();

    int countForStampFamily(int family) const;
    // The stamp's file; empty out of range.
    QString itemURLAtIndex(int index, int family) const;
    // The stamp's file opened as a document, for placing its stamp; null
    // when there is none.
    std::shared_ptr<RZPDFDocument> stampItemAtIndex(int index, int family) const;
    QImage thumbnailAtIndex(int index, int family) { return thumbnailFor(itemURLAtIndex(index, family)); }

    // Adds the stamp's type, label and colour as the newest user stamp.
    void addStamp(const KWPDFAnnotationStamp &stamp);
    // Deletes a user stamp's file, thumbnails and entry; saves.
    void removeStampAtIndex(int index);
    // Moves a user stamp when both indexes are in range; saves in any case.
    void moveStampFromIndex(int from, int to);

    // Makes every stamp file again; announces.
    void loadStamps();
    // Writes the user list safely; announces. False when it was not written.
    bool saveStamps(platform::Error *error = nullptr);

    // The file of a stamp described by `item` ({"type"} for a built-in
    // one), written with its thumbnail; its path, or empty for an entry
    // that names no stamp type.
    QString generateStampFileForItem(const QVariantMap &item, const QString &fileName);
    void generateThumbnailFromItemURL(const QString &stampPath) const override;
    // The stamp as a picture at `pixelsPerPoint`, as its file shows it.
    static QImage pictureOfStamp(const KWPDFAnnotationStamp &stamp, double pixelsPerPoint);
    // A one-page PDF holding only the stamp, the page cut to it.
    static QByteArray stampFileData(const std::shared_ptr<KWPDFAnnotationStamp> &stamp);
    // A new stamp from a list entry, signed by the current author; null for
    // an entry that names no stamp type.
    static std::shared_ptr<KWPDFAnnotationStamp> stampFromItem(const QVariantMap &item);
    // The file name of a stamp: "type.pdf", or "type-label.pdf" with "/" as
    // "--", a long label cut short; `unique` is added before ".pdf" (user
    // stamps add their creation time).
    static QString fileNameForItem(const QVariantMap &item, const QString &unique = {});

    QString stampsURL() const { return folder(); }
    QString userDefinedStampsURL() const { return m_userDefinedStampsURL; }
    QVariantList userDefinedStampsArray() const { return m_userDefinedStampsArray; }

private:
    void generateStampsForFamily(int family);
    void generateUserDefinedStamps();
    QString userFileName(const QVariantMap &item, const QStringList &taken) const;

    QString m_userDefinedStampsURL;
    QMap<int, QStringList> m_stampFilenameArraysByFamily;
    QVariantList m_userDefinedStampsArray;
    platform::NotificationToken m_preferencesToken;
};
