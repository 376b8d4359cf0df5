#pragma once

#include "kwpdf/KWPDFError.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class KWPDFAnnotation;
class KWPDFAnnotationWidget;
class KWPDFAnnotationWidgetSignature;
class KWPDFCollection;
class KWPDFCookie;
class KWPDFDigitalSignature;
class KWPDFFile;
class KWPDFFileReading;
class KWPDFFolder;
class KWPDFObject;
class KWPDFOutline;
class KWPDFPage;
class KWPDFSigningIdentity;
struct KWPDFTextPlace;
namespace kwpdf {
struct WrittenForm;
}

// Options of initWithData/initWithURL (boolean values).
inline const QString KWPDFDocumentOptionNoRemoveImprintsKey = QStringLiteral("KWPDFDocumentOptionNoRemoveImprints");
inline const QString KWPDFDocumentOptionNoRemoveRotationKey = QStringLiteral("KWPDFDocumentOptionNoRemoveRotation");
// Option of initWithData: the parts of the data that hold a sparse file's
// bytes, a list of numbers two by two ([start, end) offsets, in order). The
// rest are the file's holes, zeros the engine never reads: reading what the
// cross-reference points to, a gigabyte of holes takes no memory.
inline const QString KWPDFDocumentOptionDataRunsKey = QStringLiteral("KWPDFDocumentOptionDataRuns");

// Keys of documentAttributes: text values are QString, dates QDateTime (a date
// that cannot be parsed comes back as the stored string).
inline const QString KWPDFDocumentTitleAttribute = QStringLiteral("Title");
inline const QString KWPDFDocumentAuthorAttribute = QStringLiteral("Author");
inline const QString KWPDFDocumentSubjectAttribute = QStringLiteral("Subject");
inline const QString KWPDFDocumentKeywordsAttribute = QStringLiteral("Keywords");
inline const QString KWPDFDocumentCreatorAttribute = QStringLiteral("Creator");
inline const QString KWPDFDocumentProducerAttribute = QStringLiteral("Producer");
inline const QString KWPDFDocumentCreationDateAttribute = QStringLiteral("CreationDate");
inline const QString KWPDFDocumentModificationDateAttribute = QStringLiteral("ModDate");

// Progress of the application's exports of a document (a TIFF, a copy),
// posted under this name with the fraction under the percentage key. A
// save's own progress goes to the cookie handed into it (KWPDFCookie).
inline const QString KWPDFDocumentSaveProgressNotification = QStringLiteral("KWPDFDocumentSaveProgressNotification");
inline const QString KWPDFDocumentSavePercentage = QStringLiteral("KWPDFDocumentSavePercentage");

// Posted (by the application, from the document's willSaveOutline signal)
// just before the outline is written into the document.
inline const QString KWPDFDocumentWillSaveOutlineNotification = QStringLiteral("KWPDFDocumentWillSaveOutlineNotification");

// Encryption type numbers.
enum KWPDFEncryptionType {
    KWPDFEncryptionNone = 0,
    KWPDFEncryptionRC4_40 = 1,
    KWPDFEncryptionAES128 = 2,
    KWPDFEncryptionAES256 = 3,
    KWPDFEncryptionRC4_128 = 4,
    KWPDFEncryptionAES256R6 = 6,
    KWPDFEncryptionOther = 9999,
};

// What a save may do to the images of the written copy: make them grey,
// and bring them down to at most `maxPixelsPerInch` of their page's longer
// side (0: as they are).
struct KWPDFImageFilter {
    bool grey = false;
    int maxPixelsPerInch = 0;
    bool isNull() const { return !grey && maxPixelsPerInch <= 0; }
};

// Permission bits of /P.
enum KWPDFPermissionBit : quint32 {
    KWPDFPermissionPrint = 1u << 2,
    KWPDFPermissionModify = 1u << 3,
    KWPDFPermissionCopy = 1u << 4,
    KWPDFPermissionAnnotate = 1u << 5,
    KWPDFPermissionFillForm = 1u << 8,
    KWPDFPermissionExtract = 1u << 9,      // for accessibility
    KWPDFPermissionAssemble = 1u << 10,
    KWPDFPermissionPrintHighRes = 1u << 11,
};

