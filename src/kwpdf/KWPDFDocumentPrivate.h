#pragma once
// Inside the engine only: the state behind KWPDFDocument.

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFHeldBytes.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/shim/kwshim.h"

#include <QHash>

#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_map>

class KWPDFAnnotation;
class KWPDFCollection;
class KWPDFFileCopies;
class KWPDFFile;
class KWPDFOutline;

namespace kwpdf {
// A document's lock; a thread checker is told when it comes and goes, since the
// standard library's mutexes never say so and a later lock at the same
// address would otherwise inherit its lock order.
std::shared_ptr<std::recursive_mutex> makeDocumentLock();
// Moves KWPDFPage::geometryEpoch on.
void noteDocumentChange();
} // namespace kwpdf

struct KWPDFDocument::Private
{
    // One thread at a time touches the MuPDF document. The lock is shared
    // with page objects whose appearance still lives in this document, so
    // it outlives the document object when they do.
    std::shared_ptr<std::recursive_mutex> lockHolder = kwpdf::makeDocumentLock();
    std::recursive_mutex &mutex = *lockHolder;
    kw_doc *pdf = nullptr;
    KWPDFHeldBytes original;
    QVariantMap options;
    QString fileURL;
    bool repaired = false;
    bool unsupportedSecurity = false;
    bool locked = false;
    bool dirty = false;
    std::atomic<quint64> generation{1};
    std::vector<std::shared_ptr<KWPDFPage>> pages;

    // Security as read from the file.
    bool fileEncrypted = false;
    int fileType = KWPDFEncryptionNone;
    int revision = 0;
    quint32 filePermissions = 0xFFFFFFFCu;
    bool userAuth = false;
    bool ownerAuth = false;
    bool emptyUserPassword = false;  // opens without a password
    bool ownerDistinct = false;      // an owner password other than the user's exists
    // Passwords that unlocked the document (null when not known); kept only
    // in memory to re-derive keys and to keep passwords across a save.
    QString knownUser;
    QString knownOwner;

    // Edited permissions and the security of the next write.
    quint32 userPermissions = 0xFFFFFFFCu;
    bool permissionsChanged = false;
    bool pending = false;
    QString pendingUser;
    QString pendingOwner;
    int pendingType = KWPDFEncryptionNone;
    // A new owner password for an AES-256 file opened by its owner alone:
    // sealed over the file's own key at save, the user's entry kept as it
    // is (its password is not known). Null when none; goes with
    // permissionsChanged.
    QString resealOwner;

    // One wrapper per annotation object.
    std::unordered_map<int, std::weak_ptr<KWPDFAnnotation>> annotations;
    // The outline once read; written back at save.
    std::shared_ptr<KWPDFOutline> outline;
    bool outlineRead = false;
    // The embedded-file list once read.
    std::vector<std::shared_ptr<KWPDFFile>> files;
    bool filesRead = false;
    std::shared_ptr<KWPDFCollection> collection;
    bool collectionRead = false;

