/*
 * Keeps library items as PDF files with a list of entries beside them, and turns page objects into
 * items and back. localLibraryStart has to find the folders before anything else works; until then
 * count is 0 and saving fails. A new item's file and thumbnail are written first, then its entry
 * is put into m_libraryArray and the list is saved. Reading goes from an index to the entry's file
 * name, and from there to a document opened from that file. Moving and removing likewise change
 * the array in memory and then save it whole.
 */
#include "library/RZLibraryManager.h"

#include "foundation/KWAppName.h"
#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "foundation/RZURL.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFDocument.h"
#include "library/RZLibraryFiles.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/NotificationCenter.h"
#include "platform/FileWriting.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <QUrl>

const QString RZLibraryDidUpdateNotification = QStringLiteral("LibraryDidUpdateNotification");

namespace {

const QString ManifestName = QStringLiteral("libraryManifest.plist");
// These keys are the format of the list on disk. An entry without a usable "filename" is dropped
// by loadLibrary, so renaming that key would empty existing libraries.
const QString FilenameKey = QStringLiteral("filename");
const QString CreationDateKey = QStringLiteral("creationDate");
const QString TypeKey = QStringLiteral("type");
const QString PDFType = QStringLiteral("application/pdf");
const QString PDFSuffix = QStringLiteral(".pdf");
// Item pictures are drawn at this resolution before being scaled down.
constexpr double ThumbnailDPI = 144;

bool isPopup(const RZPDFImprintPtr &imprint)
{
    return imprint && imprint->kind() == RZPDFImprint::Kind::AnnotationPopup;
}

// A number from the object's picture and place, so that the same objects
// saved twice give the same name.
quint64 hashOf(const RZPDFImprint &imprint)
{
    const QRectF r = imprint.drawnBounds();
    // The fixed seed 0 keeps Qt's per-process hash seed out of the result.
    return qHashMulti(0, imprint.imageData(), r.x(), r.y(), r.width(), r.height());
}

} // namespace

RZLibraryManager *RZLibraryManager::sharedManager()
{
    static RZLibraryManager *shared = [] {
        auto *manager = new RZLibraryManager;
        // Starting directly would post the update notification while the static is still being
        // initialised, and an observer calling sharedManager would enter that initialisation
        // again.
        QTimer::singleShot(0, manager, &RZLibraryManager::localLibraryStart);
        return manager;
    }();
    return shared;
}

RZLibraryManager::RZLibraryManager(const QString &libraryFolder, const QString &cacheFolder, QObject *parent)
    : RZLibraryStore(libraryFolder, cacheFolder, parent)
{
}

RZLibraryManager::~RZLibraryManager() = default;

void RZLibraryManager::localLibraryStart()
{
    // A repeated call does nothing, so the timer may still fire after addImprints has started the
    // store. Without folders the store stays unstarted, and a later call tries again.
    if (isStarted() || !findFolders(QStringLiteral("Library"), QStringLiteral("library_icons")))
        return;
    m_libraryManifestURL = QDir(folder()).filePath(ManifestName);
    m_libraryArray.clear();
    // Must come before loadLibrary, which returns at once in an unstarted store.
    setStarted();
    loadLibrary();
}

void RZLibraryManager::loadLibrary()
{
    if (!isStarted())
        return;
    const QVariantList list = loadList(m_libraryManifestURL, RZLocalizedString(QStringLiteral("library items")));
    m_libraryArray.clear();
    for (const QVariant &entry : list) {
        const QVariantMap map = entry.toMap();
        // A dropped entry's file stays in the folder, but the entry is gone from the disk list
        // after the next save, which writes only what is in memory. Whether the file exists is not
        // asked here; imprintsAtIndex does that when the item is used.
        if (entry.typeId() == QMetaType::QVariantMap
            && RZLibraryFiles::isPlainFileName(map.value(FilenameKey).toString(), PDFSuffix))
            m_libraryArray.append(map);
        else
            KWLog(QStringLiteral("library list entry dropped: it names no item file of the library"));
    }
    platform::NotificationCenter::defaultCenter().post(RZLibraryDidUpdateNotification, this);
}

