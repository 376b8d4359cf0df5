// The save pipeline of KWPDFDocument: the document written with its
// security, page objects and filters, read back before it is answered.
#include "kwpdf/KWPDFCookie.h"
#include "kwpdf/KWPDFDigitalSignature.h"
#include "kwpdf/KWPDFDocument.h"

#include "kwpdf/KWPDFDocumentPrivate.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>

using Lock = std::lock_guard<std::recursive_mutex>;
using kwpdf::wipe;
using kwpdf::writerMethod;

namespace {
// An update is appended to a file only while it adds at most this share of
// the file's size (one sixteenth).
constexpr qsizetype LargestAppendedShare = 16;

// One writing's share of a save, told to the save's cookie.
struct Progress
{
    KWPDFCookie *cookie;
    double base;
    double span;
    double expected;
    int lastPercent = -1;
};

void reportProgress(void *opaque, size_t written) noexcept
{
    auto *p = static_cast<Progress *>(opaque);
    if (!p->cookie)
        return;
    const double part = p->expected > 0 ? std::min(1.0, double(written) / p->expected) : 1.0;
    const double fraction = p->base + p->span * part;
    const int percent = int(fraction * 100);
    // Never back: a writing tried again goes on from what the first showed.
    if (percent <= p->lastPercent)
        return;
    p->lastPercent = percent;
    try {
        p->cookie->progressed(fraction);
    } catch (...) {
        // A failing observer must not unwind through the writer.
    }
}

// Whether the cookie asked the writing to stop; then `error` says so.
bool cancelled(const KWPDFCookie *cookie, KWPDFError *error)
{
    if (!cookie || !cookie->isCancelled())
        return false;
    KWPDFError::set(error, KWPDFError::Cancelled, QStringLiteral("the writing was cancelled"));
    return true;
}

// Written bytes as opened (`doc`, with what the opening found), unlocked
// with `opener` when they need a password; null with `error` set when they
// do not read back.
kw_doc *unlockWritten(kw_doc *doc, const kw_open_info &info, const QString &opener, KWPDFError *error)
{
    kw_status st;
    if (!doc) {
        KWPDFError::set(error, KWPDFError::Generic, QStringLiteral("written data does not read back"));
        return nullptr;
    }
    if (info.unsupported_security) {
        kw_doc_drop(doc);
        KWPDFError::set(error, KWPDFError::Security, QStringLiteral("written data names no usable encryption"));
        return nullptr;
    }
    if (info.needs_password) {
        QByteArray o = opener.toUtf8();
        const int auth = kw_doc_authenticate(doc, o.constData(), &st);
        wipe(o);
        if (!auth) {
            kw_doc_drop(doc);
            KWPDFError::set(error, KWPDFError::Password, QStringLiteral("written data does not open"));
            return nullptr;
        }
    }
    return doc;
}

// Reads written bytes back in place (they must outlive the answer).
kw_doc *openWritten(const QByteArray &bytes, const QString &opener, KWPDFError *error)
{
    kw_open_info info;
    kw_status st;
    // Not scanned for the table sizes they ask for (a pass over all their
    // bytes, half of a 3 MB file's opening): that scan guards against what
    // a file claims, and these claims are the writer's, made from a
    // document already read (the bytes it appends to were checked then).
    long long asked = 0;
    kw_doc *doc = kw_doc_open_borrowed(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()),
                                       nullptr, [](void *) {}, nullptr, &asked, &info, &st);
    return unlockWritten(doc, info, opener, error);
}

// A file's bytes and the update written for them, opened as the one file
// they make without joining them; both must outlive the document.
kw_doc *openAppended(const QByteArray &file, const QByteArray &update, const QString &opener, KWPDFError *error)
{
    kw_open_info info;
    kw_status st;
    kw_doc *doc = kw_doc_open_written_parts(reinterpret_cast<const unsigned char *>(file.constData()),
                                            size_t(file.size()),
                                            reinterpret_cast<const unsigned char *>(update.constData()),
                                            size_t(update.size()), &info, &st);
    return unlockWritten(doc, info, opener, error);
}

