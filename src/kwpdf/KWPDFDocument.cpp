#include "kwpdf/KWPDFDocument.h"

#include "kwpdf/KWBulkBlock.h"
#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFCookie.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFFileCopies.h"
#include "kwpdf/KWPDFFileReading.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFObjectDate.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFXmp.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <sys/mman.h>
#include <valgrind/helgrind.h>

std::shared_ptr<std::recursive_mutex> kwpdf::makeDocumentLock()
{
    auto *made = new std::recursive_mutex;
    VALGRIND_HG_MUTEX_INIT_POST(made->native_handle(), 1);
    return std::shared_ptr<std::recursive_mutex>(made, [](std::recursive_mutex *lock) {
        VALGRIND_HG_MUTEX_DESTROY_PRE(lock->native_handle());
        delete lock;
    });
}

using Lock = std::lock_guard<std::recursive_mutex>;

namespace kwpdf {
KWPDFError errorFrom(const kw_status &st)
{
    KWPDFError::Code code = KWPDFError::Generic;
    switch (st.code) {
    case KW_OK: return {};
    case KW_ERR_FORMAT: code = KWPDFError::Format; break;
    case KW_ERR_SECURITY: code = KWPDFError::Security; break;
    case KW_ERR_ARGUMENT: code = KWPDFError::Argument; break;
    case KW_ERR_MEMORY: code = KWPDFError::Memory; break;
    case KW_ERR_LOCKED: code = KWPDFError::Locked; break;
    case KW_ERR_CANCELLED: code = KWPDFError::Cancelled; break;
    default: break;
    }
    return KWPDFError(code, QString::fromUtf8(st.message));
}
} // namespace kwpdf

namespace {
struct Bytes
{
    unsigned char *data = nullptr;
    size_t len = 0;
    ~Bytes() { kw_free(data); }
    QByteArray toByteArray() const
    {
        return data ? QByteArray(reinterpret_cast<const char *>(data), qsizetype(len)) : QByteArray();
    }
};

struct CString
{
    char *s = nullptr;
    ~CString() { kw_free(s); }
};

void fail(KWPDFError *error, const kw_status &st)
{
    if (error)
        *error = kwpdf::errorFrom(st);
}

// `held`'s bytes with the pointer to their object table hidden, where the
// file ends with one; empty otherwise. MuPDF rebuilds the table from the
// objects themselves only when it cannot read the table the file points to,
// so a table that reads but is wrong (every offset zero, which marks each
// object free) leaves it without pages where other readers rebuild it.
// Only the file's last kilobyte is looked at, where MuPDF looks for the
// pointer, and a sparse file's holes are neither read nor written in the
// copy: each page of them would take memory.
QByteArray withTablePointerHidden(const KWPDFHeldBytes &held)
{
    const QByteArray &data = held.bytes();
    const qsizetype tail = std::max<qsizetype>(0, data.size() - 1024);
    const QByteArrayView last(data.constData() + tail, data.size() - tail);
    const QByteArray keyword("startxref");
    if (last.lastIndexOf(keyword) < 0)
        return {};
    QByteArray hidden;
    if (const kw_data_runs *runs = held.runs()) {
        // Fresh pages read as zeros until written: only the data is copied,
        // the holes' whole pages given back as they may hold old contents.
        hidden = QByteArray(data.size(), Qt::Uninitialized);
        constexpr std::uintptr_t page = 4096;
        std::size_t at = 0;
        const auto zeroes = [&](std::size_t from, std::size_t to) {
            char *start = hidden.data() + from, *end = hidden.data() + to;
            const auto first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
            const auto stop = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
            if (first >= stop) {
                std::memset(start, 0, to - from);
                return;
            }
            std::memset(start, 0, first - reinterpret_cast<std::uintptr_t>(start));
            if (madvise(reinterpret_cast<void *>(first), stop - first, MADV_DONTNEED) != 0)
                std::memset(reinterpret_cast<char *>(first), 0, stop - first);
            std::memset(reinterpret_cast<char *>(stop), 0, reinterpret_cast<std::uintptr_t>(end) - stop);
        };
        for (std::size_t i = 0; i < runs->count; ++i) {
            zeroes(at, runs->run[i].start);
            std::memcpy(hidden.data() + runs->run[i].start, data.constData() + runs->run[i].start,
                        runs->run[i].end - runs->run[i].start);
            at = runs->run[i].end;
        }
        zeroes(at, std::size_t(data.size()));
    } else {
        hidden = data;
    }
    for (qsizetype at = last.lastIndexOf(keyword); at >= 0; at = at > 0 ? last.lastIndexOf(keyword, at - 1) : -1)
        hidden[tail + at] = ' ';
    return hidden;
}

// Counts what opening `data` costs against its limit for as long as it lives.
class OpeningBudget
{
public:
    explicit OpeningBudget(qint64 length)
        : m_length(size_t(length)), m_started(kw_budget_begin(kw_opening_memory_limit(m_length)))
    {
    }
    ~OpeningBudget() { kw_budget_end(m_started); }
    OpeningBudget(const OpeningBudget &) = delete;
    OpeningBudget &operator=(const OpeningBudget &) = delete;
    // Puts the error of an opening past its limit in place of `error`'s.
    void explain(KWPDFError *error) const
    {
        if (!kw_budget_exceeded())
            return;
        kw_status st;
        kw_budget_fail(&st, m_length);
        fail(error, st);
    }

private:
    size_t m_length;
    int m_started;
};

// Lets the shim ask `cookie` whether to stop, on this thread, for as long as
// it lives.
class OpeningCancel
{
public:
    explicit OpeningCancel(const KWPDFCookie *cookie)
        : m_previous(kw_cancel_begin(kw_cancel{cookie ? &OpeningCancel::asked : nullptr,
                                               const_cast<KWPDFCookie *>(cookie)}))
    {
    }
    ~OpeningCancel() { kw_cancel_end(m_previous); }
    OpeningCancel(const OpeningCancel &) = delete;
    OpeningCancel &operator=(const OpeningCancel &) = delete;

private:
    static int asked(void *cookie) noexcept
    {
        try {
            return static_cast<const KWPDFCookie *>(cookie)->isCancelled() ? 1 : 0;
        } catch (...) {
            return 0;
        }
    }
    kw_cancel m_previous;
};

bool openingCancelled(const KWPDFCookie *cookie, KWPDFError *error)
{
    if (!cookie || !cookie->isCancelled())
        return false;
    KWPDFError::set(error, KWPDFError::Cancelled, QStringLiteral("the opening was cancelled"));
    return true;
}
} // namespace

KWPDFDocument::KWPDFDocument() : d(std::make_unique<Private>()) {}

KWPDFDocument::~KWPDFDocument()
{
    // Its pages have no boxes from now on.
    kwpdf::noteDocumentChange();
    for (auto &page : d->pages)
        page->m_index = -1;
    kw_doc_drop(d->pdf);
}

