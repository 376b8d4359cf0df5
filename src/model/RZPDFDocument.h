#pragma once

#include "model/RZPDFPageBoundsRead.h"
#include "model/RZPDFPagesAhead.h"
#include "model/RZPDFShellDocument.h"
#include "platform/CompanionTable.h"
#include "platform/Document.h"
// Document.h leaves its controller incomplete; its inline accessor needs it.
#include "platform/DocumentController.h"
#include "platform/WorkItem.h"

#include <QDateTime>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KWDocInfoController;
class KWPDFDocument;
class RZPDFDocumentExport;
class RZPDFDocumentReading;
class RZPDFDocumentSaving;
class RZPDFDocumentWindows;
class KWPDFPage;
class RZPDFImprint;
class RZPDFPage;

// Announcements of a document's changes, posted on the main thread with the
// document as object.
extern const QString RZPDFPagesChangedNotification;          // "pagesChanged"
extern const QString RZPDFPagesSavedOrRevertedNotification;  // "pagesSavedOrReverted"
extern const QString RZPDFDocumentReorderedNotification;     // "documentReordered"
extern const QString RZPDFEditModeNotification;              // "editMode"
extern const QString RZPDFPreSaveNotification;               // "preSave"
extern const QString RZPDFPostSaveNotification;              // "postSave"
// A long file's pages all listed after its opening (each page's objects
// readable as any other's); posted whether or not their sizes changed.
extern const QString RZPDFPagesListedNotification;           // "pagesListed"
// User-info keys of a detailed pages-changed notification. A key is present
// only when its value was given; "endEditing" holds the string "true".
extern const QString RZPDFPageKey;                           // "page": RZPDFPagePtr
extern const QString RZPDFImprintKey;                        // "pageImprint": RZPDFImprintPtr
extern const QString RZPDFImprintRectKey;                    // "pageImprintRect": QRectF
extern const QString RZPDFImprintPrevRectKey;                // "pageImprintPrevRect": QRectF
extern const QString RZPDFEndEditingKey;                     // "endEditing"

using RZPDFPagePtr = std::shared_ptr<RZPDFPage>;
using RZPDFPageList = std::vector<RZPDFPagePtr>;
using RZPDFImprintPtr = std::shared_ptr<RZPDFImprint>;

Q_DECLARE_METATYPE(RZPDFPagePtr)
Q_DECLARE_METATYPE(RZPDFImprintPtr)

// The application's document: an engine document with, beside it, the
// application's own page list, one RZPDFPage per engine page in the engine's
// order. Every change of the list is made on both sides or on neither, and
// announced. Main thread only.
class RZPDFDocument : public platform::Document, public RZPDFShellDocument {
    Q_OBJECT
public:
    using EnginePtr = std::shared_ptr<KWPDFDocument>;

    explicit RZPDFDocument(QObject *parent = nullptr);
    ~RZPDFDocument() override;

    // Makes New, New Blank Document, New Portfolio and Open produce
    // documents of this class, PDF by default.
    static void installDocumentFactory(platform::DocumentController *controller);

    // "[class] (address)" and a line per page.
    QString description() const;

    // --- The engine document --------------------------------------------------
    EnginePtr pdfDocument() const { return m_pdfDocument; }
    // Replaces the engine document as a whole (reads, filtered saves, the
    // portfolio set-up); the page list is the caller's to rebuild.
    void setPdfDocument(const EnginePtr &document);
    // Engine documents kept alive because pages of theirs live here now;
    // emptied after each PDF save.
    std::vector<EnginePtr> &extraDocuments() { return m_extraDocuments; }
    const std::vector<EnginePtr> &extraDocuments() const { return m_extraDocuments; }
    // Keeps `document` alive with this one (once).
    void keepExtraDocument(const EnginePtr &document);

