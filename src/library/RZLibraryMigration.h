#pragma once

#include "model/RZPDFPage.h"

#include <QString>
#include <QStringList>

#include <optional>

class RZLibraryManager;

namespace platform {
class Error;
class UserDefaults;
}

// Brings the loose files of older libraries into the library store, once
// per kind: shapes ("Imprints/*", path texts) become stroke objects, image
// files of the library folder image objects, and "Text/<n>.<w>.<h>.rtf"
// text boxes of that size. Every file becomes one item; the files stay. A
// kind's flag in the user defaults is set only once its items were
// recorded, so a conversion that could not be stored is tried again; each
// item names its file in the store's list ("legacySource"), so that retry
// skips the files already brought in. A
// malformed file stops the whole conversion before anything is added.
// Hidden files and folders are skipped; files are taken in name order.
class RZLibraryMigration {
public:
    static const QString kImprintLibraryUpgraded; // "imprintLibraryUpgraded"
    static const QString kImageLibraryUpgraded;   // "imageLibraryUpgraded"
    static const QString kTextLibraryUpgraded;    // "textLibraryUpgraded"

    // Converts the kinds whose flag is not set into items of the started
    // store (whose folder is the older library's). False, with a reason
    // naming the file, when a file is malformed (nothing is added, no flag
    // set) or the store could not record the items.
    static bool upgradeLibrary(RZLibraryManager &store, platform::UserDefaults &defaults, platform::Error *error);

    static const QString kSourceKey; // "legacySource"

    // The readers, over a library folder; nothing (and a reason) for a
    // malformed file. `sources` gets each object's file, relative to the
    // folder.
    static std::optional<RZPDFImprintList> imprintsLibrary(const QString &folder, platform::Error *error,
                                                           QStringList *sources = nullptr);
    static std::optional<RZPDFImprintList> textLibrary(const QString &folder, platform::Error *error,
                                                       QStringList *sources = nullptr);
    // The image files of the folder, but for `skipped` names (the store's
    // own files).
    static QStringList imageLibrary(const QString &folder, const QStringList &skipped);
};
