#pragma once

#include "platform/Error.h"

#include <QString>

#include <optional>

class RZPDFDocument;

namespace platform {
class Progress;
}

// Domain of the errors of a local export; the codes are platform::Error's
// file codes.
inline const QString RZLocalExportErrorDomain = QStringLiteral("RZLocalExportErrorDomain");

// The forms the application makes of a document by itself: plain and rich
// text, a flattened PDF, and TIFF, JPEG or PNG pictures of its pages. The
// result goes to a new temporary path: one file, or a folder with one file
// per page ("Page 0001.png"...). Pages are made, encoded and written one at
// a time, a single TIFF file too, so at most one page bitmap is in memory.
// A stopped or failed export leaves nothing behind. Main thread.
class RZLocalExport {
public:
    // Format tags of the conversion dialog.
    enum Tag : int {
        TIFF = -1,
        JPEG = -2,
        PNG = -3,
        FlattenedPDF = -103,
        PlainText = -104,
        RichText = -105,
    };
    enum ColorMode : int { Color = 0, Grayscale = 1, OneBit = 2 };

    struct Options {
        int tag = TIFF;
        double dpi = 200;
        int colorMode = Color;
        bool separateFiles = false;
    };

    struct Result {
        QString path;     // the file, or the folder of page files
        bool folder = false;
        QString mimeType; // of the file, or of each page file
        QString extension; // of the file, or of each page file
    };

    // Makes the export, telling `progress` (when given) the pages done of
    // all after each page. Nothing with a null error when the progress was
    // cancelled, nothing with the error when it failed; either way whatever
    // it had written is gone again. The document's export flag is set
    // meanwhile.
    static std::optional<Result> run(RZPDFDocument &document, const Options &options, platform::Progress *progress,
                                     platform::Error *error = nullptr);

    // Image formats keep pages apart in files of their own except TIFF,
    // which may hold them all.
    static bool isImageFormat(int tag) { return tag >= -99 && tag < 0; }
    static bool supportsSingleFile(int tag) { return tag == TIFF; }
    // 1, 8 or 32.
    static int bitsPerPixel(int colorMode);
    // "tiff", "jpg", "png", "txt", "rtf", "pdf"; empty for other tags.
    static QString extension(int tag);
    static QString mimeType(int tag);
    // "Page 0007.png".
    static QString pageFileName(int pageNumber, const QString &extension);
    // A new empty file, or folder, of this user's alone in the temporary
    // folder ("<id>.exportXXXXXXXX"). Empty when none could be made.
    static QString temporaryPath(bool folder = false);
    // A path made from `pathTemplate` (ending in X's) that nothing uses yet;
    // empty when none could be found.
    static QString unusedPath(const QString &pathTemplate);
};