// The parts of a written file as one array; one part is not copied.
QByteArray joined(const QByteArrayList &parts)
{
    return parts.size() == 1 ? parts.front() : parts.join();
}

// Whether a document read back from written bytes is what `form` says.
bool checkOpened(kw_doc *doc, const kwpdf::WrittenForm &form, KWPDFError *error)
{
    kw_status st;
    kw_crypt_info info;
    if (kw_doc_crypt_info(doc, &info, &st) != 0) {
        KWPDFError::set(error, KWPDFError::Security, kwpdf::errorFrom(st).message());
        return false;
    }
    const int method = info.encrypted ? writerMethod(kwpdf::encryptionTypeOf(info)) : 0;
    if (method != form.method) {
        KWPDFError::set(error, KWPDFError::Security,
                        QStringLiteral("written data is not encrypted as the document is"));
        return false;
    }
    const int pages = kw_doc_page_count(doc, &st);
    if (pages != form.pages) {
        KWPDFError::set(error, KWPDFError::Generic,
                        QStringLiteral("written data holds %1 pages instead of %2").arg(pages).arg(form.pages));
        return false;
    }
    return true;
}
// Puts metadata an encryption leaves in the clear back in the clear in the
// bytes `written` was read from (appended to `base` bytes of a file).
bool clearMetadataPayload(kw_doc *written, QByteArray &bytes, size_t base, KWPDFError *error)
{
    kw_status st;
    if (kw_doc_clear_metadata_payload(written, reinterpret_cast<unsigned char *>(bytes.data()), size_t(bytes.size()),
                                      base, &st) >= 0)
        return true;
    KWPDFError::set(error, KWPDFError::Security, kwpdf::errorFrom(st).message());
    return false;
}
} // namespace

bool kwpdf::checkWritten(const QByteArray &bytes, const WrittenForm &form, KWPDFError *error)
{
    kw_doc *doc = openWritten(bytes, form.opener, error);
    if (!doc)
        return false;
    const bool ok = checkOpened(doc, form, error);
    kw_doc_drop(doc);
    return ok;
}

bool kwpdf::writeInto(kw_doc *doc, const kw_write_opts &opts, qsizetype expected, QByteArray *out, kw_status *st,
                      const KWPDFCookie *cookie)
{
    qsizetype slack = 0;
#ifdef MADV_HUGEPAGE
    // A long file's bytes are written into large pages where the system
    // offers them: filled 4 KB at a time, the buffer took a fault for each,
    // and on a virtual machine those faults cost more than the writing.
    // The buffer is reserved a large page longer, so that it holds a whole
    // aligned one wherever it starts: reserved at the size alone, a 3 MB
    // file's held one only about half the time.
    constexpr std::uintptr_t largePage = std::uintptr_t(2) << 20;
    slack = expected >= qsizetype(largePage) ? qsizetype(largePage) : 0;
    out->reserve(expected + slack);
    const auto from = (reinterpret_cast<std::uintptr_t>(out->data()) + largePage - 1) & ~(largePage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(out->data()) + std::uintptr_t(out->capacity())) & ~(largePage - 1);
    if (from < to)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    out->reserve(expected);
#endif
    struct Sink {
        QByteArray *out;
        const KWPDFCookie *cookie;
    } sink{out, cookie};
    const kw_sink append = [](void *opaque, const unsigned char *data, size_t n) noexcept {
        auto *s = static_cast<Sink *>(opaque);
        // Cancelled, the writer stops at its next piece and fails.
        if (s->cookie && s->cookie->isCancelled())
            return -1;
        try {
            s->out->append(reinterpret_cast<const char *>(data), qsizetype(n));
            return 0;
        } catch (...) {
            return -1; // out of memory: the writer stops and fails
        }
    };
    if (kw_doc_write_to(doc, &opts, append, &sink, st) != 0)
        return false;
    // Written well short of what was expected, the bytes are moved into a
    // buffer that fits them.
    if (out->capacity() - slack > 2 * out->size()) {
        out->squeeze();
        return true;
    }
#ifdef MADV_DONTNEED
    // The reserve past the written bytes gives back the memory a large page
    // took there: a file rewritten as it opens is held for as long as its
    // document.
    if (slack > 0) {
        constexpr std::uintptr_t smallPage = 4096;
        const auto start = reinterpret_cast<std::uintptr_t>(out->constData());
        const auto unused = (start + std::uintptr_t(out->size()) + 1 + smallPage - 1) & ~(smallPage - 1);
        const auto end = (start + std::uintptr_t(out->capacity())) & ~(smallPage - 1);
        if (unused < end)
            madvise(reinterpret_cast<void *>(unused), end - unused, MADV_DONTNEED);
    }
#endif
    return true;
}

