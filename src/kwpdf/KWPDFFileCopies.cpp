#include "kwpdf/KWPDFFileCopies.h"

#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFReadingWorkers.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>

namespace {
// The domain of the copy the calling thread was lent last.
thread_local int lastDomain = 0;

// How many copies of all documents are open in each domain. A new copy
// takes the least used, the lowest of equals: the few open at once mostly
// have a domain each, and copies opened again after idle ones were closed
// land in the domains already made, whose contexts (one per thread that
// worked there, each with its own caches) are kept for the program's life.
std::mutex domainsMutex;
std::array<int, KW_DOMAINS> openInDomain{};

int takeDomain()
{
    std::lock_guard<std::mutex> lock(domainsMutex);
    int best = 1;
    for (int i = 2; i < KW_DOMAINS; ++i)
        if (openInDomain[size_t(i)] < openInDomain[size_t(best)])
            best = i;
    ++openInDomain[size_t(best)];
    return best;
}

void leaveDomain(int domain)
{
    std::lock_guard<std::mutex> lock(domainsMutex);
    --openInDomain[size_t(domain)];
}

void dropCopy(const KWPDFFileCopies::Copy &copy)
{
    const int previous = kw_domain_enter(copy.domain);
    kw_doc_drop(copy.doc);
    kw_domain_leave(previous);
    leaveDomain(copy.domain);
}

std::atomic<quint64> lastSerial{0};

// The calling thread's own copy, while a kwpdf::OwnFileCopy lives there:
// of one set of copies at a time, the last asked for.
struct OwnCopy {
    quint64 serial = 0;   // of the copies it reads as; 0 none yet
    KWPDFFileCopies::Copy copy;
    bool lent = false;
    bool refused = false; // those bytes do not open here: shared copies instead
    void drop()
    {
        if (copy.doc) {
            const int previous = kw_domain_enter(KW_OWN_DOMAIN);
            kw_doc_drop(copy.doc);
            kw_domain_leave(previous);
        }
        copy = {};
    }
};
thread_local OwnCopy *ownCopy = nullptr;
} // namespace

kwpdf::OwnFileCopy::OwnFileCopy()
{
    // Nested on one thread, the outer one serves.
    m_nested = ownCopy != nullptr;
    if (!m_nested)
        ownCopy = new OwnCopy;
}

kwpdf::OwnFileCopy::~OwnFileCopy()
{
    if (m_nested)
        return;
    ownCopy->drop();
    delete ownCopy;
    ownCopy = nullptr;
    // The context goes too: what it keeps for reuse is not held between
    // readings, on threads that may read nothing for a long time.
    kw_own_domain_release();
}

KWPDFFileCopies::KWPDFFileCopies(const KWPDFHeldBytes &bytes, std::vector<int> pageNumbers, int most, Reading reading)
    : m_serial(++lastSerial), m_bytes(bytes), m_pageNumbers(std::move(pageNumbers)), m_most(std::max(1, most)),
      m_reading(std::move(reading))
{
}

KWPDFFileCopies::~KWPDFFileCopies()
{
    // Lent copies hold a reference to this object, so every copy is idle
    // here. The lock orders the last giving back before the drops for race
    // checkers, which do not see the reference count's atomics.
    std::vector<Copy> idle;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        idle.swap(m_idle);
    }
    for (const Copy &copy : idle)
        dropCopy(copy);
    // The password lives no longer than the copies that need it. It was
    // made for this object alone (never shared), so filling it writes over
    // its own bytes.
    if (!m_reading.password.isEmpty())
        m_reading.password.fill(0);
}

int KWPDFFileCopies::defaultMost()
{
    return std::clamp(QThread::idealThreadCount(), 1, KW_DOMAINS - 1);
}