    // --- Lookups ----------------------------------------------------------------
    bool isPortfolio() const override;
    int pageCount() const override;
    const RZPDFPageList &pages() const { return m_pages; }
    RZPDFPagePtr pageAtIndex(int index) const;     // null past the end
    int indexOfPage(const RZPDFPage *page) const;   // -1 when not listed
    int indexOfPage(const RZPDFPagePtr &page) const { return indexOfPage(page.get()); }
    int pageIndexOfImprint(const RZPDFImprint *imprint) const;
    RZPDFPageList pagesInRange(int location, int length) const;
    bool needsOCR() const;
    // The names of every form field, page by page in list order.
    QStringList widgetNames() const;
    // The engine document and the page list agree (same length, same engine
    // pages in the same order, every page answering this document).
    bool pageListIsConsistent() const;

    // --- The page list --------------------------------------------------------------
    // Appends to the application list only, while the list is built from the
    // engine's own pages.
    void addPage(const RZPDFPagePtr &page);
    // Each answers whether the change was made; a refused change leaves both
    // sides as they were and posts nothing.
    bool insertPage(const RZPDFPagePtr &page, int index);
    bool removePage(const RZPDFPagePtr &page);
    bool removePageAtIndex(int index);
    // Appends pages taken from other documents under a new outline entry
    // (titled "---" when `title` is null) holding the outline items that
    // pointed to them.
    bool addPages(const RZPDFPageList &pages, const QString &title);
    // Replaces the whole list; `pagesAnnotLinksDest` (may be empty) gives
    // each page its saved link destinations back.
    bool setPages(const RZPDFPageList &pages, const QVariantList &pagesAnnotLinksDest);
    QVariantList savePagesAnnotLinksDestArray() const;

    // --- Announcements -----------------------------------------------------------------
    void somePagesChanged();
    void somePagesChangedWithUserInfo(const QVariantMap &userInfo);
    void pageChanged(const RZPDFPagePtr &page, const RZPDFImprintPtr &imprint, const QRectF *rect,
                     const QRectF *prevRect, bool endEditing);
    void pagesSavedOrReverted();
    int editMode() const { return m_editMode; }
    void setEditMode(int mode);

    // --- Permissions (YES without an engine document) ------------------------------------
    // The file carries a valid signature: known from its reading on (the
    // window's look at the signatures says it again), it locks every
    // change permission below and the saves in place.
    bool hasValidDigitalSignatures() const { return m_hasValidDigitalSignatures; }
    void setHasValidDigitalSignatures(bool on) { m_hasValidDigitalSignatures = on; }
    bool canAssembleDocument() const;
    bool canUserAssembleDocument() const;
    bool canFillForm() const;
    bool canUserFillForm() const;
    bool canModify() const;
    bool canUserModify() const;
    bool canModifyAnnotations() const;
    bool canUserModifyAnnotations() const;
    bool canCopy() const;
    bool canUserCopy() const;
    bool canPrint() const;
    bool canUserPrint() const;
    bool canPrintFullResolution() const;
    bool canUserPrintFullResolution() const;
    bool canExtract() const;
    bool canUserExtract() const;
    void setCanAssembleDocument(bool on);
    void setCanCopy(bool on);
    void setCanFillForm(bool on);
    void setCanModify(bool on);
    void setCanModifyAnnotations(bool on);
    void setCanPrint(bool on);
    void setCanPrintFullResolution(bool on);
    void setCanExtract(bool on);

    // --- Geometry ------------------------------------------------------------------
    // The document's own page layout when set, else the application's.
    QPageLayout printInfo() const;
    void setPrintInfo(const QPageLayout &layout);
    // The application's page layout: Letter, or A4 where the locale measures
    // in metric, portrait, unless set.
    static QPageLayout sharedPrintInfo();
    static void setSharedPrintInfo(const QPageLayout &layout);
    int defaultPageRotationWhenNone() const override;
    QRectF defaultPageSizeForCreation() const override;
    static QRectF defaultPageSizeWhenNone();
    // Union of the page bounds with its origin at (0, 0), computed once and
    // kept until resetDocumentBounds.
    QRectF bounds();
    void resetDocumentBounds();
    QRectF boundsOfPage(int index) const;
    // boundsOfPage of every page, in order: cheaper than page by page. The
    // list is shared, not copied: a long document's layouts ask for it
    // several times before its first frame.
    std::shared_ptr<const std::vector<QRectF>> boundsOfPages() const;
    int rotationOfPage(int index) const;
    QRectF boundsOfFacingPage(int index, bool facingPageOne) const;