// "Not found" answer of the character queries.
inline constexpr int KWPDFNotFound = -1;

// One engine document: a PDF held in memory, its page list and its security.
// Every method may be called from any thread; the document serialises access
// with its own lock (edits are expected on the main thread).
// Members live in KWPDFDocument.cpp and KWPDFDocument+{Security,Files,Outline,Forms,Imprints,Objects}.cpp.
class KWPDFDocument : public QObject, public std::enable_shared_from_this<KWPDFDocument>
{
    Q_OBJECT

public:
    using Ptr = std::shared_ptr<KWPDFDocument>;

    // nullptr when the data cannot be read. A file encrypted with a handler the
    // engine does not support still opens: locked, canUnlock() false.
    // Cancelled through `cookie` (asked now and then as the file is read and
    // its pages are listed), the opening stops and fails with
    // KWPDFError::Cancelled.
    static Ptr initWithData(const QByteArray &data, const QVariantMap &options = {},
                            KWPDFError *error = nullptr, const KWPDFCookie *cookie = nullptr);
    static Ptr initWithURL(const QString &path, const QVariantMap &options = {},
                           KWPDFError *error = nullptr);
    // Opens the file `reading` reads while its copy is made beside the
    // opening, and holds the copy once it is in. Null when the file changed
    // meanwhile (to be read again), or as initWithData.
    static Ptr initWithFileReading(const std::shared_ptr<KWPDFFileReading> &reading, KWPDFError *error = nullptr,
                                   const KWPDFCookie *cookie = nullptr);
    // The same, answered as soon as the document is open from the file's
    // reads (a file that opens before its copy is in; any other as above):
    // settleReading() tells later whether it holds the file as read.
    static Ptr initWithFileReadingBeforeCopied(const std::shared_ptr<KWPDFFileReading> &reading,
                                               KWPDFError *error = nullptr, const KWPDFCookie *cookie = nullptr);
    // What a document opened before its file's copy was in holds, once the
    // copy is: the file as read; reads of a file changed meanwhile (parts of
    // two files, perhaps); or the file as read, but with stream lengths
    // only an opening from the copy repairs. Anything but Kept must be read
    // again, and nothing is written from it. Every other document is Kept.
    enum class Settled { Kept, Changed, ReadAgain };
    // Waits for the copy the first time (any thread; later calls answer at
    // once, and alike).
    Settled settleReading() const;
    // Whether settleReading() answers without waiting.
    bool readingSettled() const;
    // A new document of one blank Letter page; a new blank portfolio.
    static Ptr blankDocument();
    static Ptr blankPortfolio();
    // A new document with no page.
    static Ptr emptyDocument();

    ~KWPDFDocument() override;

    QVariantMap options() const;
    bool wasOpenedOnSecondTry() const;

    // --- pages (0-based) ---
    int pageCount() const;
    // What closes the read-only copies of the file (on which pages are
    // recorded) that no thread holds when it runs, answering how many; the
    // next recording opens one again. It holds the copies, not the document,
    // so it may run later on any thread. Empty when there are no copies, or
    // when the document is busy on another thread now (it is not idle).
    std::function<int()> idleCopiesCloser() const;
    // Opens `count` of those copies now, on the calling thread, so that the
    // first pages recorded do not wait for them; nothing when that many are
    // open already or the document differs from its file.
    void openFileCopiesAhead(int count);
    std::vector<std::shared_ptr<KWPDFPage>> pages() const;
    // Each page in order, under the document's lock and without a copy of
    // the list (a long document's copy is fresh memory and a count taken
    // and given back on every page). `visit` must not call the document.
    void visitPages(const std::function<void(const std::shared_ptr<KWPDFPage> &)> &visit) const;
    std::shared_ptr<KWPDFPage> pageAtIndex(int index) const;
    // A long file opens with its pages placed by the page tree's counts:
    // each page's object is checked, its boxes kept and its objects of ours
    // read when the page is first used, and layouts give the pages not yet
    // read the first page's size. completePageList() walks the whole tree
    // (as a short file's opening does), reads every page and may change the
    // list where the counts lied; answers whether the list changed. Every
    // change of the page list and every writing of the file anew completes
    // it first; a save that appends an update reads only the pages it wrote.
    bool pageListComplete() const;
    bool completePageList();
    // Called (on the completing thread, with the document busy) when
    // completing the list changed it; the caller's own page list must follow.
    void setPageListChangedHandler(std::function<void()> handler);
    // A page of another document moves here (its document becomes this one);
    // a page this document already lists moves to the index.
    bool insertPage(const std::shared_ptr<KWPDFPage> &page, int index, KWPDFError *error = nullptr);
    bool removePageAtIndex(int index, KWPDFError *error = nullptr);
    // The page list becomes exactly `pages`, in that order.
    bool setPagesFromArray(const std::vector<std::shared_ptr<KWPDFPage>> &pages,
                           KWPDFError *error = nullptr);
    // A new blank page inserted at index.
    std::shared_ptr<KWPDFPage> insertBlankPage(int index, const QSizeF &size, KWPDFError *error = nullptr);