bool KWPDFDocument::Private::unchangedSinceRead() const
{
    // A sparse file's bytes would be written with its holes, as zeros: its
    // objects are written anew.
    if (!pdf || dirty || original.hasHoles() || original.bytes().isEmpty() || fileEncrypted || pending
        || permissionsChanged || outlineRead || collectionRead || hasContentImprints())
        return false;
    // The engine's own record catches any change made past our flag.
    kw_status st;
    return kw_doc_has_changes(pdf, &st) == 0 && kw_doc_was_repaired(pdf, &st) == 0;
}

QByteArray KWPDFDocument::dataRepresentationForUpdatedDocument(KWPDFError *error)
{
    return joined(writeForSave(nullptr, error));
}

QByteArray KWPDFDocument::dataRepresentationWithImageFilter(const KWPDFImageFilter &filter, KWPDFError *error)
{
    return joined(writeForSave(filter.isNull() ? nullptr : &filter, error));
}

QByteArrayList KWPDFDocument::partsForSave(const KWPDFImageFilter &filter, KWPDFError *error, KWPDFCookie *cookie)
{
    return writeForSave(filter.isNull() ? nullptr : &filter, error, cookie);
}

QByteArrayList KWPDFDocument::writeForSave(const KWPDFImageFilter *filter, KWPDFError *error, KWPDFCookie *cookie)
{
    Lock lock(d->mutex);
    kwpdf::WrittenForm form;
    const QByteArrayList written = writeWithObjects(true, error, filter, &form, cookie);
    if (written.isEmpty() || !kwpdf::hasPendingSignature(*this))
        return written;
    // The signature is appended to bytes already read back: what it added
    // is read back again.
    const QByteArray signedBytes = kwpdf::appendPendingSignature(*this, joined(written), error);
    if (signedBytes.isEmpty() || !kwpdf::checkWritten(signedBytes, form, error))
        return {};
    return {signedBytes};
}

