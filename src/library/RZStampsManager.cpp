/*
 * Keeps each stamp as a one-page PDF on disk and mirrors the files in memory as lists of file
 * names by family. A load writes the built-in families, then the user family from its plist, and
 * posts the update notification once the lists are complete. Lookups by index go through
 * itemURLAtIndex, which finds the name in those lists. The user family is held twice, as plist
 * entries and as file names, so an edit must change both at the same index. Loading, adding and
 * saving do nothing until localStampsStart has found the folders and marked the store started.
 */
#include "library/RZStampsManager.h"

#include "foundation/KWLogging.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationStamp.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageRasterizer.h"
#include "library/RZLibraryFiles.h"
#include "model/RZPDFDocument.h"
#include "platform/NotificationCenter.h"
#include "platform/FileWriting.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

const QString RZStampsDidUpdateNotification = QStringLiteral("StampsDidUpdateNotification");

namespace {

const QString ListName = QStringLiteral("userDefinedStamps.plist");
const QString StampTypeKey = QStringLiteral("type");
const QString LabelKey = QStringLiteral("label");
const QString ColorKey = QStringLiteral("color");
const QString StampCreationDateKey = QStringLiteral("creationDate");
const QString StampPDFSuffix = QStringLiteral(".pdf");
// Longest label kept in a file name, in UTF-8 bytes (names may hold 255).
constexpr int MaxLabelBytes = 96;
// Thumbnails are drawn from a picture at least this high.
constexpr double PictureHeight = 96;

// A page of an engine document drawn at `pixelsPerPoint`, annotations included.
QImage renderPage(const std::shared_ptr<KWPDFDocument> &document, double pixelsPerPoint)
{
    const auto page = document ? document->pageAtIndex(0) : nullptr;
    if (!page)
        return {};
    const QRectF box = page->mediaBox();
    if (box.width() <= 0 || box.height() <= 0)
        return {};
    // At least one pixel each way, since a very thin stamp could round to a size of 0 and give no
    // picture.
    const QSize size(qMax(1, qRound(box.width() * pixelsPerPoint)), qMax(1, qRound(box.height() * pixelsPerPoint)));
    // PDF y runs up and image y runs down, hence the negative scale. For a box at (10, 20) sized
    // 100 x 50 and scale 2, the top left corner (10, 70) maps to (20 - 20, -140 + 140) = (0, 0),
    // and the bottom edge y = 20 maps to -40 + 140 = 100, the image height.
    const QTransform toPixels(pixelsPerPoint, 0, 0, -pixelsPerPoint, -box.x() * pixelsPerPoint,
                              (box.y() + box.height()) * pixelsPerPoint);
    return KWPDFPageRasterizer::render(document, 0, toPixels, size, true);
}

// The label as a part of a file name: no folder separators or control
// characters, and short enough, a cut label keeping a digest of the whole.
QString labelForFileName(const QString &label)
{
    QString part;
    for (const QChar c : label) {
        if (c == QLatin1Char('/'))
            part += QStringLiteral("--");
        else if (c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            part += QLatin1Char('-');
        else
            part += c;
    }
    // Measured in UTF-8 bytes, not characters: 40 characters of 3 bytes each make 120 bytes and
    // are cut.
    if (part.toUtf8().size() <= MaxLabelBytes)
        return part;
    // Taken over the whole label, not the cut part, so that long labels with the same beginning
    // still get different names.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(label.toUtf8(), QCryptographicHash::Sha1).toHex().left(10));
    // The dash and the 10 hex digits take 11 bytes, which leaves 96 - 11 = 85 for the label
    // itself.
    while (!part.isEmpty() && part.toUtf8().size() > MaxLabelBytes - 11)
        part.chop(1);
    // chop() removes single UTF-16 units, so the cut can fall inside a surrogate pair; the half
    // left over is no character and goes too.
    if (!part.isEmpty() && part.back().isHighSurrogate())
        part.chop(1);
    return part + QLatin1Char('-') + digest;
}

} // namespace

RZStampsManager *RZStampsManager::sharedManager()
{
    static RZStampsManager *shared = [] {
        auto *manager = new RZStampsManager;
        // The load waits for the event loop, so the first caller gets a store that is not started
        // yet and counts 0 stamps in every family.
        QTimer::singleShot(0, manager, &RZStampsManager::localStampsStart);
        return manager;
    }();
    return shared;
}

RZStampsManager::RZStampsManager(const QString &stampsFolder, const QString &cacheFolder, QObject *parent)
    : RZLibraryStore(stampsFolder, cacheFolder, parent)
{
    // The author may have changed: every stamp file is made again.
    m_preferencesToken = platform::NotificationCenter::defaultCenter().addObserver(
        KWPreferencesDidChangeNotification, nullptr, [this](const platform::Notification &) { loadStamps(); });
}

RZStampsManager::~RZStampsManager() = default;

void RZStampsManager::localStampsStart()
{
    // A second call ends here without searching again. When the folders are not found the store
    // stays unstarted, so a later call can try once more.
    if (isStarted() || !findFolders(QStringLiteral("Stamps"), QStringLiteral("stamp_icons")))
        return;
    // The list path and the started mark must both be set before loadStamps, which reads the path
    // and returns early on an unstarted store.
    m_userDefinedStampsURL = QDir(folder()).filePath(ListName);
    setStarted();
    loadStamps();
}

// An unknown family counts 0, because value() gives an empty list for a missing key.
int RZStampsManager::countForStampFamily(int family) const
{
    return isStarted() ? int(m_stampFilenameArraysByFamily.value(family).size()) : 0;
}

QString RZStampsManager::itemURLAtIndex(int index, int family) const
{
    // The count is 0 for an unstarted store or unknown family, so this one test also covers those
    // and keeps at() in range.
    if (index < 0 || index >= countForStampFamily(family))
        return {};
    return QDir(folder()).filePath(m_stampFilenameArraysByFamily.value(family).at(index));
}

std::shared_ptr<RZPDFDocument> RZStampsManager::stampItemAtIndex(int index, int family) const
{
    const QString path = itemURLAtIndex(index, family);
    // A listed name does not prove that the file exists: generateStampFileForItem returns the path
    // even when writing failed.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    auto document = std::make_shared<RZPDFDocument>();
    if (!document->readFromUrl(QUrl::fromLocalFile(path), QStringLiteral("application/pdf"), nullptr)
        || document->pageCount() < 1)
        return nullptr;
    return document;
}

void RZStampsManager::generateThumbnailFromItemURL(const QString &stampPath) const
{
    const QString thumbnail = thumbnailURLFromFileURL(stampPath);
    if (thumbnail.isEmpty() || !QFileInfo::exists(stampPath))
        return;
    const auto document = KWPDFDocument::initWithURL(stampPath);
    const auto page = document ? document->pageAtIndex(0) : nullptr;
    if (!page || page->mediaBox().height() <= 0)
        return;
    // Small stamps are enlarged to 96 pixels, larger ones stay at one pixel per point: a height of
    // 24 gives 96 / 24 = 4 pixels per point, while 200 gives 0.48, raised to 1.
    const QImage picture = renderPage(document, qMax(1.0, PictureHeight / page->mediaBox().height()));
    RZLibraryFiles::writeThumbnail(picture, thumbnail, screenScale());
}

std::shared_ptr<KWPDFAnnotationStamp> RZStampsManager::stampFromItem(const QVariantMap &item)
{
    const int type = KWPDFAnnotationStamp::stampTypeForName(item.value(StampTypeKey).toString());
    if (type == KWPDFAnnotationStamp::StampTypeNone)
        return nullptr;
    const KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    const QString author = preferences ? preferences->nameToAddToAnnotation() : QString();
    auto stamp = KWPDFAnnotationStamp::annotationWithContents(item.value(LabelKey).toString(), QRectF(), type,
                                                              author, nullptr);
    // Only stamps of the user family take a colour from the entry. Built-in ones, and entries
    // whose colour name is not known, keep the colour they were created with.
    if (stamp && stamp->stampFamily() == UserFamily) {
        const int color = KWPDFAnnotationStamp::stampColorForName(item.value(ColorKey).toString());
        if (color != KWPDFAnnotationStamp::NoStampColor)
            stamp->setStampColor(color);
    }
    return stamp;
}

// Puts the stamp on a blank page, then shrinks the page to the stamp's rectangle. Empty data
// stands for failure, including a null stamp, and callers test for it.
QByteArray RZStampsManager::stampFileData(const std::shared_ptr<KWPDFAnnotationStamp> &stamp)
{
    const auto document = stamp ? KWPDFDocument::blankDocument() : nullptr;
    const auto page = document ? document->pageAtIndex(0) : nullptr;
    if (!page || !page->addImprint(stamp))
        return {};
    // The page keeps the stamp's own position, so its origin need not be (0, 0); renderPage
    // subtracts the origin when it draws.
    const QRectF rect(stamp->location(), stamp->size());
    page->setCropBox(rect);
    page->setMediaBox(rect);
    return document->dataRepresentationForUpdatedDocument();
}

QImage RZStampsManager::pictureOfStamp(const KWPDFAnnotationStamp &stamp, double pixelsPerPoint)
{
    // stampFileData adds its stamp to a page, so it gets a copy and the caller's stamp is left
    // alone.
    const auto copy = std::dynamic_pointer_cast<KWPDFAnnotationStamp>(stamp.copy());
    const QByteArray data = stampFileData(copy);
    return data.isEmpty() ? QImage() : renderPage(KWPDFDocument::initWithData(data), pixelsPerPoint);
}

QString RZStampsManager::fileNameForItem(const QVariantMap &item, const QString &unique)
{
    // Going from name to number and back puts the engine's own name into the file name, not the
    // text read from the list. With type name T, label "a/b" and unique "7" the result is "T-a--b
    // 7.pdf".
    const QString type = KWPDFAnnotationStamp::nameForStampType(
        KWPDFAnnotationStamp::stampTypeForName(item.value(StampTypeKey).toString()));
    if (type.isEmpty())
        return {};
    const QString label = item.value(LabelKey).toString();
    QString name = label.isEmpty() ? type : type + QLatin1Char('-') + labelForFileName(label);
    if (!unique.isEmpty())
        name += QLatin1Char(' ') + unique;
    return name + StampPDFSuffix;
}

QString RZStampsManager::userFileName(const QVariantMap &item, const QStringList &taken) const
{
    // UTC keeps the name the same when the time zone changes between loads. An entry without a
    // valid date gets no time part.
    const QDateTime created = item.value(StampCreationDateKey).toDateTime();
    const QString base = fileNameForItem(
        item, created.isValid() ? created.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")) : QString());
    if (base.isEmpty())
        return {};
    QString name = base;
    // The time has a resolution of one second, so equal stamps can still collide. Each try starts
    // from `base`: "X.pdf", then "X 1.pdf", then "X 2.pdf". Case is ignored because some file
    // systems treat such names as one file. The number is not stored in the entry but worked out
    // again at each load.
    for (int n = 1; taken.contains(name, Qt::CaseInsensitive); ++n)
        name = base.chopped(StampPDFSuffix.size()) + QStringLiteral(" %1").arg(n) + StampPDFSuffix;
    return name;
}

QString RZStampsManager::generateStampFileForItem(const QVariantMap &item, const QString &fileName)
{
    if (!isStarted() || fileName.isEmpty())
        return {};
    const QString path = QDir(folder()).filePath(fileName);
    const QByteArray data = stampFileData(stampFromItem(item));
    // A failed write is logged and still returns the path, so an empty result means only an
    // unstarted store or an empty file name.
    if (data.isEmpty() || !platform::FileWriting::replaceFile(path, {data})) {
        KWLog(QStringLiteral("stamp file not written: %1").arg(fileName));
        return path;
    }
    // The old thumbnails show the old author.
    removeThumbnails(path);
    // Drawn from the PDF just written, so it has to come after the replacement.
    generateThumbnailFromItemURL(path);
    return path;
}

void RZStampsManager::generateStampsForFamily(int family)
{
    QStringList names;
    for (const QString &type : KWPDFAnnotationStamp::namesForStampFamily(family)) {
        // A type alone describes a built-in stamp; without a label the file is simply named after
        // the type.
        const QVariantMap item{{StampTypeKey, type}};
        const QString path = generateStampFileForItem(item, fileNameForItem(item));
        if (!path.isEmpty())
            names << QFileInfo(path).fileName();
    }
    m_stampFilenameArraysByFamily.insert(family, names);
}

void RZStampsManager::generateUserDefinedStamps()
{
    const QVariantList list = loadList(m_userDefinedStampsURL, RZLocalizedString(QStringLiteral("stamps")));
    // Only entries that make a stamp are kept, so the list and the files
    // stay in step (removing by index removes the stamp shown there).
    m_userDefinedStampsArray.clear();
    QStringList names;
    for (const QVariant &entry : list) {
        const QVariantMap item = entry.toMap();
        // The names given out so far are passed as taken, so equal entries in the list get
        // different files. An entry that is not a map yields no name and is dropped below.
        const QString name = entry.typeId() == QMetaType::QVariantMap ? userFileName(item, names) : QString();
        if (name.isEmpty()) {
            KWLog(QStringLiteral("stamp list entry dropped: it names no stamp"));
            continue;
        }
        // The entry is kept whatever the write did, which keeps array and names the same length.
        // Dropped entries leave the plist with the next saveStamps.
        generateStampFileForItem(item, name);
        m_userDefinedStampsArray.append(item);
        names << name;
    }
    m_stampFilenameArraysByFamily.insert(UserFamily, names);
}

void RZStampsManager::loadStamps()
{
    if (!isStarted())
        return;
    m_stampFilenameArraysByFamily.clear();
    for (int family = 1; family <= 3; ++family)
        generateStampsForFamily(family);
    generateUserDefinedStamps();
    // Posted last, so observers that read counts or items see the rebuilt lists of all four
    // families.
    platform::NotificationCenter::defaultCenter().post(RZStampsDidUpdateNotification, this);
}

bool RZStampsManager::saveStamps(platform::Error *error)
{
    // An unstarted store returns false here without filling `error` or posting anything.
    return isStarted()
        && saveList(m_userDefinedStampsURL, m_userDefinedStampsArray, RZStampsDidUpdateNotification, error);
}

void RZStampsManager::addStamp(const KWPDFAnnotationStamp &stamp)
{
    if (!isStarted())
        return;
    QVariantMap item{{StampTypeKey, KWPDFAnnotationStamp::nameForStampType(stamp.stampType())},
                     {ColorKey, KWPDFAnnotationStamp::nameForStampColor(stamp.stampColor())},
                     {StampCreationDateKey, RZLibraryFiles::now()}};
    if (!stamp.contents().isEmpty())
        item.insert(LabelKey, stamp.contents());
    // A reference into the map, created empty if the family is missing. It stays valid only while
    // nothing called below changes the map, as loadStamps would.
    QStringList &names = m_stampFilenameArraysByFamily[UserFamily];
    const QString name = userFileName(item, names);
    if (generateStampFileForItem(item, name).isEmpty())
        return;
    // Both lists take the new stamp at index 0, which keeps them in step and the newest first.
    m_userDefinedStampsArray.prepend(item);
    names.prepend(name);
    saveStamps();
}

void RZStampsManager::removeStampAtIndex(int index)
{
    // The path comes from the name at this index, so it must be worked out before the lists
    // change.
    const QString path = itemURLAtIndex(index, UserFamily);
    if (path.isEmpty())
        return;
    removeItemFiles(path);
    m_userDefinedStampsArray.removeAt(index);
    m_stampFilenameArraysByFamily[UserFamily].removeAt(index);
    saveStamps();
}

void RZStampsManager::moveStampFromIndex(int from, int to)
{
    const int count = countForStampFamily(UserFamily);
    if (from >= 0 && to >= 0 && from < count && to < count) {
        // The same move in both lists: from 0 to 2 turns a, b, c into b, c, a.
        m_userDefinedStampsArray.move(from, to);
        m_stampFilenameArraysByFamily[UserFamily].move(from, to);
    }
    saveStamps();
}