KWPDFFileCopies::Copy KWPDFFileCopies::lend(Made made)
{
    if (ownCopy && made == Made::OnlyWhatOutlivesTheCopy) {
        const Copy own = lendOwn();
        if (own.doc)
            return own;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_idle.empty()) {
            // The copy this thread had last, when it is free: the thread
            // still draws the list it recorded there, in that copy's domain,
            // and another thread recording on it meanwhile would share the
            // domain's locks with it.
            auto it = std::find_if(m_idle.begin(), m_idle.end(),
                                   [](const Copy &c) { return c.domain == lastDomain; });
            if (it == m_idle.end())
                it = m_idle.end() - 1;
            const Copy copy = *it;
            m_idle.erase(it);
            lastDomain = copy.domain;
            return copy;
        }
        if (m_unusable || m_open >= m_most)
            return {};
        // The first copy opens alone: opening reads the file's whole object
        // table again (a long file's takes as long as recording several
        // pages), and the first pages after a launch each opened one side
        // by side. Meanwhile the document itself serves, under its lock;
        // later copies open beside each other as the rendering widens.
        if (m_opening > 0 && m_open == m_opening)
            return {};
        ++m_open;   // the place is taken while the copy opens
        ++m_opening;
    }
    const Copy copy = openTaken();
    if (copy.doc)
        lastDomain = copy.domain;
    return copy;
}

void KWPDFFileCopies::openAhead(int count)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_unusable || m_open >= std::min(count, m_most))
                return;
            ++m_open;
            ++m_opening;
        }
        const Copy copy = openTaken();
        if (!copy.doc)
            return;
        giveBack(copy);
    }
}

KWPDFFileCopies::Copy KWPDFFileCopies::openTaken()
{
    const int domain = takeDomain();
    Copy copy = open(domain);
    if (!copy.doc)
        leaveDomain(domain);
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_opening;
    if (!copy.doc) {
        --m_open;
        m_unusable = true;
    }
    return copy;
}

KWPDFFileCopies::Copy KWPDFFileCopies::lendOwn()
{
    OwnCopy &own = *ownCopy;
    if (own.serial != m_serial) {
        own.drop();
        own.serial = m_serial;
        own.refused = false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_unusable)
            own.refused = true;
    }
    if (own.refused || own.lent)
        return {};
    if (!own.copy.doc) {
        own.copy = open(KW_OWN_DOMAIN);
        own.copy.own = true;
        if (!own.copy.doc) {
            own.refused = true;
            return {};
        }
    }
    own.lent = true;
    return own.copy;
}

KWPDFFileCopies::Copy KWPDFFileCopies::open(int domain)
{
    Copy copy;
    copy.domain = domain;
    const int previous = kw_domain_enter(domain);
    // Opened outside the lock: other threads take idle copies meanwhile.
    // The bytes stay shared with the document, not copied, and are not
    // scanned again: the document's opening did.
    kw_open_info info;
    kw_status st;
    copy.doc = m_bytes.open(&info, &st);
    // Told where the pages are, the copy loads a late page without reading
    // every page before it to walk the page tree there.
    if (copy.doc && (!readsAsTheDocument(copy.doc, info)
                     || kw_doc_set_page_map(copy.doc, m_pageNumbers.data(), int(m_pageNumbers.size()), &st) < 0)) {
        kw_doc_drop(copy.doc);
        copy.doc = nullptr;
    }
    if (copy.doc) {
        kw_status repairSt;
        copy.repaired = kw_doc_was_repaired(copy.doc, &repairSt);
        copy.keepParsedFor =
            std::max(lendingsKeepingParsed, kw_doc_object_count(copy.doc, &repairSt) / objectsLookedAtPerLending);
    }
    kw_domain_leave(previous);
    return copy;
}

bool KWPDFFileCopies::readsAsTheDocument(kw_doc *copy, const kw_open_info &info)
{
    if (info.unsupported_security)
        return false;
    kw_status st;
    // The same password gives the same keys; the same answer (user or
    // owner) shows it is taken the same way.
    if (bool(info.needs_password) != !m_reading.password.isEmpty())
        return false;
    if (info.needs_password && kw_doc_authenticate(copy, m_reading.password.constData(), &st) != m_reading.answer)
        return false;
    // A file MuPDF rebuilds may come out otherwise on a copy: the document
    // reads back its rebuilt objects once, and copies open those bytes.
    return kw_doc_was_repaired(copy, &st) == 0;
}