bool RZLibraryManager::saveLibrary(platform::Error *error)
{
    // In an unstarted store this is false with *error left as it was.
    return isStarted() && saveList(m_libraryManifestURL, m_libraryArray, RZLibraryDidUpdateNotification, error);
}

bool RZLibraryManager::addImprints(const RZPDFImprintList &imprints, const QVariantMap &extra)
{
    // The shared store starts on the event loop's next turn: an item added
    // before (the first thing a sheet does with it) starts it at once.
    localLibraryStart();
    if (!isStarted() || imprints.empty())
        return false;
    // The file comes before the entry, so a failed write leaves the list unchanged and no entry
    // without a file.
    const QString path = generateLibraryFileFromImprints(imprints);
    if (path.isEmpty())
        return false;
    const RZPDFImprintPtr &last = imprints.back();
    // The caller's keys go in first, so the store's three keys win when a name occurs in both.
    QVariantMap entry = extra;
    entry.insert(FilenameKey, QFileInfo(path).fileName());
    entry.insert(CreationDateKey, RZLibraryFiles::now());
    // The type is that of the last object passed in, even when the file leaves that object out, as
    // it does a popup.
    entry.insert(TypeKey, last ? last->className() : QString());
    m_libraryArray.prepend(entry);
    return saveLibrary();
}

// Works on copies throughout: gathers them and their common bounds, makes a one-page document of
// that size, shifts them to its corner and writes the PDF. Null objects and popups are skipped;
// when nothing is left, no file is made.
QString RZLibraryManager::generateLibraryFileFromImprints(const RZPDFImprintList &imprints)
{
    if (!isStarted())
        return {};
    RZPDFImprintList copies;
    quint64 sum = 0;
    QRectF united;
    for (const RZPDFImprintPtr &imprint : imprints) {
        if (!imprint || isPopup(imprint))
            continue;
        const RZPDFImprintPtr copy = imprint->copy();
        if (!copy)
            continue;
        // The link to the popup is cut in the copy and in its PDF annotation, because the popup
        // itself does not go into the file.
        if (auto *annotation = dynamic_cast<RZPDFAnnotation *>(copy.get())) {
            annotation->setPopup(nullptr);
            if (const auto engine = annotation->pdfAnnotation())
                engine->setPopup(nullptr);
        }
        // Taken from the object at its original place, so the same shape elsewhere on a page gets
        // another name. Adding makes the order of the objects irrelevant, and an unsigned overflow
        // merely wraps.
        sum += hashOf(*imprint);
        // The drawn bounds hold a turned object whole.
        united = united.isNull() ? copy->drawnBounds() : united.united(copy->drawnBounds());
        copies.push_back(copy);
    }
    if (copies.empty())
        return {};
    // A straight line has no height: its page still needs one.
    if (united.width() < 1)
        united.adjust(-(1 - united.width()) / 2, 0, (1 - united.width()) / 2, 0);
    // Grows equally on both sides: a flat line at y 50 gets a page from 49.5 to 50.5 and stays in
    // its middle.
    if (united.height() < 1)
        united.adjust(0, -(1 - united.height()) / 2, 0, (1 - united.height()) / 2);

    auto holder = std::make_shared<RZPDFDocument>();
    const RZPDFPagePtr page = RZPDFPage::blankPageWithRect(QRectF(0, 0, united.width(), united.height()), holder.get());
    if (!page || !holder->setPages({page}, {}))
        return {};
    // With bounds starting at (100, 200) this shifts by (-100, -200), which puts their corner on
    // the page's origin.
    const QTransform move = QTransform::fromTranslate(-united.x(), -united.y());
    for (const RZPDFImprintPtr &copy : copies) {
        copy->transform(move);
        copy->resized();
        // Inserting at the current count appends, which keeps the objects' order.
        page->insertImprint(copy, int(page->imprints().size()));
    }
    if (const auto engine = holder->pdfDocument()) {
        // The attributes are read and set back as a whole, so those already there survive beside
        // the creator.
        QVariantMap info = engine->documentAttributes();
        info.insert(KWPDFDocumentCreatorAttribute, KWAppNameAppName);
        engine->setDocumentAttributes(info);
    }
    const std::optional<QByteArray> pdf = holder->dataOfType(PDFType, nullptr);
    if (!pdf || pdf->isEmpty())
        return {};

    // The sum is printed as a signed number: 18446744073709551611 gives "-5.pdf", which
    // isPlainFileName accepts.
    const QUrl wanted = QUrl::fromLocalFile(QDir(folder()).filePath(QString::number(qint64(sum)) + PDFSuffix));
    // A taken name belongs to an earlier item, often of the same objects, and gets a variant so
    // that the item is not overwritten.
    const QUrl url = QFileInfo::exists(wanted.toLocalFile()) ? rzurl::uniqueURLAfterCurrentURL(wanted, false) : wanted;
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return {};
    if (!platform::FileWriting::replaceFile(path, {*pdf}))
        return {};
    // Needs the file in place, since the thumbnail is drawn from it. A failure here does not undo
    // the item.
    generateThumbnailFromItemURL(path);
    return path;
}