    // True when saving can hand back the file's own bytes: nothing was
    // edited, no page objects wait to be written, no security is pending and
    // the file read cleanly. An outline or portfolio that was read is held
    // as objects whose edits do not mark the document, so they rule it out.
    bool unchangedSinceRead() const;
    void touch()
    {
        dirty = true;
        ++generation;
        kwpdf::noteDocumentChange();
        differsFromFile = true;
        fileCopies.reset();
    }
    // Read-only copies of the file, on which pages are recorded without
    // this lock while the document is exactly as read (made when first
    // asked for). Dropped for good at the first change: from then on only
    // this document shows what its pages hold.
    std::shared_ptr<KWPDFFileCopies> fileCopies;
    bool differsFromFile = false;
    // The copies, or null once the document is no longer as read. With the
    // lock held.
    std::shared_ptr<KWPDFFileCopies> copiesWhileAsRead();
    // The password whose keys the document holds now (UTF-8) and MuPDF's
    // answer to it (2 user, 4 owner, 6 both); empty, answering 0, when the
    // file opens without one.
    QByteArray keysPassword(int *answer) const;
    // The MuPDF document written (kw_write_opts' encrypt and garbage) into
    // `written` and opened from there; null when that fails or the bytes
    // do not open without a password and without rebuilding. `overBudget`
    // tells whether it failed for passing the opening's memory bound.
    kw_doc *openRewritten(int encrypt, int garbage, KWPDFHeldBytes *written, bool *overBudget);
    // The bytes copies read instead of the file when the document was
    // rebuilt but could not be read back (an encrypted file): the document
    // written decrypted, under its own numbers, so copies need neither a
    // rebuilding nor a password. Empty otherwise.
    KWPDFHeldBytes copiesSource;
    // Rebuilds the page list from the page tree (keeps wrappers of pages
    // that are still there).
    bool loadPages(KWPDFDocument *q, KWPDFError *error);
    bool loadPageList(KWPDFDocument *q, KWPDFError *error);
    // Opens `bytes` as initWithData opens its data.
    static Ptr openHeld(const KWPDFHeldBytes &bytes, const QVariantMap &options, KWPDFError *error,
                        const KWPDFCookie *cookie);
    // Opens the settled copy of the file `reading` read, as openHeld.
    static Ptr openCopy(const std::shared_ptr<KWPDFFileReading> &reading, KWPDFError *error,
                        const KWPDFCookie *cookie);
    // Gives unreadable stream lengths the length the file shows (every save
    // would fail on them); left pending while the file is read before its
    // copy is settled, unless `waitForCopy`.
    void repairLengths(bool waitForCopy = false);
    std::atomic<bool> lengthsPending{false};
    // The file read before its copy was in (set before any other thread sees
    // the document), and what its settling found: a Settled, or -1 before.
    std::shared_ptr<KWPDFFileReading> reading;
    std::mutex settleMutex;
    std::atomic<int> settled{int(Settled::Kept)};
    // The pages placed by the tree's counts (a long file's opening); false
    // when the counts do not add up or the first page is none.
    bool listPagesByCounts(KWPDFDocument *q);
    // Pages listed by counts and not all checked yet: layouts give unchecked
    // pages `provisional` (the first page's boxes, kept before any other
    // thread sees the document).
    std::atomic<bool> pagesUnchecked{false};
    KWPDFPage::Geometry provisional;
    std::function<void()> pageListChanged;
    // With the lock held: checks a page listed by counts when first used
    // (completes the list when its object is no page), reads its objects of
    // ours and keeps its boxes.
    void checkPage(const KWPDFPage *page, const std::shared_ptr<KWPDFDocument> &owner);
    // With the lock held: the full walk of the tree after a listing by
    // counts (nothing when there was none); answers whether the list changed.
    bool completeList(KWPDFDocument *q);
    // The list made what the walk found (`count` pages `nums` with their
    // boxes `infos`): pages kept by object number, new ones read.
    bool applyList(KWPDFDocument *q, const int *nums, int count, const kw_page_info *infos);
    // A page first seen: its objects of ours read and the boxes `info`
    // (from the walk) kept.
    void readNewPage(KWPDFPage *page, const kw_page_info &info, const std::shared_ptr<KWPDFDocument> &self);
    // Keeps `info` as the page's boxes read at `generation` of `doc`, as
    // KWPDFPage::geometry() does with what it reads (the page list's walk
    // reads every page's boxes while it has the page's object at hand).
    static KWPDFPage::Boxes keepGeometry(const KWPDFPage &page, const kw_page_info &info,
                                         const std::shared_ptr<KWPDFDocument> &doc, quint64 generation);
    bool lengthsChecked = false;
    void renumber();
    // With the lock held: the first page whose object is `num`, or null.
    // Looked up in a table made when first asked for after the list
    // changed: a scan of the list for each destination read cost an outline
    // of a long document its length times the document's.
    std::shared_ptr<KWPDFPage> pageWithObjectNumber(int num);
    std::unordered_map<int, int> pageIndexByNumber;
    // The named destinations as read for one state of the document (see
    // kwpdf::lookupDestination); with the lock held.
    struct NamedDestinations {
        quint64 generation = 0;
        const kw_doc *pdf = nullptr;
        QHash<QByteArray, KWPDFObject> byName;
        KWPDFObject inCatalog;
    };
    std::optional<NamedDestinations> namedDestinations;
    // A page that leaves takes its fields out of the form, so that nothing
    // saved leads to it; the same page coming back puts them back as they
    // were. Not while the page list is only rearranged.
    bool detachFields(const std::shared_ptr<KWPDFPage> &page, KWPDFError *error);
    void restoreFields(const KWPDFPage &page);
    // Drops the record of a page that went over to another document.
    void forgetFields(const KWPDFPage &page);
    // How a page's fields left the form (the shim's removal triples), and
    // when, so that pages coming back together put theirs back in the
    // reverse order.
    struct DetachedFields {
        std::weak_ptr<KWPDFPage> page;
        std::vector<int> removals;
        quint64 serial = 0;
    };
    std::vector<DetachedFields> detached;
    DetachedFields *detachedOf(const KWPDFPage &page);
    bool rearranging = false;
    quint64 detachSerial = 0;
    void readSecurity();
    // AES-256 opened by the owner alone: the permissions can be sealed again
    // under the file key, keeping both passwords.
    bool canResealPermissions() const;
    // Brings an existing XMP packet in step with the Info dictionary.
    void bringMetadataInStep();
    // The standard Info entries an edit took out since the file was read:
    // their XMP properties go too. Those the file never held stay in the
    // packet, which may be all that holds them.
    QStringList infoKeysRemoved;
    // Records the standard entries of `had` that the Info dictionary no
    // longer holds.
    void noteInfoKeysRemoved(const QStringList &had);
    QStringList standardInfoKeysHeld() const;
    // Whether the XMP packet still holds every text of the file's own (see
    // KWPDFXmp::keepsTexts), so that an update appended leaves no replaced
    // text readable in the revision below it.
    bool metadataKeepsFileTexts() const;
    // The user password of the current file if the engine knows it.
    bool currentUserPassword(QString *out) const;