    // --- bytes ---
    // The bytes as they stand: the original bytes while nothing changed,
    // otherwise the current state written with its encryption kept.
    QByteArray dataRepresentation(KWPDFError *error = nullptr) const;
    // What is saved: every change and the pending security applied, unused
    // objects (removed pages) dropped.
    QByteArray dataRepresentationForUpdatedDocument(KWPDFError *error = nullptr);
    // The same with the images of the written copy filtered; the document
    // itself keeps its images.
    QByteArray dataRepresentationWithImageFilter(const KWPDFImageFilter &filter, KWPDFError *error = nullptr);
    // The same as the parts the file is made of, to be written one after
    // another: the file's own bytes and the update appended to them, which
    // are not joined (a long file is not copied in memory to be saved), or
    // the file written anew, or signed, as one part. Empty on failure.
    // `cookie` hears how far the writing is and may stop it.
    QByteArrayList partsForSave(const KWPDFImageFilter &filter, KWPDFError *error = nullptr,
                                KWPDFCookie *cookie = nullptr);
    // Writes what is saved to `path`; a file already there is replaced only
    // once all of it is written (cancelled, it stays as it was).
    bool writeToURL(const QString &path, KWPDFError *error = nullptr, KWPDFCookie *cookie = nullptr);
    // Writes the document as a save writes it anew (every change, with the
    // outline and metadata written back; objects nothing uses dropped; the
    // objects' numbers kept), reads it back and hands `visit` every string,
    // name and stream the written file reaches from its trailer, each object
    // once, and for a stream that draws content also what it shows as
    // strings. `visit` answers false to stop. False, with `error`, when the
    // document could not be written or read back.
    bool visitSavedTexts(const std::function<bool(const KWPDFTextPlace &)> &visit, KWPDFError *error = nullptr);
    bool updateDocData();
    bool updateDocDataWithResetPageContent(bool resetPageContent);
    int objectCount() const;
    QByteArray EOL() const;
    int EOLLength() const;
    // Bumped on every change of the document.
    quint64 generation() const;

    // --- objects ---
    // The object with this number, references inside it left as references.
    KWPDFObject objectWithNumber(int number) const;
    // Stores a value under number/generation (a new object when number is 0)
    // and answers its number, or -1. A stream value is stored with its bytes.
    int setObject(const KWPDFObject &object, int number, int generation = 0, KWPDFError *error = nullptr);
    QByteArray streamData(int number, bool decoded) const;
    // The decoded bytes, or empty (and *tooLarge set) once they would pass
    // `cap`: for streams whose whole content is loaded at once.
    QByteArray decodedStreamData(int number, qint64 cap, bool *tooLarge = nullptr) const;
    std::pair<qint64, qint64> streamRange(int number) const;
    // Every indirect object reachable from `number` (itself first), not
    // following the given dictionary keys (for example "Parent").
    std::vector<int> subobjects(int number, const QList<QByteArray> &skipKeys = {}) const;
    // Copies the object and everything it reaches (except through skipKeys)
    // into new objects; answers the copy's number or -1.
    int duplicateSubtreeFor(int number, const QList<QByteArray> &skipKeys = {});