std::optional<RZLibraryManager::Item> RZLibraryManager::imprintsAtIndex(int index) const
{
    const QString path = itemURLAtIndex(index);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    Item item;
    item.holder = std::make_shared<RZPDFDocument>();
    if (!item.holder->readFromUrl(QUrl::fromLocalFile(path), PDFType, nullptr) || item.holder->pageCount() < 1)
        return std::nullopt;
    const RZPDFPagePtr page = item.holder->pageAtIndex(0);
    // Runs before the objects are listed; those still of the ProxyImage kind afterwards are left
    // out.
    page->processEmbeddedImages();
    for (const RZPDFImprintPtr &imprint : page->imprints())
        if (imprint && imprint->kind() != RZPDFImprint::Kind::ProxyImage && !isPopup(imprint))
            item.imprints.push_back(imprint);
    return item;
}

QString RZLibraryManager::itemURLAtIndex(int index) const
{
    // An unstarted store counts 0 items, so every index is out of range there.
    if (index < 0 || index >= count())
        return {};
    return QDir(folder()).filePath(m_libraryArray.at(index).toMap().value(FilenameKey).toString());
}

void RZLibraryManager::moveImprintsFromIndex(int from, int to)
{
    if (from >= 0 && to >= 0 && from < count() && to < count())
        m_libraryArray.move(from, to);
    saveLibrary();
}

void RZLibraryManager::removeImprintsAtIndex(int index)
{
    const QString path = itemURLAtIndex(index);
    // A path that is not empty also proves that the index is in range for removeAt below.
    if (path.isEmpty())
        return;
    removeItemFiles(path);
    m_libraryArray.removeAt(index);
    saveLibrary();
}

// Draws from the saved file and not from objects in memory, so an item of any age will do. Every
// failure returns quietly with no thumbnail written.
void RZLibraryManager::generateThumbnailFromItemURL(const QString &itemPath) const
{
    const QString thumbnail = thumbnailURLFromFileURL(itemPath);
    if (thumbnail.isEmpty() || !QFileInfo::exists(itemPath))
        return;
    const auto item = std::make_shared<RZPDFDocument>();
    if (!item->readFromUrl(QUrl::fromLocalFile(itemPath), PDFType, nullptr) || item->pageCount() < 1)
        return;
    const QImage picture = item->exports().imageDataForPage(item->pageAtIndex(0), ThumbnailDPI, 32);
    if (picture.isNull() || picture.width() <= 0)
        return;
    RZLibraryFiles::writeThumbnail(picture, thumbnail, screenScale());
}
