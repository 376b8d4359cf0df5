#pragma once

#include "model/RZPDFDocument.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform {
class WorkItem;
class WorkLane;
}

// Domain of the errors of exporting a document; the codes are
// platform::Error's file codes.
inline const QString RZPDFDocumentExportErrorDomain = QStringLiteral("RZPDFDocumentExportErrorDomain");

// The document in other forms: saved temporary copies (removed after use),
// copies handed to the mail program, the plain and rich text of all pages,
// a flattened copy, new documents made of copies of pages or of a rectangle
// of them, page bitmaps and a multi-page TIFF. Drawing goes through
// RZPDFDocumentRenderer. Owned by the document; main thread.
class RZPDFDocumentExport : public QObject {
    Q_OBJECT
public:
    explicit RZPDFDocumentExport(RZPDFDocument &document);
    // Temporary copies still there go: at once, or for copies handed to
    // the mail program when the application quits.
    ~RZPDFDocumentExport() override;

    // --- Temporary copies -----------------------------------------------------------------
    // A new private folder in the temporary folder and in it the document's
    // file name (an untitled document's display name with ".pdf"); the
    // folder exists afterwards, the file does not. Empty with an error when
    // the folder cannot be made.
    QString pathForTempFile(platform::Error *error = nullptr);
    // The document written as PDF to pathForTempFile (as a copy: the document
    // stays as it is). Empty with the write's error when it failed, and then
    // nothing is left behind.
    QString tempFile(platform::Error *error = nullptr);
    // Removes a copy made here and its folder.
    void removeTempFile(const QString &path);
    QStringList temporaryFolders() const { return m_tempFolders; }

    // --- Mail ------------------------------------------------------------------------------
    // A temporary copy handed to the mail program.
    bool mailDocument(platform::Error *error = nullptr);
    // A flattened copy handed to the mail program, when the document may be
    // printed at full resolution; otherwise nothing happens and the answer
    // is false with a permission error.
    bool mailFlattenedDocument(platform::Error *error = nullptr);
    // Opens a new message with the file attached (`xdg-email --attach`),
    // to `recipient` when that is a plain address (one from a document
    // never becomes an option of the mail program nor a mailto URL with
    // fields of its own). False when the mail helper cannot be started;
    // `notTaken` runs later when it ends without handing the file on (no
    // mail program on the desktop).
    bool mailFile(const QString &path, const QString &recipient = {}, std::function<void()> notTaken = {});
    // What the user is told when the mail program could not be opened.
    static platform::Error mailNotOpenedError();
    // The program doing that; settable for other desktops and for tests
    // (empty restores "xdg-email").
    static QString mailProgram();
    static void setMailProgram(const QString &program);

    // --- Text ---------------------------------------------------------------------------------
    // Every page's text in order as UTF-8, as plainText answers it.
    QByteArray plainTextData();
    // The text of the pages given, in their order, as saved: the text of
    // their text boxes read where they stand, each page ending its last line.
    static QString plainText(const RZPDFPageList &pages);
    // The same text of every page, read on the work road: the pages'
    // strings on a worker, what the text boxes add on the main thread, so
    // that the window answers meanwhile. `done` gets the text on the main
    // thread, unless the document goes first.
    void readPlainText(std::function<void(const QString &)> done);
    // Every page's text with its fonts and colours, as RTF.
    QByteArray richTextData();
    // The text of the pages given, in their order, as RTF.
    static QByteArray richTextData(const RZPDFPageList &pages);
    // The same RTF of every page (as Latin-1 text), read and written on the
    // work road, what the text boxes add copied first: `done` gets it on the
    // main thread, unless the document goes first.
    void readRichText(std::function<void(const QString &)> done);

    // --- Flattened copy ------------------------------------------------------------------------
    // Every page drawn as it shows into a PDF file at `path`; `progress`
    // gets the pages done and may stop it. A stopped or failed copy writes
    // nothing: what was at `path` stays. True when every page was drawn.
    bool flattenToURL(const QString &path, const std::function<bool(int)> &progress = {},
                      platform::Error *error = nullptr);

    // --- Page copies -----------------------------------------------------------------------------
    // New pages of `target`, one per page given: each page's content without
    // its objects (of `rect` when given, placed at the origin), then copies
    // of its objects moved along, except proxies of the content's images and
    // links to pages of this document. Answers the target.
    RZPDFDocument *documentCopyWithPages(const RZPDFPageList &pages, const QRectF *rect, RZPDFDocument *target);
    std::unique_ptr<RZPDFDocument> documentCopyWithPages(const RZPDFPageList &pages, const QRectF *rect = nullptr);
    std::unique_ptr<RZPDFDocument> documentCopyWithPageRange(int location, int length, const QRectF *rect = nullptr);
    // The PDF of a rectangle of a page, or of its whole bounds.
    QByteArray PDFdataInRect(const QRectF &rect, bool withImprints, const RZPDFPagePtr &page);
    QByteArray PDFdataWithImprints(bool withImprints, const RZPDFPagePtr &page);

    // --- Bitmaps ------------------------------------------------------------------------------------
    // Gets each page's bitmap and its number counted from 1; answers whether
    // to go on.
    using BitmapHandler = std::function<bool(const QImage &bitmap, int pageNumber)>;
    // False when the handler stopped it.
    bool iteratePageBitmapsWithDPI(double dpi, int bitsPerPixel, const BitmapHandler &handler);
    // The page with its objects and annotations; 1 bit per pixel is drawn at
    // 8 and then made black and white.
    QImage imageDataForPage(const RZPDFPagePtr &page, double dpi, int bitsPerPixel);
    // One LZW-compressed 32-bit image per page at `ppi` (no wider than 2550
    // pixels), posting save progress i / n as page i (from 0) is added.
    QByteArray makeTIFFppi(int ppi, platform::Error *error = nullptr);

private:
    // Hands a temporary copy to the mail program, which may read it after
    // the document closed; the copy goes when that fails.
    bool mailTempFile(const QString &path, platform::Error *error);

    RZPDFDocument &m_document;
    // The text reads under way, kept until they deliver: the model's
    // pages with text boxes stay here, finished when the worker's text
    // comes; the worker holds only the engine's pages (a rich read keeps no
    // pages: the worker holds copies of what it needs).
    struct TextRead {
        struct Boxed {
            RZPDFPagePtr page;
            std::shared_ptr<KWPDFPage> engine;
        };
        std::vector<Boxed> boxed; // in page order
        std::shared_ptr<platform::WorkItem> item;
        std::function<void(const QString &)> done;
    };
    std::unique_ptr<platform::WorkLane> m_textLane;
    std::map<quint64, TextRead> m_textReads;
    quint64 m_nextTextRead = 0;
    QStringList m_tempFolders;
    QStringList m_mailFolders;
};