    // --- information ---
    QVariantMap documentAttributes() const;
    // Replaces the eight standard entries as a set; other entries of the
    // information dictionary stay.
    void setDocumentAttributes(const QVariantMap &attributes);
    // The text of any entry of the information dictionary; null when absent.
    QString documentAttributeForKey(const QString &key) const;
    // The keys of every entry of the information dictionary.
    QStringList documentAttributeKeys() const;
    // Sets one entry of the information dictionary to a text; a null text
    // removes it.
    void setDocumentAttributeForKey(const QString &key, const QString &text);
    // The catalog's XMP metadata packet, decoded; empty when there is none.
    QByteArray metadataPacket() const;
    // Replaces the data of the catalog's metadata stream; false when there
    // is none.
    bool setMetadataPacket(const QByteArray &packet);
    QByteArray permanentID() const;  // first half of /ID
    QByteArray originalID() const;   // the same half
    QByteArray modifiedID() const;   // second half
    bool addIDIfNecessary();
    QString ledrinVersion() const;
    void setLedrinVersion(const QString &version);
    int pageMode() const;            // 0 none, 1 attachments, 2 outlines, 3 thumbnails, 4 full screen, 5 layers
    QString fileURL() const;
    void setFileURL(const QString &path);

    // --- security ---
    bool isLocked() const;
    bool canUnlock() const;
    // A user or owner password; the owner password upgrades a document
    // already open with user rights. A refused password changes nothing.
    bool unlockWithPassword(const QString &password);
    // True while the document is (or will be written) encrypted. The key
    // itself never leaves the engine.
    bool encryptKey() const;
    bool encryptedNoPassword() const;
    bool hasOwner() const;
    bool isOwner() const;
    bool pastDecryption() const;
    bool decryptDocDataIfNeeded();
    int encryptionType() const;
    quint32 userAccessPermissions() const;
    quint32 accessPermissions() const;
    bool accessPermissionsChanged() const;
    // Passwords or encryption were set for the next save (setUserPassword);
    // the permission bits go with them.
    bool hasPendingSecurity() const;
    // Security written at the next save. A null user password keeps the
    // current one; a null or empty owner password means none. Types 3 and 6
    // are both written as AES-256 revision 6. encryptMetadata is accepted but
    // metadata is always encrypted (the writer cannot leave it clear).
    bool setUserPassword(const QString &userPassword, const QString &ownerPassword, quint32 permissions,
                         bool encryptMetadata, int encryptionType, bool changed,
                         const QString &oldOwnerPassword, KWPDFError *error = nullptr);

    // Effective answers (owner rights grant everything).
    bool canPrint() const;
    bool canPrintFullResolution() const;
    bool canModify() const;
    bool canModifyAnnotations() const;
    bool canFillForm() const;
    bool canAssembleDocument() const;
    bool canCopy() const;
    bool canExtract() const;
    // The permission bits as written, whoever opened the document.
    bool canUserPrint() const;
    bool canUserPrintFullResolution() const;
    bool canUserModify() const;
    bool canUserModifyAnnotations() const;
    bool canUserFillForm() const;
    bool canUserAssembleDocument() const;
    bool canUserCopy() const;
    bool canUserExtract() const;
    void setCanPrint(bool on);
    void setCanPrintFullResolution(bool on);
    void setCanModify(bool on);
    void setCanModifyAnnotations(bool on);
    void setCanFillForm(bool on);
    void setCanAssembleDocument(bool on);
    void setCanCopy(bool on);
    void setCanExtract(bool on);

    // --- outline (read once, written back when saved) ---
    // The root of the outline tree (not shown); made empty when the
    // document has none. Cycles and runaway counts in the file are cut.
    std::shared_ptr<KWPDFOutline> outlineRoot();
    // The top-level entry holding the page bookmarks, or none.
    std::shared_ptr<KWPDFOutline> bookmarksOutlineRoot();
    void setBookmarksOutlineRoot(const std::shared_ptr<KWPDFOutline> &root);
    // Makes the bookmarks entry (placed last among the root's children) when
    // there is none, and answers it.
    std::shared_ptr<KWPDFOutline> createBookmarksTopLevel();