bool KWPDFDocument::Private::loadPageList(KWPDFDocument *q, KWPDFError *error)
{
    // Unreadable stream lengths would make every save fail; repaired once,
    // when the objects can first be read with the right key.
    const bool first = !lengthsChecked;
    if (first) {
        lengthsChecked = true;
        repairLengths();
    }
    // A list placed by counts is walked in full before it is listed again.
    completeList(q);
    if (first && listPagesByCounts(q))
        return true;
    kw_status st;
    int count = 0;
    // Both lists are the shim's (malloc'd), let go however this ends.
    struct Listed {
        int *nums = nullptr;
        kw_page_info *infos = nullptr;
        ~Listed() { clear(); }
        void clear()
        {
            kw_free(nums);
            kw_free(infos);
            nums = nullptr;
            infos = nullptr;
        }
    } listed;
    int *&nums = listed.nums;
    kw_page_info *&infos = listed.infos;
    const auto release = [&] { listed.clear(); };
    nums = kw_doc_page_list(pdf, &count, &infos, &st);
    if (st.code != KW_OK) {
        release();
        fail(error, st);
        return false;
    }
    // A file MuPDF had to rebuild, or whose object numbers run far past
    // its objects, is written once with its objects numbered anew and read
    // back, before any page is known by its number: the document and the
    // copies its pages are recorded on then read those bytes, which need no
    // rebuilding, and a save lists only the objects there are. MuPDF cannot
    // write a rebuilt encrypted file so that its password opens it again:
    // such a file stays as read, and its copies read it written out
    // decrypted, under the same numbers.
    const bool rebuilt = first && kw_doc_was_repaired(pdf, &st) == 1;
    KWPDFHeldBytes written;
    bool overBudget = false;
    if (rebuilt && fileEncrypted) {
        if (kw_doc *check = openRewritten(0, 0, &written, &overBudget)) {
            kw_doc_drop(check);
            copiesSource = written;
        }
    } else if (rebuilt || (first && !fileEncrypted && kw_doc_is_sparse(pdf, &st) == 1)) {
        if (kw_doc *fresh = openRewritten(-1, 2, &written, &overBudget)) {
            kw_doc_drop(pdf);
            pdf = fresh;
            original = written;
            // The user is still told the file was damaged.
            repaired = repaired || rebuilt;
        }
        // Listed again either way: a failed attempt may have numbered the
        // objects anew in memory (a document still rebuilt gets no copies).
        release();
        if (!overBudget)
            nums = kw_doc_page_list(pdf, &count, &infos, &st);
        if (st.code != KW_OK) {
            release();
            fail(error, st);
            return false;
        }
    }
    // Kept as read, such a file would cost its full table again in every
    // copy and in every save: past the bound, it does not open.
    if (overBudget) {
        release();
        kw_budget_fail(&st, size_t(original.bytes().size()));
        fail(error, st);
        return false;
    }
    std::vector<std::shared_ptr<KWPDFPage>> fresh;
    fresh.reserve(size_t(std::max(count, 0)));
    // The pages kept by object number (the first one holding it), looked up
    // in constant time: the list is reloaded after every save.
    std::unordered_map<int, std::shared_ptr<KWPDFPage>> known;
    known.reserve(pages.size());
    for (const auto &p : pages)
        known.emplace(p->m_objectNumber, p);
    const std::shared_ptr<KWPDFDocument> self = q->shared_from_this();
    std::vector<std::pair<KWPDFPage *, const kw_page_info *>> made;
    for (int i = 0; i < count; ++i) {
        auto it = known.find(nums[i]);
        if (it != known.end()) {
            fresh.push_back(it->second);
        } else {
            fresh.push_back(std::shared_ptr<KWPDFPage>(new KWPDFPage(self, nums[i])));
            // Only a page whose content is bracketed in parts may hold
            // objects of ours: reading the others would parse their
            // objects again.
            if (infos[i].contents_parts >= 2)
                readImprints(fresh.back().get(), self);
            made.emplace_back(fresh.back().get(), &infos[i]);
        }
    }
    for (auto &p : pages)
        p->m_index = -1;
    pages = std::move(fresh);
    renumber();
    // The walk read every page's boxes while it had its object at hand (and
    // let the objects go, MuPDF would keep them all): they are kept as read
    // now, unless taking the imprints out changed the page meanwhile.
    // A page whose boxes the walk could not read has an empty media box
    // (one read never is): read again when asked for, as before.
    const quint64 now = generation.load();
    for (const auto &[page, info] : made)
        if (info->mediabox.x1 > info->mediabox.x0 && info->mediabox.y1 > info->mediabox.y0)
            keepGeometry(*page, *info, self, now);
    release();
    return true;
}

void KWPDFDocument::Private::repairLengths(bool waitForCopy)
{
    // A file still being read is repaired once its copy is in and settled
    // (before anything is written from the document): its pass over every
    // byte was made as the copy came in, off the opening's way.
    lengthsPending = !waitForCopy && original.isBeingCopied();
    if (!lengthsPending && original.mayHoldBadLengths())
        kw_doc_repair_lengths(pdf, reinterpret_cast<const unsigned char *>(original.bytes().constData()),
                              size_t(original.bytes().size()), original.runs());
}

namespace {
// Below this many pages the whole tree is walked at opening: it costs
// little, and the pages' objects of ours are all read at once.
constexpr int listedByCountsFrom = 256;

bool hasBoxes(const kw_page_info &info)
{
    return info.mediabox.x1 > info.mediabox.x0 && info.mediabox.y1 > info.mediabox.y0;
}
} // namespace

bool KWPDFDocument::Private::listPagesByCounts(KWPDFDocument *q)
{
    // A file MuPDF rebuilt, or that is to be numbered anew, is walked in
    // full: it is written once and read back before its pages are known.
    kw_status st;
    if (!pages.empty() || kw_doc_was_repaired(pdf, &st) != 0
        || (!fileEncrypted && kw_doc_is_sparse(pdf, &st) != 0))
        return false;
    int count = 0;
    int *nums = kw_doc_page_list_by_counts(pdf, &count, &st);
    const auto release = qScopeGuard([&] { kw_free(nums); });
    kw_page_info first;
    if (!nums || count < listedByCountsFrom || kw_doc_is_page_leaf(pdf, nums[0], &st) != 1
        || kw_page_info_get(pdf, nums[0], &first, &st) != 0 || !hasBoxes(first))
        return false;
    const std::shared_ptr<KWPDFDocument> self = q->shared_from_this();
    std::vector<std::shared_ptr<KWPDFPage>> listed;
    listed.reserve(size_t(count));
    // Made by the thousand before the first page shows: in one block of
    // memory (see kwpdf::BulkBlock).
    const kwpdf::BulkBlock block(size_t(count), kwpdf::BulkBlock::bytesFor<KWPDFPage>());
    const auto allocator = block.allocator<KWPDFPage>();
    for (int i = 0; i < count; ++i) {
        listed.push_back(std::allocate_shared<KWPDFPage>(allocator, self, nums[i]));
        listed.back()->m_unchecked = i > 0;
    }
    pages = std::move(listed);
    renumber();
    readNewPage(pages.front().get(), first, self);
    provisional = pages.front()->m_geometry;
    pagesUnchecked = true;
    return true;
}

void KWPDFDocument::Private::readNewPage(KWPDFPage *page, const kw_page_info &info,
                                         const std::shared_ptr<KWPDFDocument> &self)
{
    page->m_unchecked = false;
    // Only a page whose content is bracketed in parts may hold objects of
    // ours: reading the others would parse their objects again.
    if (info.contents_parts >= 2)
        readImprints(page, self);
    // A page whose boxes could not be read has an empty media box (one read
    // never is): read again when asked for.
    if (hasBoxes(info))
        keepGeometry(*page, info, self, generation.load());
}

void KWPDFDocument::Private::checkPage(const KWPDFPage *page, const std::shared_ptr<KWPDFDocument> &owner)
{
    if (!page->m_unchecked.load())
        return;
    kw_status st;
    if (kw_doc_is_page_leaf(pdf, page->m_objectNumber, &st) != 1) {
        // The counts lied: the tree is walked in full now.
        page->m_unchecked = false;
        completeList(owner.get());
        return;
    }
    kw_page_info info;
    if (kw_page_info_get(pdf, page->m_objectNumber, &info, &st) != 0)
        memset(&info, 0, sizeof info);
    readNewPage(const_cast<KWPDFPage *>(page), info, owner);
}

