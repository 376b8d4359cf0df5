#pragma once

#include "model/RZPDFDocumentRenderer.h"
#include "platform/Error.h"

#include <QString>

#include <QPointer>

#include <memory>
#include <optional>

class RZPDFDocument;
class RZTIFFEncoder;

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
//
// An export is made a step at a time, so that the window answers between
// steps: pictures and a flattened copy draw one page a step, text is one
// step. While it lives, the document's export flag is set and the
// document is held for a page job (scripts change nothing meanwhile).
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

    // Makes the export in one go, telling `progress` (when given) the pages
    // done of all after each page. Nothing with a null error when the
    // progress was cancelled, nothing with the error when it failed; either
    // way whatever it had written is gone again.
    static std::optional<Result> run(RZPDFDocument &document, const Options &options, platform::Progress *progress,
                                     platform::Error *error = nullptr);

    // An export begun: its file or folder is made at the first step.
    RZLocalExport(RZPDFDocument &document, const Options &options, platform::Progress *progress = nullptr);
    // Whatever an export not taken had written goes again.
    ~RZLocalExport();
    RZLocalExport(const RZLocalExport &) = delete;
    RZLocalExport &operator=(const RZLocalExport &) = delete;

    enum class Step { More, Done, Stopped, Failed };
    // Makes the next page (or the whole of a one-step format), then tells
    // the progress. Stopped (nothing left) when the progress is cancelled
    // before or during the step, or the document went; Failed with *error.
    // Once ended, it answers how it ended again.
    Step step(platform::Error *error = nullptr);
    // The result once a step answered Done; it is the caller's afterwards.
    std::optional<Result> takeResult();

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

private:
    bool begin(platform::Error *error);
    bool makePage(int index, platform::Error *error);
    void discard();

    QPointer<RZPDFDocument> m_document;
    Options m_options;
    platform::Progress *m_progress = nullptr;
    Result m_result;
    std::unique_ptr<RZTIFFEncoder> m_tiff;
    std::unique_ptr<RZPDFDocumentRenderer::Flattening> m_flattening;
    int m_total = 0;
    int m_next = -1; // -1 before the first step
    Step m_end = Step::More;
    bool m_taken = false;
};
