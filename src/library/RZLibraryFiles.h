#pragma once

#include <QDateTime>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QVariantList>

#include <functional>

class QObject;

namespace platform {
class Error;
}

// What the library store and the stamp store share: their folders, their
// lists on disk and their thumbnails. Main thread.
namespace RZLibraryFiles {

// The folder `name` in the application's data folder, made with its parents
// when missing; empty when it cannot be had.
QString applicationDataFolder(const QString &name);
// The folder `name` in the application's cache folder, made when missing;
// empty when it cannot be had.
QString cacheFolder(const QString &name);

// Whether a name read from a list may name a file of the store's folder: a
// plain name (no "/" or "\", no "..", not hidden) ending in `suffix`.
bool isPlainFileName(const QString &name, const QString &suffix);

// The list in the property-list file at `path`; an empty list when there is
// no file. False when the file exists but is no list (or cannot be read).
bool readList(const QString &path, QVariantList &list);
// Writes the list through a temporary file renamed over the old one, so a
// failed or interrupted write leaves the old file whole. False, with a
// reason, when nothing was written.
bool writeList(const QString &path, const QVariantList &list, platform::Error *error);
// readList, but a file that is no list is moved aside ("name.damaged",
// numbered when taken) so a fresh list can replace it: the list is then
// empty and *error says what happened, for the user. `what` names the list
// in that message.
void loadList(const QString &path, const QString &what, QVariantList &list, platform::Error *error);
// Tells the user on a later turn of the event loop (not in the middle of
// whatever asked for the list), while `context` lives.
void tellUserLater(QObject *context, const platform::Error &error);
// Called in the middle of writing a list file, between its two halves (for
// tests that end the program there); null for none.
void setInterruptionForTesting(std::function<void()> interruption);

// "<cache>/<item name without extension>_thumb[@2x].png".
QString thumbnailPath(const QString &cache, const QString &itemPath, qreal scale);
// Both scales' thumbnails of an item (the ones removing it deletes).
QStringList thumbnailPaths(const QString &cache, const QString &itemPath);
// A thumbnail is at most this many times as wide as high.
constexpr int MaxThumbnailAspect = 10;
// Pixel size of a thumbnail of a picture of `size`: 24 high (48 at scale 2),
// as wide as the picture's proportions ask but never narrower than high nor
// wider than MaxThumbnailAspect times its height.
QSize thumbnailSize(const QSizeF &size, qreal scale);
// The picture scaled into its thumbnail size keeping its proportions,
// centred on a clear ground.
QImage thumbnailImage(const QImage &picture, qreal scale);
// Writes thumbnailImage as PNG safely.
bool writeThumbnail(const QImage &picture, const QString &path, qreal scale);
// Now in whole seconds (UTC), as the lists keep dates.
QDateTime now();
// The current screen's backing scale (1 without a screen).
qreal mainScreenScale();

} // namespace RZLibraryFiles
