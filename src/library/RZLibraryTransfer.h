#pragma once

#include "geometry/RZBezierPath.h"

#include <QString>

#include <optional>
#include <utility>

class QMimeData;
class RZLibraryManager;
class RZPDFDocDisplay;
class RZStampsManager;

// What a drag from the library carries, and how a document view puts a
// library entry on its editing page. Every drag holds exactly two types: the
// entry's type and the data-less marker that says it comes from this
// application. The entry's data is a small versioned stream. Data of these
// types can come from any program (the clipboard, drags), so readers take
// only what writers write: the right version, counts and sizes, indexes
// inside the stores. Main thread.
class RZLibraryTransfer {
public:
    static const QString libraryPBoardType; // a saved item: its row
    static const QString stampPBoardType;   // a stamp: its row and family
    static const QString bezierPBoardType;  // a shape or mark: its paths
    static const QString markerType;        // no data: the drag is ours

    static QMimeData *libraryData(int row);
    static QMimeData *stampData(int row, int family);
    static QMimeData *bezierData(const RZBezierPathList &paths);

    // The payloads read back; nothing for data that is not well formed.
    static std::optional<int> libraryRow(const QMimeData *mime);
    static std::optional<std::pair<int, int>> stampRow(const QMimeData *mime);
    static std::optional<RZBezierPathList> bezierPaths(const QMimeData *mime);
    static bool carriesEntry(const QMimeData *mime);

    // An entry placed on the view's editing page as one step of Undo
    // (fitted to the page, centred, snapped to the grid when it is on).
    // False when there is no such entry or no page.
    static bool insertLibraryItem(RZPDFDocDisplay &view, const RZLibraryManager &store, int index);
    static bool insertStamp(RZPDFDocDisplay &view, const RZStampsManager &store, int index, int family);
    static bool insertPaths(RZPDFDocDisplay &view, const RZBezierPathList &paths);
    // The first entry the data holds (saved item, stamp, paths), from these
    // stores; false when there is none.
    static bool insertMimeData(RZPDFDocDisplay &view, const QMimeData *mime);

    // Lets document views paste and take drops of entries from these stores.
    static void install(RZLibraryManager *library, RZStampsManager *stamps);
    // The store whose rows the drags name; none before one was installed.
    static RZLibraryManager *installedLibrary();
};