bool KWPDFDocument::Private::completeList(KWPDFDocument *q)
{
    if (!pagesUnchecked.load())
        return false;
    kw_status st;
    int count = 0;
    kw_page_info *infos = nullptr;
    int *nums = kw_doc_page_list(pdf, &count, &infos, &st);
    const auto release = qScopeGuard([&] {
        kw_free(nums);
        kw_free(infos);
    });
    // A tree the full walk refuses (a cycle, too deep, a page twice) keeps
    // the pages its counts placed; each is still checked when first used.
    if (!nums) {
        pagesUnchecked = false;
        return false;
    }
    if (kw_doc_was_repaired(pdf, &st) == 1)
        repaired = true;
    return applyList(q, nums, count, infos);
}

bool KWPDFDocument::Private::applyList(KWPDFDocument *q, const int *nums, int count, const kw_page_info *infos)
{
    const std::shared_ptr<KWPDFDocument> self = q->shared_from_this();
    bool same = count == int(pages.size());
    for (int i = 0; same && i < count; ++i)
        same = pages[size_t(i)]->m_objectNumber == nums[i];
    if (!same) {
        // Listed anew; the pages kept by object number stay what they are.
        std::unordered_map<int, std::shared_ptr<KWPDFPage>> known;
        known.reserve(pages.size());
        for (const auto &p : pages)
            known.emplace(p->m_objectNumber, p);
        std::vector<std::shared_ptr<KWPDFPage>> fresh;
        fresh.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            auto it = known.find(nums[i]);
            fresh.push_back(it != known.end() ? it->second
                                              : std::shared_ptr<KWPDFPage>(new KWPDFPage(self, nums[i])));
            if (it == known.end())
                fresh.back()->m_unchecked = true;
        }
        for (auto &p : pages)
            p->m_index = -1;
        pages = std::move(fresh);
        renumber();
    }
    // Objects of ours first, then the boxes as of the document after them
    // (taking the objects out may move its generation on).
    std::vector<int> reading;
    for (int i = 0; i < count; ++i)
        if (pages[size_t(i)]->m_unchecked.exchange(false)) {
            reading.push_back(i);
            if (infos[i].contents_parts >= 2)
                readImprints(pages[size_t(i)].get(), self);
        }
    const quint64 now = generation.load();
    for (int i : reading)
        if (hasBoxes(infos[i]))
            keepGeometry(*pages[size_t(i)], infos[i], self, now);
    // The layouts read the sizes anew.
    kwpdf::noteDocumentChange();
    if (!same && pageListChanged)
        pageListChanged();
    // Complete only now, its handler told: a thread that finds the list
    // complete finds its change announced too.
    pagesUnchecked = false;
    return !same;
}

bool KWPDFDocument::pageListComplete() const
{
    return !d->pagesUnchecked.load();
}

bool KWPDFDocument::completePageList()
{
    std::unique_lock<std::recursive_mutex> lock(d->mutex);
    if (!d->pdf || !d->pagesUnchecked.load())
        return false;
    // The tree is walked without the lock, in a document of its own read
    // from the same bytes, so that the screen is not held up meanwhile. Only
    // the page tree as read is walked there: no change of the list is made
    // before it is complete, and a page changed since was checked then. A
    // walk that had to change the tree (a /Count rewritten, a page made an
    // object of its own), or an encrypted file, is walked here instead.
    const KWPDFHeldBytes bytes = d->original;
    const bool apart = !d->fileEncrypted;
    lock.unlock();
    kw_status st;
    int count = 0;
    int *nums = nullptr;
    kw_page_info *infos = nullptr;
    const auto release = qScopeGuard([&] {
        kw_free(nums);
        kw_free(infos);
    });
    bool walked = false;
    if (apart) {
        kw_open_info info;
        if (kw_doc *copy = bytes.open(&info, &st)) {
            if (!info.needs_password && !info.repaired) {
                nums = kw_doc_page_list(copy, &count, &infos, &st);
                walked = nums && kw_doc_has_changes(copy, &st) == 0 && kw_doc_was_repaired(copy, &st) == 0;
            }
            kw_doc_drop(copy);
        }
    }
    lock.lock();
    if (!d->pdf || !d->pagesUnchecked.load())
        return false;
    return walked ? d->applyList(this, nums, count, infos) : d->completeList(this);
}

void KWPDFDocument::setPageListChangedHandler(std::function<void()> handler)
{
    Lock lock(d->mutex);
    d->pageListChanged = std::move(handler);
}

kw_doc *KWPDFDocument::Private::openRewritten(int encrypt, int garbage, KWPDFHeldBytes *written, bool *overBudget)
{
    // Written out, the lengths must be usable: the copy is waited for.
    if (lengthsPending)
        repairLengths(true);
    const OpeningBudget budget(original.size());
    kw_write_opts opts = {};
    opts.encrypt = encrypt;
    opts.garbage = garbage;
    kw_status st;
    QByteArray bytes;
    if (!kwpdf::writeInto(pdf, opts, original.bytes().size(), &bytes, &st)) {
        *overBudget = kw_budget_exceeded() != 0;
        *written = KWPDFHeldBytes();
        return nullptr;
    }
    *written = KWPDFHeldBytes(bytes);
    kw_open_info info;
    kw_doc *fresh = written->open(&info, &st);
    if (fresh && (info.needs_password || kw_doc_was_repaired(fresh, &st) != 0)) {
        kw_doc_drop(fresh);
        fresh = nullptr;
    }
    *overBudget = !fresh && kw_budget_exceeded() != 0;
    return fresh;
}

QByteArray KWPDFDocument::Private::keysPassword(int *answer) const
{
    *answer = 0;
    if (!fileEncrypted || emptyUserPassword)
        return {};
    const QString &password = !knownOwner.isNull() ? knownOwner : knownUser;
    *answer = (!knownOwner.isNull() && password == knownOwner ? 4 : 0)
              | (!knownUser.isNull() && password == knownUser ? 2 : 0);
    return password.toUtf8();
}

void KWPDFDocument::Private::renumber()
{
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i]->m_index = int(i);
    pageIndexByNumber.clear();
}

std::shared_ptr<KWPDFPage> KWPDFDocument::Private::pageWithObjectNumber(int num)
{
    if (pageIndexByNumber.empty()) {
        pageIndexByNumber.reserve(pages.size());
        for (size_t i = 0; i < pages.size(); ++i)
            pageIndexByNumber.emplace(pages[i]->m_objectNumber, int(i));
    }
    const auto found = pageIndexByNumber.find(num);
    return found != pageIndexByNumber.end() ? pages[size_t(found->second)] : nullptr;
}

KWPDFDocument::Private::DetachedFields *KWPDFDocument::Private::detachedOf(const KWPDFPage &page)
{
    for (DetachedFields &entry : detached)
        if (entry.page.lock().get() == &page)
            return &entry;
    return nullptr;
}

bool KWPDFDocument::Private::detachFields(const std::shared_ptr<KWPDFPage> &page, KWPDFError *error)
{
    if (rearranging)
        return true;
    int count = 0;
    kw_status st;
    int *removals = kw_doc_detach_page_fields(pdf, page->m_objectNumber, &count, &st);
    if (!removals && st.code != KW_OK) {
        fail(error, st);
        return false;
    }
    std::erase_if(detached, [](const DetachedFields &entry) { return entry.page.expired(); });
    forgetFields(*page);
    if (count > 0)
        detached.push_back({page, std::vector<int>(removals, removals + 3 * count), ++detachSerial});
    kw_free(removals);
    return true;
}

