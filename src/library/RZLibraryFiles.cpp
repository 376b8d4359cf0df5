/*
 * Gives the library's stores their folders, reads and writes their property lists, and turns
 * pictures into thumbnail files. A list goes out through writeList and comes back through
 * readList; loadList wraps readList and moves a bad file out of the way, so that the next write
 * can use the same path. A thumbnail passes from thumbnailSize through thumbnailImage to
 * writeThumbnail, while thumbnailPath gives the file name that belongs to the scale. The test hook
 * is the one piece of state kept between calls.
 */
#include "library/RZLibraryFiles.h"

#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "foundation/RZPropertyList.h"
#include "platform/Alert.h"
#include "platform/Error.h"
#include "platform/FileWriting.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTimeZone>
#include <QTimer>

#include <cmath>

namespace RZLibraryFiles {

namespace {

// Larger list files are not read (a library of that size is no list of ours).
constexpr qint64 MaxListBytes = 64LL * 1024 * 1024;

// Returns a reference, so that setInterruptionForTesting and writeList work on the same hook.
std::function<void()> &interruption()
{
    static std::function<void()> hook;
    return hook;
}

// mkpath also succeeds when the folder is already there, so an empty result means there was no
// base or the folder could not be made. An empty base is turned away first, because QDir takes it
// for the working directory and the folder would be made there.
QString madeFolder(const QString &base, const QString &name)
{
    if (base.isEmpty())
        return {};
    const QString folder = QDir(base).filePath(name);
    return QDir().mkpath(folder) ? folder : QString();
}

} // namespace

QString applicationDataFolder(const QString &name)
{
    return madeFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), name);
}

QString cacheFolder(const QString &name)
{
    return madeFolder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation), name);
}

// Two dots in a row are refused wherever they stand, so "a..pdf" fails while "a.PDF" passes for
// the suffix ".pdf". A null character is refused because C file calls would end the name there.
bool isPlainFileName(const QString &name, const QString &suffix)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1String("..")) && !name.startsWith(QLatin1Char('.'))
        && !name.contains(QChar(0)) && name.endsWith(suffix, Qt::CaseInsensitive) && name.size() > suffix.size();
}

bool readList(const QString &path, QVariantList &list)
{
    list.clear();
    QFile file(path);
    // A missing file is success with an empty list; otherwise loadList would report damage on a
    // first start.
    if (!file.exists())
        return true;
    // The size is tested before opening, so an oversized file is never taken into memory.
    if (file.size() > MaxListBytes || !file.open(QIODevice::ReadOnly))
        return false;
    const QVariant value = RZPropertyList::read(file.readAll());
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    list = value.toList();
    return true;
}

bool writeList(const QString &path, const QVariantList &list, platform::Error *error)
{
    const QByteArray data = RZPropertyList::write(list);
    QSaveFile file(path);
    // Empty data never gets as far as the file, so it cannot replace a good list.
    bool ok = !data.isEmpty() && file.open(QIODevice::WriteOnly);
    if (ok) {
        // Written in two parts so that the hook runs with the temporary file half full: of 101
        // bytes, 50 go before it and 51 after.
        const qsizetype half = data.size() / 2;
        ok = file.write(data.constData(), half) == half;
        if (interruption())
            interruption()();
        ok = ok && file.write(data.constData() + half, data.size() - half) == data.size() - half;
        // Only commit puts the new file in the old one's place. After an earlier failure it is not
        // reached, and QSaveFile drops the temporary file when it is destroyed.
        ok = ok && file.commit();
    }
    if (!ok)
        platform::Error::assign(error, platform::Error(platform::Error::CocoaDomain, platform::Error::FileWriteUnknown,
                                                       RZLocalizedString(QStringLiteral("The list of saved items could not be written.")),
                                                       file.errorString()));
    return ok;
}

namespace {

// Tries "x.damaged", then "x.damaged 1" up to "x.damaged 999". The loop can also end because all
// are taken, so the name is tested once more before the rename. When the result is empty, the file
// is still at its old path.
QString setAside(const QString &path)
{
    QString aside = path + QStringLiteral(".damaged");
    for (int n = 1; QFileInfo::exists(aside) && n < 1000; ++n)
        aside = path + QStringLiteral(".damaged %1").arg(n);
    if (QFileInfo::exists(aside) || !QFile::rename(path, aside))
        return {};
    return aside;
}

} // namespace