namespace {

// The security a writing puts on the bytes and the password that opens
// them, wiped when it goes.
struct WriteSecurity {
    int encrypt = -1;
    int clearMetadata = 0;
    int permissions = 0;
    QByteArray user, owner;
    QString opener;
    WriteSecurity() = default;
    WriteSecurity(const WriteSecurity &) = delete;
    WriteSecurity &operator=(const WriteSecurity &) = delete;
    ~WriteSecurity()
    {
        wipe(user);
        wipe(owner);
        wipe(opener);
    }
};

// The security of a writing: the file's own kept, passwords set anew, or
// edited permissions sealed in. False with `error` when it cannot be
// written.
bool chooseSecurity(KWPDFDocument::Private &d, bool forSave, WriteSecurity *security, KWPDFError *error)
{
    WriteSecurity &s = *security;
    const auto knownOpener = [&d] {
        return !d.knownOwner.isNull() ? d.knownOwner : (d.knownUser.isNull() ? QString() : d.knownUser);
    };
    if (!forSave) {
        s.encrypt = -1;
        s.opener = knownOpener();
    } else if (d.pending) {
        s.encrypt = writerMethod(d.pendingType);
        // Passwords set anew leave the metadata in the clear, as the
        // document asks of the engine (AES; RC4 encrypts it always).
        s.clearMetadata = 1;
        s.user = d.pendingUser.toUtf8();
        // No owner password of its own: the user password serves as both.
        s.owner = d.pendingOwner.isEmpty() ? s.user : d.pendingOwner.toUtf8();
        s.permissions = int(d.userPermissions);
        s.opener = d.pendingUser;
    } else if (d.permissionsChanged && d.fileEncrypted && d.canResealPermissions()
               && !d.currentUserPassword(&s.opener)) {
        // The user password is not known (AES-256 opened by the owner): the
        // encryption is kept as it is, with the new permissions (and a new
        // owner password) sealed in.
        kw_status sealed;
        QByteArray newOwner = d.resealOwner.toUtf8();
        const int resealed = kw_doc_reseal_permissions(d.pdf, int(d.userPermissions),
                                                       d.resealOwner.isNull() ? nullptr : newOwner.constData(),
                                                       &sealed);
        wipe(newOwner);
        if (resealed != 0) {
            KWPDFError::set(error, KWPDFError::Security, kwpdf::errorFrom(sealed).message());
            return false;
        }
        s.encrypt = -1;
        s.opener = d.resealOwner.isNull() ? d.knownOwner : d.resealOwner;
    } else if (d.permissionsChanged && d.fileEncrypted) {
        QString u;
        if (!d.currentUserPassword(&u) || (d.ownerDistinct && d.knownOwner.isNull())) {
            KWPDFError::set(error, KWPDFError::Password, QStringLiteral("owner password required"));
            return false;
        }
        s.encrypt = writerMethod(d.fileType);
        s.clearMetadata = 1;
        s.user = u.toUtf8();
        s.owner = d.ownerDistinct ? d.knownOwner.toUtf8() : s.user;
        s.permissions = int(d.userPermissions);
        s.opener = u;
    } else {
        s.encrypt = -1;
        s.opener = knownOpener();
    }
    if (s.encrypt < -1) {
        KWPDFError::set(error, KWPDFError::Security, QStringLiteral("this encryption cannot be written"));
        return false;
    }
    return true;
}

// A save whose changes take nothing out of the file (the time every save
// records, a page turned; see kw_doc_takes_appended_update) keeps the file's
// bytes and appends the changes as an update, as other programs do: a file
// read as stored (none rebuilt on opening), with its own security. Anything
// else (a page or a note removed, content rewritten, the application's
// objects put into the content, a filter) is written anew, without the
// objects nothing uses, so no earlier revision keeps what an edit took out.
bool appendable(KWPDFDocument::Private &d, bool forSave, const KWPDFImageFilter *filter)
{
    kw_status st;
    return forSave && !filter && !d.hasContentImprints() && !d.pending && !d.permissionsChanged && !d.repaired
        && !d.original.hasHoles() && kw_doc_takes_appended_update(d.pdf, &st) == 1 && d.metadataKeepsFileTexts();
}

// The first writing of the document: the file written anew, or the update
// appended to the file's own bytes (which are not copied: the saved file is
// those bytes followed by it).
struct FirstWriting {
    // Without page objects to put into the content or images to filter, the
    // document is written once, dropping unused objects on the way (the
    // writer only reads the document to find them). Otherwise a scratch copy
    // is read back from a first writing and changed and written instead.
    bool once = false;
    bool append = false;
    // Set by the caller: whether the save may append (appendable(), asked
    // before the writing; false for a writing tried again).
    bool mayAppend = false;
    // Whether objects added since the file was read (or page objects put
    // into the copy) may bring duplicates to merge.
    bool mayShare = false;
    kw_write_opts opts = {};
    QByteArray file; // the file's own bytes
    QByteArray bytes;
    Progress progress{};
};

// The file written anew in place of an appended update (keeping its
// security, so no password is needed); the progress shown does not go back.
bool writeAnew(KWPDFDocument::Private &d, FirstWriting &w, kw_status *st)
{
    w.append = false;
    w.opts.append = 0;
    w.opts.garbage = 1;
    w.opts.progress = nullptr;
    w.bytes = QByteArray();
    return kwpdf::writeInto(d.pdf, w.opts, w.file.size(), &w.bytes, st, w.progress.cookie);
}

bool writeFirst(KWPDFCookie *cookie, KWPDFDocument::Private &d, bool forSave, const KWPDFImageFilter *filter,
                const WriteSecurity &security, FirstWriting *first, KWPDFError *error)
{
    FirstWriting &w = *first;
    w.opts.encrypt = security.encrypt;
    w.opts.clear_metadata = security.clearMetadata;
    w.opts.permissions = security.permissions;
    w.opts.user_password = security.user.constData();
    w.opts.owner_password = security.owner.constData();
    w.once = !filter && !d.hasContentImprints();
    kw_status st;
    w.append = w.mayAppend && w.opts.encrypt == -1;
    // Asked before the writing, which compresses the changed streams (a
    // writing tried again after an update that was not kept asks after it:
    // the first answer stands too).
    w.mayShare = w.mayShare || !w.once || kw_doc_gained_shareable(d.pdf, &st) != 0;
    w.opts.garbage = w.once && forSave && !w.append ? 1 : 0;
    w.opts.append = w.append ? 1 : 0;
    // The streams changed since the file was read are compressed in the
    // first writing already (the others are kept as the file stored them):
    // the second copies them as they are, and compresses only what was put
    // into the copy read back.
    w.opts.compress = 1;
    w.file = d.original.bytes();
    const qsizetype read = w.file.size();
    const int shown = w.progress.lastPercent;
    w.progress = Progress{cookie, 0.0, w.once ? 1.0 : 0.5, double(std::max<qsizetype>(read, 1))};
    w.progress.lastPercent = shown;
    w.opts.progress = reportProgress;
    w.opts.opaque = &w.progress;
    // Room for all of what is written: an update adds at most a sixteenth of
    // the file (or the file is written anew), and a buffer that grew past
    // its reserve would be copied into one in small pages.
    const qsizetype room = w.append ? read / LargestAppendedShare + 64 * 1024 : read;
    bool written = kwpdf::writeInto(d.pdf, w.opts, room, &w.bytes, &st, cookie);
    // A small file would grow by a good part of itself with every save that
    // appends (the update's table and trailer alone take a few hundred
    // bytes): it is written anew instead, as it costs little.
    if (written && w.append && w.bytes.size() > read / LargestAppendedShare)
        written = writeAnew(d, w, &st);
    if (!written && cancelled(cookie, error))
        return false;
    if (!written) {
        KWPDFError::set(error, kwpdf::errorFrom(st).code(), kwpdf::errorFrom(st).message());
        return false;
    }
    return true;
}

// The first writing read back with the password meant to open it. An
// appended update must also read as stored, its table leading back to the
// file's own with no table rebuilt (offsets counted from any other end of
// the file's bytes would not): one that does not is not kept, and the file
// is written anew. Null with `error` when it does not read back.
kw_doc *readBackFirst(KWPDFDocument::Private &d, FirstWriting &w, const kwpdf::WrittenForm &expected,
                      KWPDFError *error)
{
    kw_status st;
    kw_doc *scratch = w.append ? openAppended(w.file, w.bytes, expected.opener, nullptr)
                               : openWritten(w.bytes, expected.opener, error);
    if (w.append && (!scratch || !checkOpened(scratch, expected, nullptr) || kw_doc_was_repaired(scratch, &st) != 0)) {
        kw_doc_drop(scratch);
        if (!writeAnew(d, w, &st)) {
            if (!cancelled(w.progress.cookie, error))
                KWPDFError::set(error, kwpdf::errorFrom(st).code(), kwpdf::errorFrom(st).message());
            return nullptr;
        }
        scratch = openWritten(w.bytes, expected.opener, error);
    }
    if (!scratch)
        return nullptr;
    // Metadata the encryption leaves in the clear comes out of the writer
    // encrypted: it is put back in the clear in the written bytes, before
    // anything reads them again.
    if (!clearMetadataPayload(scratch, w.bytes, w.append ? size_t(w.file.size()) : 0, error)) {
        kw_doc_drop(scratch);
        return nullptr;
    }
    return scratch;
}

// The copy read back made what is saved: the application's page objects put
// into its content, its pictures filtered, equal objects merged and the
// objects numbered anew where that is wanted; written again and read back
// when any of that changed it. Takes the copy.
QByteArrayList finishFromCopy(KWPDFDocument *q, KWPDFDocument::Private &d, bool forSave,
                              const KWPDFImageFilter *filter, FirstWriting &w, kw_doc *scratch,
                              const kwpdf::WrittenForm &expected, KWPDFError *error)
{
    KWPDFCookie *cookie = w.progress.cookie;
    kw_status st;
    // Objects dropped in memory leave their numbers behind, and each save
    // would list them again, so a file saved over and over grew. A saved
    // file lists only the objects it holds. Numbering anew changes the
    // document it runs on: only the copy read back is renumbered, and not
    // under a pending signature, which names its field by its number here.
    const bool renumber = forSave && !kwpdf::hasPendingSignature(*q) && !expected.inspect;
    // The application's page objects go back into the content of the copy.
    if (!w.once && !d.writeImprints(scratch, error)) {
        kw_doc_drop(scratch);
        return {};
    }
    // Filters change only the copy being written.
    if (!w.once && filter
        && kw_doc_filter_images(scratch, filter->grey ? 1 : 0, std::max(0, filter->maxPixelsPerInch), &st) < 0) {
        kw_doc_drop(scratch);
        KWPDFError::set(error, kwpdf::errorFrom(st).code(), kwpdf::errorFrom(st).message());
        return {};
    }
    // Pages copied one at a time each brought their own copy of the same
    // fonts and pictures: equal objects become one, so a resource the
    // pages share is stored once. (Merging renumbers references, so not
    // under a pending signature either.) A failure here only costs size.
    const bool shared = !w.append && renumber && w.mayShare && kw_doc_share_duplicates(scratch, &st) > 0;
    if (w.once && !shared && (w.append || !renumber || kw_doc_unused_numbers(scratch, &st) <= 0)) {
        const bool answered = !forSave || checkOpened(scratch, expected, error);
        if (answered && expected.inspect)
            expected.inspect(scratch);
        kw_doc_drop(scratch);
        if (!answered)
            return {};
        if (cookie)
            cookie->progressed(1.0);
        if (w.append)
            return {w.file, w.bytes};
        return {w.bytes};
    }
    kw_write_opts second = {};
    second.encrypt = -1;
    second.garbage = renumber ? 2 : forSave ? 1 : 0;
    second.compress = 1;
    // After a first writing that already reported the whole save, the
    // renumbering copy adds nothing to show.
    Progress progress{cookie, w.once ? 1.0 : 0.5, w.once ? 0.0 : 0.5, double(w.bytes.size())};
    second.progress = reportProgress;
    second.opaque = &progress;
    QByteArray out;
    const bool rewritten =
        !cancelled(cookie, error) && kwpdf::writeInto(scratch, second, w.bytes.size(), &out, &st, cookie);
    kw_doc_drop(scratch);
    if (!rewritten) {
        if (!cancelled(cookie, error))
            KWPDFError::set(error, kwpdf::errorFrom(st).code(), kwpdf::errorFrom(st).message());
        return {};
    }
    // What is answered is what the user gets: it is read back as well.
    kw_doc *rewrittenCopy = openWritten(out, expected.opener, error);
    const bool answered = rewrittenCopy && clearMetadataPayload(rewrittenCopy, out, 0, error)
        && (!forSave || checkOpened(rewrittenCopy, expected, error));
    if (answered && expected.inspect)
        expected.inspect(rewrittenCopy);
    kw_doc_drop(rewrittenCopy);
    if (!answered)
        return {};
    if (cookie)
        cookie->progressed(1.0);
    return {out};
}

} // namespace

