/*
 * Keeps per-document view settings in a defaults suite and finds them again by path or by file
 * identity. A load looks in "Paths" first and turns to "IDs" only when the path has no entry;
 * either route may rewrite the index before the record is returned. A save writes the dictionary
 * under the path and then points the identity at that path, so the two maps refer to each other.
 * Conversion between a record and its dictionary is kept apart from the lookup, and the two static
 * save helpers carry out the changes to the maps.
 */
#include "view/RZPDFPerDocumentSettings.h"

#include "foundation/KWLogging.h"
#include "platform/UserDefaults.h"

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

// These strings are the stored format: changing one leaves the values already saved under the old
// string unread, and they load as defaults.
const QString RZPDFDocSpecificSettings::PathsKey = QStringLiteral("Paths");
const QString RZPDFDocSpecificSettings::IDsKey = QStringLiteral("IDs");
const QString RZPDFDocSpecificSettings::ViewStateKey = QStringLiteral("viewState");
const QString RZPDFDocSpecificSettings::ZoomKey = QStringLiteral("zoom");
const QString RZPDFDocSpecificSettings::ViewScaleKey = QStringLiteral("viewScale");
const QString RZPDFDocSpecificSettings::StartPageKey = QStringLiteral("startPage");
// The dot is part of a flat key, not a path into a nested dictionary; width and height are two
// separate entries.
const QString RZPDFDocSpecificSettings::ContentWidthKey = QStringLiteral("contentSize.w");
const QString RZPDFDocSpecificSettings::ContentHeightKey = QStringLiteral("contentSize.h");
const QString RZPDFDocSpecificSettings::WindowXKey = QStringLiteral("windowPosition.x");
const QString RZPDFDocSpecificSettings::WindowYKey = QStringLiteral("windowPosition.y");
const QString RZPDFDocSpecificSettings::LastAccessKey = QStringLiteral("lastAccess");
const QString RZPDFDocSpecificSettings::UniqueKeyKey = QStringLiteral("ukey");
const QString RZPDFDocSpecificSettings::HighlightLinksKey = QStringLiteral("highlightLinks");
const QString RZPDFDocSpecificSettings::HighlightFormFieldsKey = QStringLiteral("highlightFormFields");

namespace {

// Keeps "never stored" apart from a stored false, which a plain toBool() would merge into one.
std::optional<bool> optionalBool(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toBool();
}

// The identity of the file now at `path`, without logging; empty when
// there is none.
QString identityOfPath(const QString &path)
{
    // stat follows symbolic links, so a link and its target share one identity. Device 2049 with
    // inode 131 gives "2049:131"; the device is included because inode numbers repeat across file
    // systems.
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
}

} // namespace

// --- The store -------------------------------------------------------------------------------

std::unique_ptr<platform::UserDefaults> RZPDFDocSpecificSettings::defaults()
{
    return std::make_unique<platform::UserDefaults>(platform::UserDefaults::docSpecificSuiteName());
}