    // --- Information ----------------------------------------------------------------
    // The document's own information controller, pointed at this document.
    KWDocInfoController *infoController();

    // --- What the application shell asks -------------------------------------------------
    void setBlankPage(const QRectF &rect, int rotation) override;
    void setPortfolioFirstPage(int rotation) override;
    void blankDocumentInfo() override;
    bool suppressShowingPagesInWindowTitle() const override { return m_suppressShowingPagesInWindowTitle; }
    void setSuppressShowingPagesInWindowTitle(bool suppress) override;
    // Naming the document anew brings the page position back to its title.
    void setDisplayName(const QString &name) override;
    int enginePageMode() const override;
    // Through the window maker the shell installed.
    void makeWindowControllers() override;
    // An untitled document asked for as a portfolio becomes a blank
    // portfolio before its window is made.
    void becomeBlankPortfolio();
    bool shouldCloseWindow(QObject *window) override;

    // --- Companions ------------------------------------------------------------------------------
    // Every companion of the document, made with it and reached by class
    // (`X::of(document)` asks here).
    platform::CompanionTable &companions() { return m_companions; }
    const platform::CompanionTable &companions() const { return m_companions; }
    // Companions from the folders above the document (its search, which
    // makes edits the document stands below), made with every document made
    // afterwards, after its own, in the order added.
    template <class T>
    static void addCompanionMaker()
    {
        addMaker([](RZPDFDocument &document) { document.m_companions.add<T>(new T(document)); });
    }
    // Reading files, saving and autosave, copies and exports.
    RZPDFDocumentReading &reading() const { return m_companions.get<RZPDFDocumentReading>(); }
    RZPDFDocumentSaving &saving() const { return m_companions.get<RZPDFDocumentSaving>(); }
    RZPDFDocumentExport &exports() const { return m_companions.get<RZPDFDocumentExport>(); }
    // Its windows, the commands a portfolio refuses, the sheets made on demand.
    RZPDFDocumentWindows &documentWindows() const { return m_companions.get<RZPDFDocumentWindows>(); }

    // --- Reading and writing ------------------------------------------------------------------
    // Read by reading() and written by saving(), which install themselves
    // as the document's reader and writer.
    QString fileNameExtension(const QString &type, SaveOperationType operation) const override;
    QStringList writableTypes(SaveOperationType operation) const override;
    // The save panel with the document's save options (RZPDFDocument+SavePanel.cpp).
    QObject *savePanelOptions() override;

    // Tells the information and permissions controllers the contents are new.
    void documentLoaded();
    // The page list rebuilt from the engine's pages: one wrapper per engine
    // page in engine order, keeping the wrappers that still match.
    void rewrapPagesFromEngine();

    // --- State shared by reading, saving and exports -------------------------------------------
    // Made from a picture or a converted file: the first save asks for a place.
    bool wasCreatedFromImage() const { return m_wasCreatedFromImage; }
    void setWasCreatedFromImage(bool on) { m_wasCreatedFromImage = on; }
    // The password that unlocked the document or protects its next save.
    // Kept in memory only, to write the document again; never logged.
    QString documentPassword() const { return m_documentPassword; }
    void setDocumentPassword(const QString &password) { m_documentPassword = password; }
    bool isPasswordProtected() const { return !m_documentPassword.isEmpty(); }
    // The owner password a save without encryption had to leave out of the
    // file; the next encrypted save puts it back.
    QString ownerPasswordLeftOut() const { return m_ownerPasswordLeftOut; }
    void setOwnerPasswordLeftOut(const QString &password) { m_ownerPasswordLeftOut = password; }
    bool performingOCR() const { return m_performingOCR; }
    void setPerformingOCR(bool on) { m_performingOCR = on; }
    bool performingExport() const { return m_performingExport; }
    void setPerformingExport(bool on) { m_performingExport = on; }
    // A job that goes over the pages a turn of the event loop at a time (an
    // export, headers or footers stamped) holds the document while it runs:
    // scripts neither change, save nor close it meanwhile, and autosave
    // waits. Holds nest.
    bool isHeldByPageJob() const { return m_pageJobHolds > 0; }
    void holdForPageJob(bool on) { m_pageJobHolds += on ? 1 : -1; }
    // A print panel is up.
    bool printing() const { return m_printing; }
    void setPrinting(bool on) { m_printing = on; }
    // The current write is a temporary copy.
    bool saveTempFile() const { return m_saveTempFile; }
    void setSaveTempFile(bool on) { m_saveTempFile = on; }
    // When a script last changed pages; autosaving waits 60 s after it.
    QDateTime timeOfLastAppleScriptPagesChange() const { return m_timeOfLastAppleScriptPagesChange; }
    void setTimeOfLastAppleScriptPagesChange(const QDateTime &time) { m_timeOfLastAppleScriptPagesChange = time; }