QByteArrayList KWPDFDocument::writeWithObjects(bool forSave, KWPDFError *error, const KWPDFImageFilter *filter,
                                               kwpdf::WrittenForm *form, KWPDFCookie *cookie)
{
    Lock lock(d->mutex);
    if (!d->pdf || d->locked) {
        KWPDFError::set(error, KWPDFError::Locked, QStringLiteral("document is locked"));
        return {};
    }
    // Nothing is written from reads the file may have changed under.
    if (!readingKept(error) || cancelled(cookie, error))
        return {};
    // What the written bytes must be when read back.
    kwpdf::WrittenForm ownForm;
    kwpdf::WrittenForm &expected = form ? *form : ownForm;
    const auto countPages = [&] {
        kw_status st;
        expected.pages = kw_doc_page_count(d->pdf, &st);
    };
    // A save that hands back the file's own bytes, or appends an update to
    // them, reads only what it writes: a page not read yet is in the file as
    // it stands, its objects of ours in its content, and stays so in the
    // revision below the update. Any other writing reads every page first
    // (see completeList): their objects of ours go back into the content
    // the writer's own way, and a page tree the full walk mends is written
    // mended.
    if (forSave && !filter && !expected.inspect && d->unchangedSinceRead()) {
        countPages();
        if (cookie) {
            cookie->progressed(0.0);
            cookie->progressed(1.0);
        }
        return {d->original.bytes()};
    }
    if (forSave) {
        emit willSaveOutline();
        d->writeOutline(shared_from_this());
        d->writeCollection(shared_from_this());
        d->bringMetadataInStep();
    }
    d->updateAppearances();
    const bool mayAppend = !expected.inspect && appendable(*d, forSave, filter);
    if (!mayAppend)
        d->completeList(this);
    countPages();
    WriteSecurity security;
    if (!chooseSecurity(*d, forSave, &security, error))
        return {};
    expected.opener = security.opener;
    expected.method = security.encrypt != -1 ? security.encrypt : d->fileEncrypted ? writerMethod(d->fileType) : 0;
    FirstWriting first;
    first.mayAppend = mayAppend;
    if (!writeFirst(cookie, *d, forSave, filter, security, &first, error))
        return {};
    kw_doc *scratch = readBackFirst(*d, first, expected, error);
    if (!scratch)
        return {};
    if (!first.append && d->pagesUnchecked.load()) {
        // The update was not kept (too large, or it did not read back): the
        // file is written anew after all, from every page read.
        kw_doc_drop(scratch);
        d->completeList(this);
        countPages();
        const bool mayShare = first.mayShare;
        const int shown = first.progress.lastPercent;
        first = FirstWriting();
        first.mayShare = mayShare;
        first.progress.lastPercent = shown;
        if (!writeFirst(cookie, *d, forSave, filter, security, &first, error))
            return {};
        scratch = readBackFirst(*d, first, expected, error);
        if (!scratch)
            return {};
    }
    if (cancelled(cookie, error)) {
        kw_doc_drop(scratch);
        return {};
    }
    return finishFromCopy(this, *d, forSave, filter, first, scratch, expected, error);
}