    // --- embedded files ---
    // The files of the embedded-file list, then those of file attachment
    // annotations, in page order.
    std::vector<std::shared_ptr<KWPDFFile>> attachedFiles();
    // Embeds a file in the embedded-file list (a taken name gets a number).
    bool addFileToEmbeddedFiles(const std::shared_ptr<KWPDFFile> &file, KWPDFError *error = nullptr);
    // Takes a file out of the embedded-file list; false when it is not there.
    bool removeFileFromEmbeddedFiles(const std::shared_ptr<KWPDFFile> &file);
    // The filespec dictionary of a file of this document (of the list or of
    // a file attachment annotation), as it stands; invalid when it has none.
    KWPDFObject fileSpecDictionary(const std::shared_ptr<KWPDFFile> &file);
    // Writes the file's filespec dictionary: the file takes its name and
    // description from it, and the list names the file by its new name.
    bool setFileSpecDictionary(const std::shared_ptr<KWPDFFile> &file, const KWPDFObject &dictionary);

    // --- portfolio ---
    // The folder tree of a portfolio; none for an ordinary document.
    std::shared_ptr<KWPDFCollection> collection();
    std::shared_ptr<KWPDFFolder> folderWithId(int folderId, const std::shared_ptr<KWPDFFolder> &startingAt = nullptr);
    // Puts a file node into the folder of its parentFolderId (the root when
    // that folder is gone), or takes it out.
    bool addFile(const std::shared_ptr<KWPDFFile> &file);
    bool removeFile(const std::shared_ptr<KWPDFFile> &file);

    // --- forms and scripts ---
    bool hasFields() const;
    // The widgets of the fields listed in /AcroForm /CO, in that order.
    std::vector<std::shared_ptr<KWPDFAnnotationWidget>> acroFormCalculationOrder();
    // The document-level scripts (the JavaScript name tree) as one text.
    QString embeddedJavaScriptCode() const;
    // The annotation with this object number (the same wrapper the pages
    // list), or none.
    std::shared_ptr<KWPDFAnnotation> annotationWithObjectNumber(int number);
    // One entry per signature field in page order; unsigned ones are empty.
    std::vector<std::shared_ptr<KWPDFDigitalSignature>> digitalSignatures();
    // Signs the field when the document is next saved. Not available yet:
    // answers false with an error.
    bool signDigitallyOnNextSaveWithIdentity(const std::shared_ptr<KWPDFSigningIdentity> &identity,
                                             const std::shared_ptr<KWPDFAnnotationWidgetSignature> &widget,
                                             KWPDFError *error = nullptr);

    struct Private;
    Private *d_func() const { return d.get(); }

signals:
    void willSaveOutline();

private:
    KWPDFDocument();
    // Writes the document with the page objects put back into the content;
    // for a save also the outline, the portfolio and the pending security,
    // and the written bytes are read back before they are answered. `form`
    // gets what the bytes must be when read back. One part, or for a save
    // that appends an update the file's own bytes and the update; none on
    // failure.
    QByteArrayList writeWithObjects(bool forSave, KWPDFError *error, const KWPDFImageFilter *filter = nullptr,
                                    kwpdf::WrittenForm *form = nullptr, KWPDFCookie *cookie = nullptr);
    // The parts of a save: written, signed when a signature waits, and
    // answered only once they read back as they must.
    QByteArrayList writeForSave(const KWPDFImageFilter *filter, KWPDFError *error, KWPDFCookie *cookie = nullptr);
    // Whether the document may be written: its reading settled as kept;
    // `error` says why not otherwise.
    bool readingKept(KWPDFError *error) const;
    bool userBit(quint32 bit) const;
    void setUserBit(quint32 bit, bool on);
    bool effectiveBit(quint32 bit) const;

    std::unique_ptr<Private> d;
};