    // What a read replaces, kept until the new contents are in.
    struct ReadSnapshot {
        EnginePtr engine;
        RZPDFPageList pages;
        bool hasValidDigitalSignatures = false;
    };
    // Detaches the engine document and the page list for a new read.
    ReadSnapshot takeContentsForRead();
    // Puts them back after a read that failed.
    void restoreContentsAfterFailedRead(ReadSnapshot snapshot);
    // The page list becomes one new wrapper per engine page: those made
    // ahead (without a document) when they are over the engine's pages as
    // it lists them now, with the bounds read for them.
    void buildPagesFromEngine(RZPDFPagesAhead madeAhead = {});
    // A long file's engine lists its pages by the page tree's counts, with
    // the first page's size for those not read yet: the whole tree is walked
    // on a worker after the opening, then the layouts take the real sizes
    // (and the list follows where the counts lied). Every change of the
    // list completes it first, here on the main thread.
    void completePages();
    // Lets go of the pages of `bytes` (the file's copy) the process read
    // (platform::letReadPagesGo), on a worker: now, and again once a long
    // file's page list is complete, since the walk that completes it reads
    // across the whole file.
    void letReadPagesGo(const QByteArray &bytes);

signals:
    void pdfDocumentChanged();
    // Read, or unlocked by its open password: what the panels show of it
    // (its security among them) is read again.
    void loaded();

private:
    // The engine document of a document that had none: the bundle's blank
    // page file without its page.
    bool makeEmptyEngineDocument();
    void assertPageList() const;
    void completePagesLater();
    // The list and the layouts follow the engine's completed list.
    void followCompletedPages();
    // No page is listed by another document.
    bool noneListedElsewhere(const RZPDFPageList &pages) const;

    EnginePtr m_pdfDocument;
    std::vector<EnginePtr> m_extraDocuments;
    RZPDFPageList m_pages;
    KWDocInfoController *m_infoController = nullptr;
    std::optional<QPageLayout> m_printInfo;
    QRectF m_documentBounds;
    bool m_computedDocumentBounds = false;
    // boundsOfPages() as last read.
    mutable std::mutex m_pageBoundsMutex;
    mutable RZPDFPageBoundsRead m_pageBounds;
    bool m_hasValidDigitalSignatures = false;
    bool m_suppressShowingPagesInWindowTitle = false;
    int m_editMode = 0;
    bool m_wasCreatedFromImage = false;
    QString m_documentPassword;
    QString m_ownerPasswordLeftOut;
    std::shared_ptr<platform::WorkItem> m_pageCompletion;
    QByteArray m_bytesReadByCompletion;
    // The road holds its work only weakly: the document holds the latest
    // (one not yet run is dropped for it: both let go of the file's copy).
    std::shared_ptr<platform::WorkItem> m_readPagesLetGo;
    // The engine's list changed on a worker and is not followed yet.
    std::atomic<bool> m_pagesToFollow{false};
    bool m_performingOCR = false;
    bool m_performingExport = false;
    int m_pageJobHolds = 0;
    bool m_printing = false;
    bool m_saveTempFile = false;
    QDateTime m_timeOfLastAppleScriptPagesChange;
    static void addMaker(std::function<void(RZPDFDocument &)> make);

    // Made last and gone first: they reach into the document.
    platform::CompanionTable m_companions;
};