    // --- objects, with the lock held by the caller ---
    KWPDFObject get(int num, const std::shared_ptr<KWPDFDocument> &owner) const;
    // One entry of dictionary `num` (invalid when absent), without
    // converting the rest of the dictionary.
    KWPDFObject getKey(int num, const QByteArray &key, const std::shared_ptr<KWPDFDocument> &owner) const;
    // Writes a value (a new object when num is 0) without marking every
    // page changed; answers the number or -1.
    int put(const KWPDFObject &value, int num = 0);
    bool putKey(int num, const QByteArray &key, const KWPDFObject &value);
    int rootNumber() const;
    // Strips the application objects from a page seen for the first time.
    void readImprints(KWPDFPage *page, const std::shared_ptr<KWPDFDocument> &owner);
    // Writes the application objects, outline and pending appearances of the
    // pages into `scratch`, a fresh copy of this document.
    bool writeImprints(kw_doc *scratch, KWPDFError *error);
    bool hasContentImprints() const;
    // Writes the outline tree into the document (before a save).
    void writeOutline(const std::shared_ptr<KWPDFDocument> &owner);
    // Writes the portfolio's folders and file keys (before a save).
    void writeCollection(const std::shared_ptr<KWPDFDocument> &owner);
    // Redraws annotations whose appearance is stale.
    void updateAppearances();
};

namespace kwpdf {
KWPDFError errorFrom(const kw_status &st);
// Writes `doc` into `out`, piece by piece as the writer goes: no copy of the
// whole is made on the way. Room for `expected` bytes is taken at once (only
// what is written is touched), so the array is not moved as it grows; room
// left largely unused is given back (in place) afterwards. Cancelled
// through `cookie`, the writer stops at its next piece and fails.
bool writeInto(kw_doc *doc, const kw_write_opts &opts, qsizetype expected, QByteArray *out, kw_status *st,
               const KWPDFCookie *cookie = nullptr);
// Encryption type number -> the writer's method (see kw_write_opts); -2 when
// it cannot be written.
int writerMethod(int type);
// The encryption type number of a file's security as MuPDF reads it.
int encryptionTypeOf(const kw_crypt_info &info);
// Clears a password's characters before it is released.
void wipe(QString &s);
void wipe(QByteArray &b);
// What the bytes of a save must be when read back: opened with `opener`
// (when they need a password), `pages` pages under the encryption the
// writer method `method` makes (0 none).
struct WrittenForm {
    QString opener;
    int method = 0;
    int pages = 0;
    // Set for a writing that only looks at what a save writes: the document
    // is written anew with its objects' numbers kept (nothing merged or
    // numbered anew), and the copy read back is handed here before it goes.
    std::function<void(kw_doc *)> inspect;
    WrittenForm() = default;
    WrittenForm(const WrittenForm &) = delete;
    WrittenForm &operator=(const WrittenForm &) = delete;
    ~WrittenForm() { wipe(opener); }
};
// Reads `bytes` back and answers whether they are what `form` says; false
// with `error` set when they do not open, do not take the password, or lost
// pages or their encryption on the way.
bool checkWritten(const QByteArray &bytes, const WrittenForm &form, KWPDFError *error);
// Values to and from the shim's trees (toValue's tree is freed with kw_value_free).
KWPDFObject fromValue(const kw_value *value, const std::weak_ptr<KWPDFDocument> &document);
kw_value *toValue(const KWPDFObject &object);
bool hasInlineData(const KWPDFObject &object);
QByteArray inlineData(const KWPDFObject &object);

// Runs `fn` with `doc` locked and its private state, or answers `fallback`
// when it is not the page's usable document.
template<typename T, typename Fn>
T withPageDocument(const KWPDFPage *page, const std::shared_ptr<KWPDFDocument> &doc, T fallback, Fn fn)
{
    if (!doc)
        return fallback;
    KWPDFDocument::Private *d = doc->d_func();
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    // The page may have moved to another document before the lock was taken.
    if (!d->pdf || d->locked || page->document() != doc)
        return fallback;
    d->checkPage(page, doc);
    return fn(d);
}
}