QString RZPDFDocSpecificSettings::pathKeyForURL(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

QString RZPDFDocSpecificSettings::uniqueKeyForURL(const QUrl &url)
{
    const QString path = pathKeyForURL(url);
    if (path.isEmpty())
        return {};
    const QString key = identityOfPath(path);
    if (key.isEmpty())
        KWLog(QStringLiteral("Couldn't stat file at %1").arg(path));
    return key;
}

// Reads the whole "Paths" dictionary, changes one entry and writes it all back. An empty map is
// still stored as an entry; only nullopt removes one.
void RZPDFDocSpecificSettings::saveToDefaultsToPathKeyPlist(platform::UserDefaults &defaults, const QString &path,
                                                            const std::optional<QVariantMap> &plist)
{
    QVariantMap paths = defaults.dictionaryForKey(PathsKey);
    if (plist)
        paths.insert(path, *plist);
    else
        paths.remove(path);
    defaults.setObject(PathsKey, paths);
}

// Works on "IDs" as its counterpart does on "Paths". The two are separate writes, so callers that
// change both must make both calls.
void RZPDFDocSpecificSettings::saveToDefaultsToUniqueKeyWithPathKey(platform::UserDefaults &defaults,
                                                                    const QString &uniqueKey,
                                                                    const std::optional<QString> &path)
{
    QVariantMap ids = defaults.dictionaryForKey(IDsKey);
    if (path)
        ids.insert(uniqueKey, *path);
    else
        ids.remove(uniqueKey);
    defaults.setObject(IDsKey, ids);
}

std::optional<RZPDFDocSpecificSettings> RZPDFDocSpecificSettings::settingsForFileURL(const QUrl &url)
{
    if (url.isEmpty())
        return std::nullopt;
    // Both maps are copies taken before any repair. The save helpers read the store afresh, so
    // these copies keep showing the state at entry.
    const std::unique_ptr<platform::UserDefaults> store = defaults();
    const QVariantMap paths = store->dictionaryForKey(PathsKey);
    const QVariantMap ids = store->dictionaryForKey(IDsKey);
    const QString path = pathKeyForURL(url);
    const QString key = uniqueKeyForURL(url);

    // Found by path: the file may have been replaced (a save writes a new
    // file), so the index moves to its present identity.
    if (!path.isEmpty() && paths.contains(path)) {
        // An entry found by path is returned even when the file cannot be examined; the empty key
        // then only skips the index repair.
        const QVariantMap entry = paths.value(path).toMap();
        const QString storedKey = entry.value(UniqueKeyKey).toString();
        // With "ukey" 2049:131 stored and the file now 2049:140, the index drops 2049:131 and maps
        // 2049:140 to this path. The entry keeps its old "ukey" until the next save, so a load
        // before then repeats the same repair.
        if (!key.isEmpty() && storedKey != key) {
            if (!storedKey.isEmpty())
                saveToDefaultsToUniqueKeyWithPathKey(*store, storedKey, std::nullopt);
            saveToDefaultsToUniqueKeyWithPathKey(*store, key, path);
        }
        return settingsFromPlist(entry);
    }
    // Without an identity there is nothing to look up in "IDs", and an empty path could not serve
    // as the key to move a record to.
    if (path.isEmpty() || key.isEmpty())
        return std::nullopt;

    // Found by identity: the same file had another path before it moved.
    const QString previousPath = ids.value(key).toString();
    if (!previousPath.isEmpty() && paths.contains(previousPath)) {
        // After a move this lookup is expected to fail, hence the helper that does not log.
        const QString atPrevious = identityOfPath(previousPath);
        // A file still at the old path keeps its settings: either it is this
        // file under a second name, or the identity was freed and given to a
        // new file, and the index is stale.
        if (atPrevious.isEmpty()) {
            // The record moves from the old path to the new one and the identity follows. Without
            // the removal, a different file later created at the old path would pick up these
            // settings.
            const QVariantMap entry = paths.value(previousPath).toMap();
            saveToDefaultsToPathKeyPlist(*store, previousPath, std::nullopt);
            saveToDefaultsToPathKeyPlist(*store, path, entry);
            saveToDefaultsToUniqueKeyWithPathKey(*store, key, path);
            return settingsFromPlist(entry);
        }
        // Both names lead to one file, so the record is shared and stays under the first path; the
        // index already points there.
        if (atPrevious == key)
            return settingsFromPlist(paths.value(previousPath).toMap());
    }
    // Reached when the index names a path that has no record or that now holds a different file.
    // Dropping the entry keeps a reused identity from leading there again.
    if (ids.contains(key))
        saveToDefaultsToUniqueKeyWithPathKey(*store, key, std::nullopt);
    return std::nullopt;
}

// --- Records ---------------------------------------------------------------------------------

RZPDFDocSpecificSettings RZPDFDocSpecificSettings::settingsFromPlist(const QVariantMap &plist)
{
    // Missing keys give zero, an empty size or an invalid date, while the two highlight settings
    // stay unset. "ukey" is not carried into the record; a save supplies it anew.
    RZPDFDocSpecificSettings s;
    s.m_viewState = plist.value(ViewStateKey).toInt();
    s.m_viewingScale = plist.value(ViewScaleKey).toInt();
    s.m_zoom = plist.value(ZoomKey).toFloat();
    s.m_startPage = plist.value(StartPageKey).toULongLong();
    s.m_contentSize = QSizeF(plist.value(ContentWidthKey).toDouble(), plist.value(ContentHeightKey).toDouble());
    s.m_windowPosition = QPointF(plist.value(WindowXKey).toDouble(), plist.value(WindowYKey).toDouble());
    s.m_lastAccess = plist.value(LastAccessKey).toDateTime();
    s.m_highlightLinks = optionalBool(plist.value(HighlightLinksKey));
    s.m_highlightFormFields = optionalBool(plist.value(HighlightFormFieldsKey));
    return s;
}

RZPDFDocSpecificSettings RZPDFDocSpecificSettings::settingsFromOldFormatPlist(const QVariantMap &plist)
{
    // Window position, last access and both highlight settings are not read here and keep their
    // defaults. The scale is read from "viewingScale", not from the "viewScale" key of the present
    // format.
    RZPDFDocSpecificSettings s;
    s.m_startPage = quint64(plist.value(StartPageKey).toLongLong());
    s.m_viewState = plist.value(ViewStateKey).toInt();
    // The width decides for both: without it the size stays 0 by 0, even if a height is stored.
    if (plist.contains(QStringLiteral("contentWidth")))
        s.m_contentSize = QSizeF(plist.value(QStringLiteral("contentWidth")).toDouble(),
                                 plist.value(QStringLiteral("contentHeight")).toDouble());
    s.m_zoom = plist.value(ZoomKey).toFloat();
    s.m_viewingScale = plist.value(QStringLiteral("viewingScale")).toInt();
    return s;
}

bool RZPDFDocSpecificSettings::saveForFileURL(const QUrl &url) const
{
    const QString path = pathKeyForURL(url);
    const QString key = uniqueKeyForURL(url);
    // The file must already exist on disk, since its identity comes from stat; a document not yet
    // written gets no record.
    if (path.isEmpty() || key.isEmpty())
        return false;
    const std::unique_ptr<platform::UserDefaults> store = defaults();
    // The dictionary goes in before the index entry that refers to it, and it carries the same
    // key, which a later load compares with the file's identity.
    saveToDefaultsToPathKeyPlist(*store, path, plistRepresentationAndUniqueKey(key));
    saveToDefaultsToUniqueKeyWithPathKey(*store, key, path);
    return true;
}

QVariantMap RZPDFDocSpecificSettings::plistRepresentationAndUniqueKey(const QString &uniqueKey) const
{
    // Negative values are raised to 0 before the unsigned conversion; otherwise -1 would be stored
    // as 18446744073709551615.
    QVariantMap plist{
        {ViewStateKey, quint64(std::max(0, m_viewState))},
        {ZoomKey, m_zoom},
        {ViewScaleKey, quint64(std::max(0, m_viewingScale))},
        {StartPageKey, m_startPage},
        {ContentWidthKey, m_contentSize.width()},
        {ContentHeightKey, m_contentSize.height()},
        {WindowXKey, m_windowPosition.x()},
        {WindowYKey, m_windowPosition.y()},
        {LastAccessKey, m_lastAccess},
        {UniqueKeyKey, uniqueKey},
    };
    // An unset choice is left out rather than stored as false, so it loads as unset again.
    if (m_highlightLinks)
        plist.insert(HighlightLinksKey, *m_highlightLinks);
    if (m_highlightFormFields)
        plist.insert(HighlightFormFieldsKey, *m_highlightFormFields);
    return plist;
}