void KWPDFDocument::Private::restoreFields(const KWPDFPage &page)
{
    if (rearranging)
        return;
    if (const DetachedFields *entry = detachedOf(page)) {
        kw_status st;
        kw_doc_restore_fields(pdf, entry->removals.data(), int(entry->removals.size() / 3), &st);
        forgetFields(page);
    }
}

void KWPDFDocument::Private::forgetFields(const KWPDFPage &page)
{
    std::erase_if(detached, [&page](const DetachedFields &entry) { return entry.page.lock().get() == &page; });
}

KWPDFDocument::Ptr KWPDFDocument::Private::openHeld(const KWPDFHeldBytes &bytes, const QVariantMap &options,
                                                   KWPDFError *error, const KWPDFCookie *cookie)
{
    const OpeningBudget budget(bytes.size());
    const OpeningCancel cancel(cookie);
    // Opens `read`, which is `bytes` or a copy MuPDF reads otherwise.
    const auto open = [&](const KWPDFHeldBytes &read, KWPDFError *failure) -> Ptr {
        kw_open_info info;
        kw_status st;
        kw_doc *pdf = read.open(&info, &st);
        if (!pdf && !info.unsupported_security) {
            fail(failure, st);
            return nullptr;
        }
        Ptr doc(new KWPDFDocument());
        Private *d = doc->d.get();
        d->original = bytes;
        d->options = options;
        d->pdf = pdf;
        if (!pdf) {
            d->unsupportedSecurity = true;
            d->locked = true;
            d->fileEncrypted = true;
            d->fileType = KWPDFEncryptionOther;
            return doc;
        }
        d->repaired = info.repaired != 0;
        d->readSecurity();
        d->locked = info.needs_password != 0;
        if (!d->fileEncrypted) {
            d->userAuth = d->ownerAuth = true;
        } else if (!d->locked) {
            // Opens without a password: find out whether the empty password is
            // also the owner's (then there is no owner password at all).
            const int auth = kw_doc_authenticate(pdf, "", &st);
            d->userAuth = true;
            d->emptyUserPassword = true;
            d->knownUser = QStringLiteral("");
            d->ownerAuth = (auth & 4) != 0;
            d->ownerDistinct = !d->ownerAuth;
            if (d->ownerAuth)
                d->knownOwner = QStringLiteral("");
        } else {
            d->ownerDistinct = true;
        }
        if (!d->locked && !d->loadPages(doc.get(), failure)) {
            budget.explain(failure);
            return nullptr;
        }
        return doc;
    };
    KWPDFError first;
    Ptr opened = open(bytes, &first);
    if (openingCancelled(cookie, error))
        return nullptr;
    if (opened)
        return opened;
    // A file MuPDF cannot read through its own table is read once more
    // through the table rebuilt from its objects, as other readers do, and
    // counts as repaired. A file past its memory is not tried again.
    const QByteArray hidden = first.code() == KWPDFError::Memory || kw_budget_exceeded()
                                  ? QByteArray()
                                  : withTablePointerHidden(bytes);
    if (!hidden.isEmpty()) {
        opened = open(bytes.withBytes(hidden), nullptr);
        if (openingCancelled(cookie, error))
            return nullptr;
        if (opened) {
            opened->d->repaired = true;
            return opened;
        }
    }
    if (error)
        *error = first;
    return nullptr;
}

KWPDFDocument::Ptr KWPDFDocument::initWithData(const QByteArray &data, const QVariantMap &options,
                                               KWPDFError *error, const KWPDFCookie *cookie)
{
    // Shared with the copies of the file the drawing threads open, with the
    // verdict of the check this opening makes of them.
    std::vector<std::pair<qint64, qint64>> runs;
    const QVariantList given = options.value(KWPDFDocumentOptionDataRunsKey).toList();
    for (qsizetype i = 0; i + 1 < given.size(); i += 2)
        runs.emplace_back(given[i].toLongLong(), given[i + 1].toLongLong());
    return Private::openHeld(given.isEmpty() ? KWPDFHeldBytes(data) : KWPDFHeldBytes(data, runs), options, error,
                             cookie);
}

namespace {
// A document read from a file that changed while it was read: none.
KWPDFDocument::Ptr changedWhileRead(KWPDFError *error)
{
    KWPDFError::set(error, KWPDFError::IO, QStringLiteral("the file changed while it was read"));
    return nullptr;
}
} // namespace

KWPDFDocument::Ptr KWPDFDocument::Private::openCopy(const std::shared_ptr<KWPDFFileReading> &reading,
                                                   KWPDFError *error, const KWPDFCookie *cookie)
{
    // The copy of a file kept as it began has the file's holes.
    return openHeld(KWPDFHeldBytes(reading->copy(), reading->dataRuns()), {}, error, cookie);
}

KWPDFDocument::Ptr KWPDFDocument::initWithFileReading(const std::shared_ptr<KWPDFFileReading> &reading,
                                                      KWPDFError *error, const KWPDFCookie *cookie)
{
    Ptr doc = initWithFileReadingBeforeCopied(reading, error, cookie);
    if (!doc)
        return nullptr;
    switch (doc->settleReading()) {
    case Settled::Kept:
        return doc;
    case Settled::Changed:
        return changedWhileRead(error);
    case Settled::ReadAgain:
        // Stream lengths to repair (a damaged file, seldom): opened from the
        // copy as any other file, where the repair comes before the checks
        // that follow it.
        return Private::openCopy(reading, error, cookie);
    }
    return nullptr;
}

KWPDFDocument::Ptr KWPDFDocument::initWithFileReadingBeforeCopied(const std::shared_ptr<KWPDFFileReading> &reading,
                                                                  KWPDFError *error, const KWPDFCookie *cookie)
{
    if (!reading->opensBeforeCopied())
        return reading->settle() ? Private::openCopy(reading, error, cookie) : changedWhileRead(error);
    KWPDFError failure;
    if (Ptr doc = Private::openHeld(KWPDFHeldBytes(reading), {}, &failure, cookie)) {
        // What the opening read is the copy only when the file stays as it
        // was from before the opening to the copy's end: settled later.
        doc->d->reading = reading;
        doc->d->settled = -1;
        return doc;
    }
    if (failure.code() == KWPDFError::Cancelled) {
        KWPDFError::set(error, failure.code(), failure.message());
        return nullptr;
    }
    // A file that would not open from its reads (a read error among the
    // causes) is opened from its copy, as any other.
    return reading->settle() ? Private::openCopy(reading, error, cookie) : changedWhileRead(error);
}

KWPDFDocument::Settled KWPDFDocument::settleReading() const
{
    if (const int known = d->settled.load(); known >= 0)
        return Settled(known);
    // Never under the document's lock: a save waits here with that lock held.
    const std::lock_guard<std::mutex> lock(d->settleMutex);
    if (const int known = d->settled.load(); known >= 0)
        return Settled(known);
    Settled settled = Settled::Kept;
    if (!d->reading->settle())
        settled = Settled::Changed;
    else if (d->lengthsPending.load() && d->reading->mayHoldBadLengths())
        settled = Settled::ReadAgain;
    else
        d->lengthsPending = false;
    d->settled.store(int(settled));
    return settled;
}

bool KWPDFDocument::readingSettled() const
{
    return d->settled.load() >= 0;
}

bool KWPDFDocument::readingKept(KWPDFError *error) const
{
    switch (settleReading()) {
    case Settled::Kept:
        return true;
    case Settled::Changed:
        KWPDFError::set(error, KWPDFError::IO,
                        QStringLiteral("The file changed on disk while it was being opened: it must be opened again "
                                       "before it can be saved."));
        return false;
    case Settled::ReadAgain:
        KWPDFError::set(error, KWPDFError::Format,
                        QStringLiteral("The file must be opened again, repaired, before it can be saved."));
        return false;
    }
    return false;
}

