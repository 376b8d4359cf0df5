#pragma once

#include "editing/RZPDFDocDisplayPages.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFImprintInsertion.h"
#include "model/edits/RZPDFPageListEdit.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"
#include "geometry/RZBezierPath.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QImage;
class QMimeData;
class QTextDocument;
class RZPDFDocDisplay;

// Outside content turned into page objects or pages of the view's document:
// files (Insert Image, drops), clipboard and drag contents (images, PDF,
// rich and plain text), and ready-made objects placed on the editing page
// (groups of objects, drawings, text). Everything arriving here is
// untrusted: sizes are bounded before anything is decoded, a file or datum
// that cannot be read changes nothing and says why. Pages and objects of one
// insertion are one step of Undo. Reached as RZPDFDocDisplayContentImport::of(view);
// answers "insertImage:" and "insertBlankPage:" for the view; main thread.
class RZPDFDocDisplayContentImport : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayContentImport> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayContentImport(RZPDFDocDisplay &view);
    // Bounds for untrusted input.
    static constexpr qint64 MaxFileBytes = 512LL * 1024 * 1024;
    static constexpr qint64 MaxImagePixels = 200LL * 1000 * 1000;
    static constexpr int MaxFiles = 1000;

    // --- Order and sizes -----------------------------------------------------------------
    // Page sizes in points that make a one-page PDF a page rather than an object.
    static const std::vector<QSizeF> &standardPageSizes();
    static bool isStandardPageSize(const QSizeF &size);
    // File names as a file manager orders them: case and accents aside,
    // digits compared as numbers ("page 2" before "page 10"). -1, 0, 1.
    static int compareLikeTheFinder(const QString &a, const QString &b);
    static void sortLikeTheFinder(QStringList &paths);

    // --- Insertion -------------------------------------------------------------------------
    // Insert Blank Page: a page of the page shown's size and turn (the
    // default size without one) after it, one step of Undo; a document that
    // may not be assembled asks for its owner password instead.
    void insertBlankPage(QAction *sender);
    // The Insert Image command: a file dialog for images and PDF files.
    // With `pagesAt` the chosen files all become pages at that index.
    void insertImage(QAction *sender, std::optional<int> pagesAt = std::nullopt);
    // Files in file-manager order: in a document with pages the first
    // usable file may become an object on the editing page, every later one
    // becomes pages after the current page; an empty document gets pages
    // only. Files that are neither image nor PDF are skipped; an unreadable
    // or locked PDF or a broken image is reported in *error (the others are
    // inserted). True when something was inserted.
    bool addDataFromFiles(const QStringList &paths, QString *error = nullptr);
    bool addDataFromFileURLs(const QList<QUrl> &urls, QString *error = nullptr);
    // The first kind the data holds, in this order of preference: files,
    // PDF, images, (PostScript refused), rich text, plain text. False, with
    // a reason in *error when the data was there but unusable, when nothing
    // was inserted.
    bool insertFromMimeData(const QMimeData *mime, QString *error = nullptr);
    static bool canInsertFromMimeData(const QMimeData *mime);
    // A PDF: a single page of a size that is no standard page size becomes
    // an image object on the editing page (unless `append`), else its pages
    // go in after the current page.
    bool addPDFData(const QByteArray &pdf, const QString &path, bool append, QString *error = nullptr);
    // Copies of pages of open documents (objects, annotations and form
    // fields included; fields whose names are taken here are renamed) as
    // one step of Undo. At `index` they are selected and the first is
    // shown; without one they go after the page shown, whose last is shown.
    bool insertPageCopies(const RZPDFPageList &pages, std::optional<int> index = std::nullopt);
    // Copies of `pages`, of one source document at a time, and the engine
    // documents they live in; false when a page could not be copied.
    static bool copyPages(const RZPDFPageList &pages, RZPDFPageList &copies,
                          std::vector<RZPDFDocument::EnginePtr> &keep);
    // An image as an object on the editing page, or (`append`, or no page)
    // as a new page after the current page.
    bool addImage(const QImage &image, bool append, const QString &path = {});
    // A text box with the text, as wide as the page at most (wrapping then)
    // and no taller, centred on the editing page.
    bool addTextStorage(const QTextDocument &text);
    // Decodes image bytes within the bounds above; a null image when they
    // are no image, truncated or too large.
    static QImage readImage(const QByteArray &data, QString *error = nullptr);
    // A new object showing the first page of a PDF, as large as that page
    // is shown, at the origin of `page` (which may be none); none for data
    // that is no readable, unlocked PDF with a page.
    static RZPDFImprintPtr imprintWithPDFData(const QByteArray &pdf, RZPDFPage *page);
    // While set, everything inserted becomes pages at this index of the
    // page list (the thumbnails insert after their selection).
    void setPagesInsertionIndex(std::optional<int> index) { m_pagesAt = index; }

    // --- Placing ready-made objects --------------------------------------------------------------
    // With the grid on: moves the objects together so that the top-left
    // corner of the topmost one (the later one of equal tops) lands on the grid.
    void testGridTopmostItem(const RZPDFImprintList &imprints) const;
    // Objects of another document placed as one group: scaled down into the
    // editing page when larger (keeping proportions), centred, snapped and
    // inserted. False for an empty group or without an editing page.
    bool addGroup(const RZPDFImprintList &group);
    // The objects of a stamp placed as a group; each remark among them is
    // signed with the user's name when the preferences say so (else with
    // none) and dated now. Form fields and links keep their names.
    bool addStamp(const RZPDFImprintList &stamp);
    // A drawing: one path (two elements make a line annotation with the
    // editing bar's look, others a stroke object), or several paths as one
    // stroke object. Without pages, a new page of the default size carries it.
    bool addPaths(const RZBezierPathList &paths);
    // A text box of `size` holding the text, with the editing bar's look.
    bool addTextBox(const QTextDocument &text, const QSizeF &size);

private:
    // Pages of one insertion, installed with one page-list change.
    // A PDF file's pages get an outline entry named after the file, with
    // the file's own entries that led to them; indices are within `pages`.
    using FileEntry = RZPDFPageListEdit::NewEntry;
    struct Batch {
        RZPDFPageList pages;
        std::vector<RZPDFDocument::EnginePtr> extraDocuments;
        std::vector<FileEntry> fileEntries;
        // What the Edit menu calls the pages' coming in.
        RZPDFPageListEdit::Step pagesStep = RZPDFPageListEdit::Step::Unnamed;
        bool insertedObjects = false;
        // Every inserted page is selected, not only the last.
        bool selectAll = false;
        // The one step of Undo the batch makes, closed with the batch.
        std::unique_ptr<RZPDFImprintInsertion::Command> step;
    };
    bool beginBatch();
    void endBatch(bool opened);
    bool addFile(const QString &path, bool append, QString *error);
    bool placeGroup(const RZPDFImprintList &group, bool sign);
    void placeObject(const RZPDFImprintPtr &imprint);
    RZPDFPagePtr newPageForContent() const;
    void placeOnNewPage(const RZPDFImprintPtr &imprint, const RZPDFPagePtr &page,
                        const QString &outlineTitle = QString());
    void addNewPage(const RZPDFPagePtr &page, const QString &outlineTitle = QString(),
                    RZPDFPageListEdit::Step step = RZPDFPageListEdit::Step::Unnamed);

    RZPDFDocDisplay &m_view;
    std::unique_ptr<Batch> m_batch;
    std::optional<int> m_pagesAt;
};
