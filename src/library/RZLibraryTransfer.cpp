/*
 * Packs library entries into mime data, reads them back and puts them on a view's page. Writers
 * share entryData and readers share readEntry, so a change to a payload has to be made on both
 * sides. insertMimeData finds which entry the data holds and looks rows up in the stores given to
 * install, which must therefore run first; paths travel whole and need no store. install also
 * hands the check and the insert to the pasteboard code of document views.
 */
#include "library/RZLibraryTransfer.h"

#include "editing/RZPDFDocDisplayContentImport.h"
#include "geometry/RZPathText.h"
#include "library/RZLibraryManager.h"
#include "library/RZStampsManager.h"
#include "model/RZPDFDocument.h"
#include "view/RZPDFDocDisplay.h"
#include "editing/RZPDFDocDisplayPasteboard.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QPointer>

#include <functional>

const QString RZLibraryTransfer::libraryPBoardType = QStringLiteral("application/x-rz-pdf-library");
const QString RZLibraryTransfer::stampPBoardType = QStringLiteral("application/x-rz-pdf-stamp");
const QString RZLibraryTransfer::bezierPBoardType = QStringLiteral("application/x-rz-pdf-bezier");
const QString RZLibraryTransfer::markerType = QStringLiteral("application/x-ledrin");

namespace {

constexpr quint32 Magic = 0x525a4c42; // "RZLB"
// Readers accept this exact number only, so raising it makes them refuse data written before.
constexpr quint8 Version = 1;
// Paths of a shape or a mark are a few kilobytes; more is no library entry.
constexpr qsizetype MaxBezierBytes = 1024 * 1024;
constexpr int MaxPaths = 256;
constexpr int MaxElements = 20000;

// The store is not owned here. The pointer turns null when the store is deleted, and inserting by
// row then fails instead of reaching a dead object.
QPointer<RZLibraryManager> &libraryStore()
{
    static QPointer<RZLibraryManager> store;
    return store;
}

QPointer<RZStampsManager> &stampsStore()
{
    static QPointer<RZStampsManager> store;
    return store;
}

// The caller owns the result. The write callback runs before this returns, so it may capture its
// arguments by reference.
QMimeData *entryData(const QString &type, const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Fixed on both sides, so that the encoding does not change with the Qt version in use.
    out.setVersion(QDataStream::Qt_6_0);
    out << Magic << Version;
    write(out);
    auto *mime = new QMimeData;
    mime->setData(type, bytes);
    mime->setData(RZLibraryTransfer::markerType, QByteArray());
    return mime;
}

// Reads the payload of `type` with `read`; false unless the header is ours,
// `read` succeeds and nothing is left over.
bool readEntry(const QMimeData *mime, const QString &type, qsizetype maxBytes,
               const std::function<bool(QDataStream &)> &read)
{
    if (!mime || !mime->hasFormat(type))
        return false;
    const QByteArray bytes = mime->data(type);
    // Tested before anything is decoded, which bounds the work that foreign data can cause.
    if (bytes.size() > maxBytes)
        return false;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint8 version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != Magic || version != Version || !read(in))
        return false;
    // The status is tested again because a read past the end yields 0: a payload cut off after the
    // header would otherwise pass as row 0. Bytes left over are refused as well.
    return in.status() == QDataStream::Ok && in.atEnd();
}

} // namespace

QMimeData *RZLibraryTransfer::libraryData(int row)
{
    return entryData(libraryPBoardType, [row](QDataStream &out) { out << qint32(row); });
}

QMimeData *RZLibraryTransfer::stampData(int row, int family)
{
    // The leading 2 is the number of values that follow, and stampRow refuses any other count.
    return entryData(stampPBoardType,
                     [row, family](QDataStream &out) { out << qint32(2) << qint32(row) << qint32(family); });
}

QMimeData *RZLibraryTransfer::bezierData(const RZBezierPathList &paths)
{
    return entryData(bezierPBoardType,
                     [&paths](QDataStream &out) { out << RZPathText::pathStringFromBezierPaths(paths); });
}

std::optional<int> RZLibraryTransfer::libraryRow(const QMimeData *mime)
{
    qint32 row = -1;
    // A row entry takes 9 bytes, 4 for the magic, 1 for the version and 4 for the row, well under
    // the limit of 64. Only a negative row is refused here; the upper bound is left to the store.
    if (!readEntry(mime, libraryPBoardType, 64, [&row](QDataStream &in) {
            in >> row;
            return row >= 0;
        }))
        return std::nullopt;
    return row;
}