bool KWPDFDocument::Private::loadPages(KWPDFDocument *q, KWPDFError *error)
{
    // A damaged file must come back as an error, never as an exception
    // thrown into the caller's event loop.
    try {
        return loadPageList(q, error);
    } catch (const std::bad_alloc &) {
        KWPDFError::set(error, KWPDFError::Memory, QStringLiteral("not enough memory for the page list"));
    } catch (const std::exception &e) {
        KWPDFError::set(error, KWPDFError::Format, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

KWPDFDocument::Ptr KWPDFDocument::initWithURL(const QString &path, const QVariantMap &options,
                                              KWPDFError *error)
{
    QFile file(path);
    // A device or a FIFO is never read: the read would wait, or never end.
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile()) {
        KWPDFError::set(error, KWPDFError::IO, QStringLiteral("not a regular file"));
        return nullptr;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        KWPDFError::set(error, KWPDFError::IO, file.errorString());
        return nullptr;
    }
    Ptr doc = initWithData(file.readAll(), options, error);
    if (doc)
        doc->d->fileURL = path;
    return doc;
}

KWPDFDocument::Ptr KWPDFDocument::emptyDocument()
{
    kw_status st;
    kw_doc *pdf = kw_doc_new(&st);
    if (!pdf)
        return nullptr;
    Ptr doc(new KWPDFDocument());
    doc->d->pdf = pdf;
    doc->d->userAuth = doc->d->ownerAuth = true;
    doc->d->dirty = true;
    return doc;
}

KWPDFDocument::Ptr KWPDFDocument::blankDocument()
{
    Ptr doc = emptyDocument();
    if (doc && !doc->insertBlankPage(0, QSizeF(612, 792)))
        return nullptr;
    return doc;
}

KWPDFDocument::Ptr KWPDFDocument::blankPortfolio()
{
    Ptr doc = blankDocument();
    if (!doc)
        return nullptr;
    kw_status st;
    if (kw_doc_make_portfolio(doc->d->pdf, &st) != 0)
        return nullptr;
    return doc;
}

QVariantMap KWPDFDocument::options() const
{
    return d->options;
}

bool KWPDFDocument::wasOpenedOnSecondTry() const
{
    // MuPDF may also repair later, when a damaged object is first read.
    Lock lock(d->mutex);
    kw_status st;
    return d->repaired || (d->pdf && kw_doc_was_repaired(d->pdf, &st));
}

// ---- pages ----

int KWPDFDocument::pageCount() const
{
    Lock lock(d->mutex);
    return int(d->pages.size());
}

std::function<int()> KWPDFDocument::idleCopiesCloser() const
{
    std::unique_lock<std::recursive_mutex> lock(d->mutex, std::try_to_lock);
    if (!lock.owns_lock() || !d->fileCopies)
        return {};
    return [copies = d->fileCopies] { return copies->dropIdle(); };
}

void KWPDFDocument::openFileCopiesAhead(int count)
{
    std::shared_ptr<KWPDFFileCopies> copies;
    {
        Lock lock(d->mutex);
        copies = d->copiesWhileAsRead();
    }
    if (copies)
        copies->openAhead(count);
}

std::vector<std::shared_ptr<KWPDFPage>> KWPDFDocument::pages() const
{
    Lock lock(d->mutex);
    return d->pages;
}

void KWPDFDocument::visitPages(const std::function<void(const std::shared_ptr<KWPDFPage> &)> &visit) const
{
    Lock lock(d->mutex);
    for (const std::shared_ptr<KWPDFPage> &page : d->pages)
        visit(page);
}

std::shared_ptr<KWPDFPage> KWPDFDocument::pageAtIndex(int index) const
{
    Lock lock(d->mutex);
    if (index < 0 || index >= int(d->pages.size()))
        return nullptr;
    return d->pages[size_t(index)];
}

bool KWPDFDocument::insertPage(const std::shared_ptr<KWPDFPage> &page, int index, KWPDFError *error)
{
    if (!page) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("no page"));
        return false;
    }
    Ptr source = page->document();
    completePageList();
    if (source && source.get() != this)
        source->completePageList();
    if (source.get() == this && page->m_ownedDocument.get() == this) {
        // A copy put into its own private document: list it there.
        Lock lock(d->mutex);
        if (index != 0 || !d->pages.empty()) {
            KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("index out of range"));
            return false;
        }
        d->pages.push_back(page);
        d->renumber();
        d->touch();
        page->m_ownedDocument.reset();
        return true;
    }
    if (source.get() == this || !source) {
        Lock lock(d->mutex);
        if (!d->pdf || d->locked) {
            KWPDFError::set(error, KWPDFError::Locked, QStringLiteral("document is locked"));
            return false;
        }
        if (!source) {
            KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("the page's document is gone"));
            return false;
        }
        const int count = int(d->pages.size());
        const int current = page->m_index;
        kw_status st;
        if (current >= 0) {
            // Already listed: move it.
            if (index < 0 || index >= count) {
                KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("index out of range"));
                return false;
            }
            if (current == index)
                return true;
            if (kw_doc_delete_page(d->pdf, current, &st) != 0
                || kw_doc_insert_page(d->pdf, index, page->m_objectNumber, &st) != 0) {
                fail(error, st);
                d->loadPages(this, nullptr);
                return false;
            }
            d->pages.erase(d->pages.begin() + current);
            d->pages.insert(d->pages.begin() + index, page);
        } else {
            // A page this document held before (removed, kept for undo).
            if (index < 0 || index > count) {
                KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("index out of range"));
                return false;
            }
            if (kw_doc_insert_page(d->pdf, index, page->m_objectNumber, &st) != 0) {
                fail(error, st);
                return false;
            }
            d->pages.insert(d->pages.begin() + index, page);
            d->restoreFields(*page);
        }
        d->renumber();
        d->touch();
        return true;
    }

    // From another engine document: copy it over, then this wrapper moves here.
    std::scoped_lock both(d->mutex, source->d->mutex);
    if (!d->pdf || d->locked || !source->d->pdf || source->d->locked) {
        KWPDFError::set(error, KWPDFError::Locked, QStringLiteral("document is locked"));
        return false;
    }
    const int count = int(d->pages.size());
    if (index < 0 || index > count) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("index out of range"));
        return false;
    }
    const bool copy = page->m_ownedDocument == source;
    int srcIndex = page->treeIndex();
    bool temporary = false;
    kw_status st;
    if (srcIndex < 0) {
        // Removed from its document: put it back briefly so it can be copied.
        srcIndex = int(source->d->pages.size());
        if (kw_doc_insert_page(source->d->pdf, srcIndex, page->m_objectNumber, &st) != 0) {
            fail(error, st);
            return false;
        }
        temporary = true;
    }
    const int num = kw_doc_import_page(d->pdf, index, source->d->pdf, srcIndex, &st);
    if (num <= 0 && temporary)
        kw_doc_delete_page(source->d->pdf, srcIndex, nullptr);
    if (num <= 0) {
        fail(error, st);
        return false;
    }
    // MuPDF's page copy leaves the annotations behind: they follow here, and
    // the wrappers the page already handed out follow their objects.
    int pairCount = 0;
    int *pairs = kw_page_copy_annots(d->pdf, num, source->d->pdf, page->m_objectNumber, &pairCount, &st);
    if (!pairs && st.code != KW_OK) {
        fail(error, st);
        kw_doc_delete_page(d->pdf, index, nullptr);
        if (temporary)
            kw_doc_delete_page(source->d->pdf, srcIndex, nullptr);
        return false;
    }
    if (temporary)
        kw_doc_delete_page(source->d->pdf, srcIndex, nullptr);
    if (page->m_annotationsLoaded) {
        std::vector<std::shared_ptr<KWPDFImprint>> kept;
        for (const auto &imprint : page->m_imprints) {
            if (!imprint->isAnnotation()) {
                kept.push_back(imprint);
                continue;
            }
            auto *a = static_cast<KWPDFAnnotation *>(imprint.get());
            for (int k = 0; k < pairCount; ++k)
                if (pairs[2 * k] == a->objectNumber()) {
                    KWPDFAnnotationAccess::bind(a, shared_from_this(), pairs[2 * k + 1], false);
                    kept.push_back(imprint);
                    break;
                }
        }
        page->m_imprints = std::move(kept);
    }
    kw_free(pairs);
    if (!temporary && !copy) {
        kw_status rst;
        kw_doc_delete_page(source->d->pdf, srcIndex, &rst);
        source->d->pages.erase(source->d->pages.begin() + srcIndex);
        source->d->renumber();
        source->d->touch();
    }
    page->setDocument(shared_from_this());
    page->m_objectNumber = num;
    // Its fields came over as copies; the removals recorded name the old document's objects.
    source->d->forgetFields(*page);
    // `source` still holds the copy's private document past the lock.
    page->m_ownedDocument.reset();
    page->bumpGeneration();
    d->pages.insert(d->pages.begin() + index, page);
    d->renumber();
    d->touch();
    return true;
}