void KWPDFFileCopies::giveBack(const Copy &copy)
{
    if (copy.own) {
        // Kept for the thread's next page, its lendings counted.
        ownCopy->copy.lent = copy.lent;
        ownCopy->lent = false;
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idle.push_back(copy);
}

void KWPDFFileCopies::retire(const Copy &copy)
{
    kw_doc_drop(copy.doc);
    if (copy.own) {
        ownCopy->copy = {};
        ownCopy->lent = false;
        ownCopy->refused = true;
    } else {
        leaveDomain(copy.domain);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!copy.own)
        --m_open;
    m_unusable = true;
}

int KWPDFFileCopies::dropIdle()
{
    std::vector<Copy> idle;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        idle.swap(m_idle);
        m_open -= int(idle.size());
    }
    // Closed outside the lock: a closing frees every object the copy
    // parsed, and other threads may lend and open copies meanwhile.
    for (const Copy &copy : idle)
        dropCopy(copy);
    return int(idle.size());
}

int KWPDFFileCopies::openCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

KWPDFLentCopy::KWPDFLentCopy(std::shared_ptr<KWPDFFileCopies> copies, KWPDFFileCopies::Made made)
    : m_copies(std::move(copies))
{
    if (m_copies)
        m_copy = m_copies->lend(made);
    if (m_copy.doc)
        m_previousDomain = kw_domain_enter(m_copy.domain);
}

bool KWPDFLentCopy::intact()
{
    kw_status st;
    if (m_copy.doc && kw_doc_was_repaired(m_copy.doc, &st) != m_copy.repaired)
        m_spoiled = true;
    return !m_spoiled;
}

KWPDFLentCopy::~KWPDFLentCopy()
{
    if (!m_copy.doc)
        return;
    if (m_spoiled) {
        m_copies->retire(m_copy);
        kw_domain_leave(m_previousDomain);
        return;
    }
    // Every copy parses the objects of the pages it records (page,
    // resources, fonts, the page tree) and would keep them all: each copy
    // of a long document ends up holding most of it parsed. Letting go
    // after every page made recording a tenth slower (objects packed in
    // streams are unpacked again); once in many pages it costs nothing
    // measurable.
    if (++m_copy.lent % m_copy.keepParsedFor == 0)
        kw_doc_forget_parsed(m_copy.doc);
    kw_domain_leave(m_previousDomain);
    m_copies->giveBack(m_copy);
}

std::shared_ptr<KWPDFFileCopies> KWPDFDocument::Private::copiesWhileAsRead()
{
    if (differsFromFile || !pdf || locked)
        return nullptr;
    // Our own flag misses changes made past it (objects written directly,
    // application objects taken out of pages when read): the engine's record
    // of changed objects sees them all. A table MuPDF rebuilt after the pages
    // were first listed (a damaged object read since), or whose rebuilt
    // objects could not be read back, copies of the file would rebuild
    // otherwise, if at all.
    kw_status st;
    if (dirty || original.size() <= 0 || kw_doc_has_changes(pdf, &st) != 0
        || (kw_doc_was_repaired(pdf, &st) != 0 && copiesSource.bytes().isEmpty())) {
        differsFromFile = true;
        fileCopies.reset();
        return nullptr;
    }
    if (!fileCopies) {
        KWPDFFileCopies::Reading reading;
        // The password whose keys the document holds now (a refused try
        // derives them again from this one).
        if (copiesSource.bytes().isEmpty())
            reading.password = keysPassword(&reading.answer);
        std::vector<int> numbers;
        numbers.reserve(pages.size());
        for (const auto &page : pages)
            numbers.push_back(page->pageObjectNumber());
        fileCopies = std::make_shared<KWPDFFileCopies>(copiesSource.bytes().isEmpty() ? original : copiesSource,
                                                       std::move(numbers), KWPDFFileCopies::defaultMost(),
                                                       std::move(reading));
    }
    return fileCopies;
}