std::optional<std::pair<int, int>> RZLibraryTransfer::stampRow(const QMimeData *mime)
{
    qint32 count = 0, row = -1, family = 0;
    if (!readEntry(mime, stampPBoardType, 64, [&](QDataStream &in) {
            in >> count;
            if (count != 2)
                return false;
            in >> row >> family;
            return row >= 0 && family >= 1 && family <= RZStampsManager::UserFamily;
        }))
        return std::nullopt;
    return std::make_pair(int(row), int(family));
}

std::optional<RZBezierPathList> RZLibraryTransfer::bezierPaths(const QMimeData *mime)
{
    QString text;
    if (!readEntry(mime, bezierPBoardType, MaxBezierBytes, [&text](QDataStream &in) {
            in >> text;
            return !text.isEmpty();
        }))
        return std::nullopt;
    // The text is stored as two bytes a character, so the size limit lets through a little over
    // 520,000 characters to parse. The counts below then limit what the parse made of them.
    RZBezierPathList paths = RZPathText::bezierPathsFromString(text);
    int elements = 0;
    for (const RZBezierPath &path : paths)
        elements += path.elementCount();
    if (paths.empty() || paths.size() > MaxPaths || elements == 0 || elements > MaxElements)
        return std::nullopt;
    return paths;
}

// Looks at the type names alone, so malformed data gives true here and is turned down only when
// insertMimeData reads it.
bool RZLibraryTransfer::carriesEntry(const QMimeData *mime)
{
    return mime
        && (mime->hasFormat(libraryPBoardType) || mime->hasFormat(stampPBoardType)
            || mime->hasFormat(bezierPBoardType));
}

bool RZLibraryTransfer::insertLibraryItem(RZPDFDocDisplay &view, const RZLibraryManager &store, int index)
{
    RZPDFDocument *document = view.document();
    const std::optional<RZLibraryManager::Item> item = document ? store.imprintsAtIndex(index) : std::nullopt;
    if (!item || item->imprints.empty())
        return false;
    // Copies may still draw from the item's file.
    if (const RZPDFDocument::EnginePtr engine = item->holder->pdfDocument())
        document->keepExtraDocument(engine);
    return RZPDFDocDisplayContentImport::of(view).addGroup(item->imprints);
}

bool RZLibraryTransfer::insertStamp(RZPDFDocDisplay &view, const RZStampsManager &store, int index, int family)
{
    RZPDFDocument *document = view.document();
    const std::shared_ptr<RZPDFDocument> item = document ? store.stampItemAtIndex(index, family) : nullptr;
    // A stamp is the first page of its document, so one without pages has nothing to place.
    if (!item || item->pageCount() < 1)
        return false;
    // This function's hold on the item ends at the return, while the placed imprints may still
    // draw from its file.
    if (const RZPDFDocument::EnginePtr engine = item->pdfDocument())
        document->keepExtraDocument(engine);
    return RZPDFDocDisplayContentImport::of(view).addStamp(item->pageAtIndex(0)->imprints());
}

bool RZLibraryTransfer::insertPaths(RZPDFDocDisplay &view, const RZBezierPathList &paths)
{
    return view.editingPage() && RZPDFDocDisplayContentImport::of(view).addPaths(paths);
}

bool RZLibraryTransfer::insertMimeData(RZPDFDocDisplay &view, const QMimeData *mime)
{
    // The first payload that reads well decides. A valid row with no item behind it gives false
    // without trying the other types, while a malformed one falls through to the next.
    if (const std::optional<int> row = libraryRow(mime))
        return libraryStore() && insertLibraryItem(view, *libraryStore(), *row);
    if (const auto stamp = stampRow(mime))
        return stampsStore() && insertStamp(view, *stampsStore(), stamp->first, stamp->second);
    if (const auto paths = bezierPaths(mime))
        return insertPaths(view, *paths);
    return false;
}

// A later call replaces both stores. With null stores, rows are refused but paths can still be
// inserted.
void RZLibraryTransfer::install(RZLibraryManager *library, RZStampsManager *stamps)
{
    libraryStore() = library;
    stampsStore() = stamps;
    RZPDFDocDisplayPasteboard::setEntryTransfer({&carriesEntry, &insertMimeData});
}

RZLibraryManager *RZLibraryTransfer::installedLibrary()
{
    return libraryStore();
}