bool KWPDFDocument::removePageAtIndex(int index, KWPDFError *error)
{
    Lock lock(d->mutex);
    if (d->pdf)
        d->completeList(this);
    if (index < 0 || index >= int(d->pages.size())) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("index out of range"));
        return false;
    }
    kw_status st;
    if (kw_doc_delete_page(d->pdf, index, &st) != 0) {
        fail(error, st);
        return false;
    }
    if (!d->detachFields(d->pages[size_t(index)], error)) {
        kw_doc_insert_page(d->pdf, index, d->pages[size_t(index)]->m_objectNumber, nullptr);
        return false;
    }
    d->pages[size_t(index)]->m_index = -1;
    d->pages.erase(d->pages.begin() + index);
    d->renumber();
    d->touch();
    return true;
}

bool KWPDFDocument::setPagesFromArray(const std::vector<std::shared_ptr<KWPDFPage>> &pages,
                                      KWPDFError *error)
{
    Lock lock(d->mutex);
    if (d->pdf)
        d->completeList(this);
    for (size_t i = 0; i < pages.size(); ++i)
        for (size_t j = i + 1; j < pages.size(); ++j)
            if (pages[i] == pages[j]) {
                KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("a page is listed twice"));
                return false;
            }
    const std::vector<std::shared_ptr<KWPDFPage>> before = d->pages;
    const auto listed = [](const std::vector<std::shared_ptr<KWPDFPage>> &list, const KWPDFPage *page) {
        return std::any_of(list.begin(), list.end(), [page](const auto &p) { return p.get() == page; });
    };
    // Pages that came back: their fields return in the reverse order they left.
    std::vector<std::pair<quint64, std::shared_ptr<KWPDFPage>>> returning;
    for (const auto &page : pages)
        if (!listed(before, page.get()) && page->document().get() == this)
            if (const Private::DetachedFields *entry = d->detachedOf(*page))
                returning.emplace_back(entry->serial, page);
    std::sort(returning.begin(), returning.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    {
        // Take every current page out, then insert the wanted ones in order.
        const QScopedValueRollback<bool> rearranging(d->rearranging, true);
        while (!d->pages.empty())
            if (!removePageAtIndex(int(d->pages.size()) - 1, error))
                return false;
        for (size_t i = 0; i < pages.size(); ++i)
            if (!insertPage(pages[i], int(i), error))
                return false;
    }
    for (const auto &page : before)
        if (!listed(pages, page.get()) && !d->detachFields(page, error))
            return false;
    for (const auto &entry : returning)
        d->restoreFields(*entry.second);
    return true;
}

std::shared_ptr<KWPDFPage> KWPDFDocument::insertBlankPage(int index, const QSizeF &size, KWPDFError *error)
{
    Lock lock(d->mutex);
    if (d->pdf)
        d->completeList(this);
    if (!d->pdf || d->locked || index < 0 || index > int(d->pages.size()) || size.isEmpty()) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("cannot insert a page here"));
        return nullptr;
    }
    kw_status st;
    const kw_rect box = {0, 0, float(size.width()), float(size.height())};
    const int num = kw_doc_new_page(d->pdf, index, box, 0, &st);
    if (num <= 0) {
        fail(error, st);
        return nullptr;
    }
    auto page = std::shared_ptr<KWPDFPage>(new KWPDFPage(shared_from_this(), num));
    d->pages.insert(d->pages.begin() + index, page);
    d->renumber();
    d->touch();
    return page;
}

// ---- bytes ----

QByteArray KWPDFDocument::dataRepresentation(KWPDFError *error) const
{
    Lock lock(d->mutex);
    if (!readingKept(error))
        return {};
    if (!d->pdf || d->locked || !d->dirty)
        return d->original.bytes();
    d->completeList(const_cast<KWPDFDocument *>(this));
    // Page objects live outside the content until they are written back.
    if (d->hasContentImprints()) {
        // Not a save: written in one part.
        const QByteArrayList written = const_cast<KWPDFDocument *>(this)->writeWithObjects(false, error);
        return written.isEmpty() ? QByteArray() : written.front();
    }
    kw_write_opts opts = {};
    opts.encrypt = -1;
    kw_status st;
    Bytes out;
    out.data = kw_doc_write(d->pdf, &opts, &out.len, &st);
    if (!out.data) {
        fail(error, st);
        return {};
    }
    return out.toByteArray();
}

bool KWPDFDocument::updateDocData()
{
    return updateDocDataWithResetPageContent(false);
}

bool KWPDFDocument::updateDocDataWithResetPageContent(bool resetPageContent)
{
    // The MuPDF document is the live data: there is nothing to re-read, only
    // caches built from older content to let go of.
    Lock lock(d->mutex);
    if (!d->pdf || d->locked)
        return false;
    d->touch();
    if (resetPageContent)
        for (auto &page : d->pages)
            page->bumpGeneration();
    return true;
}

bool KWPDFDocument::writeToURL(const QString &path, KWPDFError *error, KWPDFCookie *cookie)
{
    const QByteArrayList parts = writeForSave(nullptr, error, cookie);
    if (parts.isEmpty())
        return false;
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    for (const QByteArray &part : parts)
        written = written && file.write(part) == part.size();
    if (!written || !file.commit()) {
        KWPDFError::set(error, KWPDFError::IO, file.errorString());
        return false;
    }
    return true;
}

int KWPDFDocument::objectCount() const
{
    Lock lock(d->mutex);
    if (!d->pdf)
        return 0;
    kw_status st;
    return std::max(0, kw_doc_object_count(d->pdf, &st));
}

QByteArray KWPDFDocument::EOL() const
{
    // The end-of-line style of the file's header line.
    const QByteArray &data = d->original.bytes();
    const qsizetype n = std::min<qsizetype>(data.size(), 1024);
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i] == '\r')
            return (i + 1 < data.size() && data[i + 1] == '\n') ? QByteArray("\r\n") : QByteArray("\r");
        if (data[i] == '\n')
            return QByteArray("\n");
    }
    return QByteArray("\n");
}

