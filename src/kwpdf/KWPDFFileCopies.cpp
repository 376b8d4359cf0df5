#include "kwpdf/KWPDFFileCopies.h"

#include "kwpdf/KWPDFDocumentPrivate.h"

#include <QThread>

#include <algorithm>
#include <atomic>

namespace {
// The domain of the copy the calling thread was lent last.
thread_local int lastDomain = 0;
} // namespace

KWPDFFileCopies::KWPDFFileCopies(const QByteArray &bytes, std::vector<int> pageNumbers, int most)
    : m_bytes(bytes), m_pageNumbers(std::move(pageNumbers)), m_most(std::max(1, most))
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
    for (const Copy &copy : idle) {
        const int previous = kw_domain_enter(copy.domain);
        kw_doc_drop(copy.doc);
        kw_domain_leave(previous);
    }
}

int KWPDFFileCopies::defaultMost()
{
    return std::clamp(QThread::idealThreadCount(), 1, KW_DOMAINS - 1);
}

KWPDFFileCopies::Copy KWPDFFileCopies::lend()
{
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
        ++m_open;   // the place is taken while the copy opens
    }
    // Copies of all documents take the domains in turn: the few open at
    // once mostly have one each.
    static std::atomic<unsigned> turn{0};
    Copy copy;
    copy.domain = 1 + int(turn++ % unsigned(KW_DOMAINS - 1));
    const int previous = kw_domain_enter(copy.domain);
    // Opened outside the lock: other threads take idle copies meanwhile.
    // The bytes stay shared with the document, not copied.
    auto *held = new QByteArray(m_bytes);
    kw_open_info info;
    kw_status st;
    copy.doc = kw_doc_open_borrowed(
        reinterpret_cast<const unsigned char *>(held->constData()), size_t(held->size()),
        [](void *bytes) { delete static_cast<QByteArray *>(bytes); }, held, &info, &st);
    // Only a file that opens by itself, cleanly, reads as the document did:
    // its pages are then the same objects at the same places. Told where
    // they are, the copy loads a late page without reading every page
    // before it to walk the page tree there.
    if (copy.doc && (info.needs_password || info.repaired || info.unsupported_security
                     || kw_doc_set_page_map(copy.doc, m_pageNumbers.data(), int(m_pageNumbers.size()), &st) < 0)) {
        kw_doc_drop(copy.doc);
        copy.doc = nullptr;
    }
    kw_domain_leave(previous);
    if (copy.doc)
        lastDomain = copy.domain;
    if (!copy.doc) {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_open;
        m_unusable = true;
        return {};
    }
    return copy;
}

void KWPDFFileCopies::giveBack(const Copy &copy)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idle.push_back(copy);
}

int KWPDFFileCopies::openCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

KWPDFLentCopy::KWPDFLentCopy(std::shared_ptr<KWPDFFileCopies> copies) : m_copies(std::move(copies))
{
    if (m_copies)
        m_copy = m_copies->lend();
    if (m_copy.doc)
        m_previousDomain = kw_domain_enter(m_copy.domain);
}

KWPDFLentCopy::~KWPDFLentCopy()
{
    if (!m_copy.doc)
        return;
    // Every copy parses the objects of the pages it records (page,
    // resources, fonts, the page tree) and would keep them all: each copy
    // of a long document ends up holding most of it parsed. Letting go
    // after every page made recording a tenth slower (objects packed in
    // streams are unpacked again); once in many pages it costs nothing
    // measurable.
    if (++m_copy.lent % KWPDFFileCopies::lendingsKeepingParsed == 0)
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
    // of changed objects sees them all.
    kw_status st;
    if (dirty || repaired || original.isEmpty() || kw_doc_has_changes(pdf, &st) != 0
        || kw_doc_was_repaired(pdf, &st) != 0) {
        differsFromFile = true;
        fileCopies.reset();
        return nullptr;
    }
    if (!fileCopies) {
        std::vector<int> numbers;
        numbers.reserve(pages.size());
        for (const auto &page : pages)
            numbers.push_back(page->pageObjectNumber());
        fileCopies = std::make_shared<KWPDFFileCopies>(original, std::move(numbers), KWPDFFileCopies::defaultMost());
    }
    return fileCopies;
}