void loadList(const QString &path, const QString &what, QVariantList &list, platform::Error *error)
{
    if (readList(path, list))
        return;
    list.clear();
    // A file that is too large or cannot be opened comes here too, not just one with bad contents.
    // If it cannot be moved it stays in place, and the message then names no kept copy.
    const QString aside = setAside(path);
    platform::Error::assign(
        error, platform::Error(platform::Error::CocoaDomain, platform::Error::FileReadCorruptFile,
                               RZLocalizedString(QStringLiteral("The list of your %1 could not be read.")).arg(what),
                               aside.isEmpty()
                                   ? RZLocalizedString(QStringLiteral("A new empty list replaces it."))
                                   : RZLocalizedString(QStringLiteral("It was kept as “%1”; a new empty list replaces it."))
                                         .arg(QFileInfo(aside).fileName())));
}

void tellUserLater(QObject *context, const platform::Error &error)
{
    // The error is captured by value, because the caller's object may be gone when the timer
    // fires.
    QTimer::singleShot(0, context, [error] { platform::Alert::fromError(error).runModal(); });
}

void setInterruptionForTesting(std::function<void()> hook) { interruption() = std::move(hook); }

QString thumbnailPath(const QString &cache, const QString &itemPath, qreal scale)
{
    return QDir(cache).filePath(QFileInfo(itemPath).completeBaseName() + QStringLiteral("_thumb")
                                + (scale == 2 ? QStringLiteral("@2x") : QString()) + QStringLiteral(".png"));
}

QStringList thumbnailPaths(const QString &cache, const QString &itemPath)
{
    return {thumbnailPath(cache, itemPath, 1), thumbnailPath(cache, itemPath, 2)};
}

QSize thumbnailSize(const QSizeF &size, qreal scale)
{
    const int h = scale == 2 ? 48 : 24;
    if (size.height() <= 0 || size.width() <= 0)
        return {};
    // The half turns the cut to int into rounding. At scale 2 a 300 by 100 picture gives 144 by
    // 48, and a 100 by 300 one is raised from 16 to 48 wide. At scale 1, 3000 by 10 asks for 7200
    // and is held to 240; the limit is applied while the width is still a double, so it cannot
    // overflow the int.
    const double w = std::max(double(h), h * size.width() / size.height()) + 0.5;
    // A sliver (a line, a row of text) gets a thumbnail a cell shows whole
    // without shrinking it to nothing; its picture keeps its proportions.
    return QSize(int(std::min(w, double(MaxThumbnailAspect * h))), h);
}

QImage thumbnailImage(const QImage &picture, qreal scale)
{
    const QSize size = thumbnailSize(picture.size(), scale);
    if (picture.isNull() || size.isEmpty())
        return {};
    QImage thumbnail(size, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is returned.
        QPainter painter(&thumbnail);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Centred in its own proportions, at least two pixels thick.
        QSizeF shown = QSizeF(picture.size()).scaled(QSizeF(size), Qt::KeepAspectRatio);
        // A 1000 by 2 picture at scale 1 fits into 240 by 24 as 240 by 0.48, which would all but
        // vanish; here it becomes 240 by 2.
        shown = shown.expandedTo(QSizeF(std::min(2, size.width()), std::min(2, size.height())));
        QRectF target(QPointF(), shown);
        target.moveCenter(QRectF(QPointF(), QSizeF(size)).center());
        painter.drawImage(target, picture);
    }
    return thumbnail;
}

bool writeThumbnail(const QImage &picture, const QString &path, qreal scale)
{
    const QImage thumbnail = thumbnailImage(picture, scale);
    if (thumbnail.isNull())
        return false;
    // The PNG is made in memory first, so a failed encoding leaves an existing thumbnail file
    // untouched.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !thumbnail.save(&buffer, "PNG"))
        return false;
    if (QString why; !platform::FileWriting::replaceFile(path, {png}, &why)) {
        KWLog(QStringLiteral("thumbnail not written: %1").arg(why));
        return false;
    }
    return true;
}

QDateTime now()
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), QTimeZone::utc());
}

qreal mainScreenScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1;
}

} // namespace RZLibraryFiles