int KWPDFDocument::EOLLength() const
{
    return int(EOL().size());
}

quint64 KWPDFDocument::generation() const
{
    return d->generation.load();
}

// ---- objects ----

KWPDFObject KWPDFDocument::objectWithNumber(int number) const
{
    Lock lock(d->mutex);
    if (!d->pdf || d->locked)
        return {};
    kw_status st;
    kw_value *v = kw_obj_get(d->pdf, number, &st);
    KWPDFObject out = kwpdf::fromValue(v, std::const_pointer_cast<KWPDFDocument>(shared_from_this()));
    kw_value_free(v);
    return out;
}

int KWPDFDocument::setObject(const KWPDFObject &object, int number, int generation, KWPDFError *error)
{
    Q_UNUSED(generation);   // objects are written as generation 0
    Lock lock(d->mutex);
    if (!d->pdf || d->locked) {
        KWPDFError::set(error, KWPDFError::Locked, QStringLiteral("document is locked"));
        return -1;
    }
    if (!object.isValid() || number < 0) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("nothing to store"));
        return -1;
    }
    kw_value *v = kwpdf::toValue(object);
    if (!v) {
        KWPDFError::set(error, KWPDFError::Memory, QStringLiteral("out of memory"));
        return -1;
    }
    // A stream keeps its bytes: inline ones, or those of the object it was read as.
    QByteArray raw;
    if (object.objectType() == KWPDFObject::Stream)
        raw = kwpdf::hasInlineData(object) ? kwpdf::inlineData(object) : object.rawData();
    kw_status st;
    const int num = kw_obj_put(d->pdf, number, v, reinterpret_cast<const unsigned char *>(raw.constData()),
                               size_t(raw.size()), &st);
    kw_value_free(v);
    if (num < 0) {
        fail(error, st);
        return -1;
    }
    d->touch();
    for (auto &page : d->pages)
        page->bumpGeneration();
    return num;
}

QByteArray KWPDFDocument::streamData(int number, bool decoded) const
{
    Lock lock(d->mutex);
    if (!d->pdf || d->locked)
        return {};
    kw_status st;
    Bytes out;
    out.data = kw_stream_bytes(d->pdf, number, decoded ? 1 : 0, &out.len, &st);
    return out.toByteArray();
}

QByteArray KWPDFDocument::decodedStreamData(int number, qint64 cap, bool *tooLarge) const
{
    if (tooLarge)
        *tooLarge = false;
    Lock lock(d->mutex);
    if (!d->pdf || d->locked || cap < 0)
        return {};
    kw_status st;
    Bytes out;
    out.data = kw_stream_bytes_capped(d->pdf, number, size_t(cap), &out.len, &st);
    if (!out.data && tooLarge)
        *tooLarge = st.code == KW_ERR_TOO_LARGE;
    return out.toByteArray();
}

std::pair<qint64, qint64> KWPDFDocument::streamRange(int number) const
{
    Lock lock(d->mutex);
    if (!d->pdf || d->locked)
        return {-1, -1};
    kw_status st;
    long long offset = -1, length = -1;
    kw_stream_range(d->pdf, number, &offset, &length, &st);
    return {offset, length};
}

namespace {
// NULL-terminated key list for the shim.
struct KeyList
{
    QList<QByteArray> keys;
    std::vector<const char *> pointers;
    explicit KeyList(const QList<QByteArray> &k) : keys(k)
    {
        for (const QByteArray &key : keys)
            pointers.push_back(key.constData());
        pointers.push_back(nullptr);
    }
};
} // namespace

std::vector<int> KWPDFDocument::subobjects(int number, const QList<QByteArray> &skipKeys) const
{
    Lock lock(d->mutex);
    if (!d->pdf || d->locked)
        return {};
    KeyList keys(skipKeys);
    kw_status st;
    int count = 0;
    int *nums = kw_obj_reachable(d->pdf, number, keys.pointers.data(), &count, &st);
    std::vector<int> out(nums, nums + (nums ? count : 0));
    kw_free(nums);
    return out;
}

int KWPDFDocument::duplicateSubtreeFor(int number, const QList<QByteArray> &skipKeys)
{
    Lock lock(d->mutex);
    if (!d->pdf || d->locked)
        return -1;
    KeyList keys(skipKeys);
    kw_status st;
    const int copy = kw_obj_deep_copy(d->pdf, number, keys.pointers.data(), &st);
    if (copy > 0)
        d->touch();
    return copy;
}

// ---- information ----

namespace {
const char *const infoKeys[] = {"Title", "Author", "Subject", "Keywords", "Creator",
                                "Producer", "CreationDate", "ModDate"};
const char *const versionKey = "LedrinVersion";
} // namespace

QVariantMap KWPDFDocument::documentAttributes() const
{
    Lock lock(d->mutex);
    QVariantMap map;
    if (!d->pdf || d->locked)
        return map;
    for (const char *key : infoKeys) {
        kw_status st;
        CString value;
        value.s = kw_doc_info_get(d->pdf, key, &st);
        if (!value.s)
            continue;
        const QString text = QString::fromUtf8(value.s);
        const QString name = QString::fromLatin1(key);
        if (name == KWPDFDocumentCreationDateAttribute || name == KWPDFDocumentModificationDateAttribute) {
            const QDateTime date = KWPDFObjectDate::dateFromPDFString(text);
            map.insert(name, date.isValid() ? QVariant(date) : QVariant(text));
        } else {
            map.insert(name, text);
        }
    }
    return map;
}

void KWPDFDocument::setDocumentAttributes(const QVariantMap &attributes)
{
    Lock lock(d->mutex);
    if (!d->pdf || d->locked)
        return;
    const QStringList had = d->standardInfoKeysHeld();
    // The eight standard entries are replaced as a set; anything else in the
    // Info dictionary (/Trapped, other programs' keys, the recorded
    // application version) is kept, since callers only ever see those eight.
    // An entry whose text or date stays what the file holds keeps the file's
    // own form (UTF-16 text, a date written "Z'"): written anew it would
    // count as a text replaced, and a save that records only its time would
    // rewrite the whole file instead of appending to it.
    kw_status st;
    const auto text = [](const QVariant &value) -> std::optional<QString> {
        if (value.userType() == QMetaType::QDateTime)
            return KWPDFObjectDate::pdfStringFromDate(value.toDateTime());
        if (value.canConvert<QString>())
            return value.toString();
        return std::nullopt;
    };
    for (const QString &standard : {KWPDFDocumentTitleAttribute, KWPDFDocumentAuthorAttribute,
                                    KWPDFDocumentSubjectAttribute, KWPDFDocumentKeywordsAttribute,
                                    KWPDFDocumentCreatorAttribute, KWPDFDocumentProducerAttribute,
                                    KWPDFDocumentCreationDateAttribute,
                                    KWPDFDocumentModificationDateAttribute}) {
        const QByteArray key = standard.toUtf8();
        CString held;
        held.s = kw_doc_info_get(d->pdf, key.constData(), &st);
        const auto value = attributes.constFind(standard);
        const std::optional<QString> wanted = value == attributes.cend() ? std::nullopt : text(*value);
        if (!wanted) {
            if (held.s)
                kw_doc_info_set(d->pdf, key.constData(), nullptr, &st);
            continue;
        }
        if (held.s) {
            const QString heldText = QString::fromUtf8(held.s);
            const bool same = value->userType() == QMetaType::QDateTime
                                  ? KWPDFObjectDate::dateFromPDFString(heldText) == value->toDateTime()
                                  : heldText == *wanted;
            if (same)
                continue;
        }
        kw_doc_info_set(d->pdf, key.constData(), wanted->toUtf8().constData(), &st);
    }
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const std::optional<QString> value = text(it.value());
        const QByteArray key = it.key().toUtf8();
        if (!value || key.isEmpty() || key.contains(' ') || key.contains('/') ||
            std::find(std::begin(infoKeys), std::end(infoKeys), key) != std::end(infoKeys))
            continue;
        kw_doc_info_set(d->pdf, key.constData(), value->toUtf8().constData(), &st);
    }
    d->noteInfoKeysRemoved(had);
    d->touch();
}

