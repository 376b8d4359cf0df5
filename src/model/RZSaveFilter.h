#pragma once

#include "kwpdf/KWPDFDocument.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A filter the Save As panel offers for a PDF: what the engine does to the
// images of the saved copy. A filter is a small JSON file with the
// extension ".ledrinfilter" in a "ledrin/filters" folder of the XDG data
// folders, or among the application's own resources:
//
//   { "name": "Grey", "grey": true, "maxPixelsPerInch": 150 }
//
// "name" is the title shown (localized; the file name without extension
// when missing), "grey" makes every image grey, "maxPixelsPerInch" brings
// images down to at most that many pixels per inch of their page's longer
// side. A file that does neither is not a filter.
struct RZSaveFilter {
    QString path;
    QString displayName;
    KWPDFImageFilter filter;

    static constexpr const char *Extension = ".ledrinfilter";
    // Files larger than this are not read.
    static constexpr qint64 MaximumFileSize = 64 * 1024;
    // The resolutions a filter may ask for.
    static constexpr int MinimumPixelsPerInch = 9;
    static constexpr int MaximumPixelsPerInch = 2400;

    // Nothing when the file is missing, too large or not a filter.
    static std::optional<RZSaveFilter> load(const QString &path);
    // The folders searched, the weakest first: the application's own, then
    // the system's, the local and the user's data folders.
    static QStringList searchFolders();
    // Tests search their own folders (empty: the real ones again).
    static void setSearchFolders(const QStringList &folders);
    // One filter per display name, a later folder's file replacing an
    // earlier one's; ordered by path, case aside.
    static QList<RZSaveFilter> available();
};