namespace {
const char *const standardInfoKeys[] = {"Title", "Author", "Subject", "Keywords", "Creator", "Producer",
                                        "CreationDate", "ModDate"};
} // namespace

QStringList KWPDFDocument::Private::standardInfoKeysHeld() const
{
    QStringList held;
    kw_status st;
    for (const char *key : standardInfoKeys) {
        CString value;
        value.s = kw_doc_info_get(pdf, key, &st);
        if (value.s)
            held << QString::fromLatin1(key);
    }
    return held;
}

void KWPDFDocument::Private::noteInfoKeysRemoved(const QStringList &had)
{
    const QStringList held = standardInfoKeysHeld();
    for (const QString &key : had)
        if (!held.contains(key) && !infoKeysRemoved.contains(key))
            infoKeysRemoved << key;
}

bool KWPDFDocument::Private::metadataKeepsFileTexts() const
{
    kw_status st;
    const int num = kw_doc_metadata_num(pdf, &st);
    if (num <= 0)
        return true;
    Bytes was;
    was.data = kw_doc_file_stream_bytes(pdf, num, &was.len, &st);
    if (!was.data)
        return st.code == KW_OK; // unchanged or new; unreadable: written anew
    Bytes now;
    now.data = kw_stream_bytes(pdf, num, 1, &now.len, &st);
    return now.data && KWPDFXmp::keepsTexts(was.toByteArray(), now.toByteArray());
}

void KWPDFDocument::Private::bringMetadataInStep()
{
    kw_status st;
    const int num = kw_doc_metadata_num(pdf, &st);
    if (num <= 0)
        return;
    Bytes packet;
    packet.data = kw_stream_bytes(pdf, num, 1, &packet.len, &st);
    if (!packet.data)
        return;
    QMap<QString, QString> info;
    QStringList leftAlone;
    for (const char *key : standardInfoKeys) {
        CString value;
        value.s = kw_doc_info_get(pdf, key, &st);
        if (value.s)
            info.insert(QString::fromLatin1(key), QString::fromUtf8(value.s));
        else if (!infoKeysRemoved.contains(QLatin1String(key)))
            leftAlone << QString::fromLatin1(key);
    }
    const QByteArray before = packet.toByteArray();
    const QByteArray after = KWPDFXmp::packetInStepWithInfo(before, info, leftAlone);
    if (after != before)
        kw_doc_metadata_set(pdf, reinterpret_cast<const unsigned char *>(after.constData()), size_t(after.size()),
                            &st);
}

QString KWPDFDocument::documentAttributeForKey(const QString &key) const
{
    Lock lock(d->mutex);
    const QByteArray name = key.toUtf8();
    if (!d->pdf || d->locked || name.isEmpty() || name.contains(' ') || name.contains('/'))
        return {};
    kw_status st;
    char *value = kw_doc_info_get(d->pdf, name.constData(), &st);
    if (!value)
        return {};
    const QString text = QString::fromUtf8(value);
    kw_free(value);
    return text;
}

QStringList KWPDFDocument::documentAttributeKeys() const
{
    Lock lock(d->mutex);
    QStringList keys;
    if (!d->pdf || d->locked)
        return keys;
    kw_status st;
    kw_value *value = kw_doc_info_value(d->pdf, &st);
    if (!value)
        return keys;
    const KWPDFObject info = kwpdf::fromValue(value, std::const_pointer_cast<KWPDFDocument>(shared_from_this()));
    kw_value_free(value);
    for (const auto &entry : info.entries())
        keys << QString::fromUtf8(entry.first);
    return keys;
}

void KWPDFDocument::setDocumentAttributeForKey(const QString &key, const QString &text)
{
    Lock lock(d->mutex);
    const QByteArray name = key.toUtf8();
    if (!d->pdf || d->locked || name.isEmpty() || name.contains(' ') || name.contains('/'))
        return;
    const QStringList had = d->standardInfoKeysHeld();
    kw_status st;
    kw_doc_info_set(d->pdf, name.constData(), text.isNull() ? nullptr : text.toUtf8().constData(), &st);
    d->noteInfoKeysRemoved(had);
    d->touch();
}

QByteArray KWPDFDocument::metadataPacket() const
{
    Lock lock(d->mutex);
    if (!d->pdf || d->locked)
        return {};
    kw_status st;
    const int num = kw_doc_metadata_num(d->pdf, &st);
    if (num <= 0)
        return {};
    Bytes packet;
    packet.data = kw_stream_bytes(d->pdf, num, 1, &packet.len, &st);
    return packet.toByteArray();
}

bool KWPDFDocument::setMetadataPacket(const QByteArray &packet)
{
    Lock lock(d->mutex);
    if (!d->pdf || d->locked)
        return false;
    kw_status st;
    if (kw_doc_metadata_set(d->pdf, reinterpret_cast<const unsigned char *>(packet.constData()),
                            size_t(packet.size()), &st) != 0)
        return false;
    d->touch();
    return true;
}

QByteArray KWPDFDocument::permanentID() const
{
    return originalID();
}

QByteArray KWPDFDocument::originalID() const
{
    Lock lock(d->mutex);
    if (!d->pdf)
        return {};
    kw_status st;
    Bytes id;
    id.data = kw_doc_id(d->pdf, 0, &id.len, &st);
    return id.toByteArray();
}

QByteArray KWPDFDocument::modifiedID() const
{
    Lock lock(d->mutex);
    if (!d->pdf)
        return {};
    kw_status st;
    Bytes id;
    id.data = kw_doc_id(d->pdf, 1, &id.len, &st);
    return id.toByteArray();
}

bool KWPDFDocument::addIDIfNecessary()
{
    Lock lock(d->mutex);
    if (!d->pdf || d->locked || !originalID().isEmpty())
        return false;
    QByteArray id(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(id.data()), 4);
    kw_status st;
    const auto *bytes = reinterpret_cast<const unsigned char *>(id.constData());
    if (kw_doc_set_id(d->pdf, bytes, 16, bytes, 16, &st) != 0)
        return false;
    d->touch();
    return true;
}

QString KWPDFDocument::ledrinVersion() const
{
    Lock lock(d->mutex);
    if (!d->pdf || d->locked)
        return {};
    kw_status st;
    CString value;
    value.s = kw_doc_info_get(d->pdf, versionKey, &st);
    return value.s ? QString::fromUtf8(value.s) : QString();
}

void KWPDFDocument::setLedrinVersion(const QString &version)
{
    Lock lock(d->mutex);
    if (!d->pdf || d->locked)
        return;
    kw_status st;
    kw_doc_info_set(d->pdf, versionKey, version.isEmpty() ? nullptr : version.toUtf8().constData(), &st);
    d->touch();
}

int KWPDFDocument::pageMode() const
{
    Lock lock(d->mutex);
    if (!d->pdf || d->locked)
        return 0;
    kw_status st;
    return kw_doc_page_mode(d->pdf, &st);
}

QString KWPDFDocument::fileURL() const
{
    Lock lock(d->mutex);
    return d->fileURL;
}

void KWPDFDocument::setFileURL(const QString &path)
{
    Lock lock(d->mutex);
    d->fileURL = path;
}
