#include "kwpdf/KWPDFFileCopies.h"

#include "kwpdf/KWPDFDocumentPrivate.h"

#include <QThread>

#include <algorithm>

KWPDFFileCopies::KWPDFFileCopies(const QByteArray &bytes, int most) : m_bytes(bytes), m_most(std::max(1, most)) {}

KWPDFFileCopies::~KWPDFFileCopies()
{
    // Lent copies hold a reference to this object, so every copy is idle here.
    for (kw_doc *copy : m_idle)
        kw_doc_drop(copy);
}

int KWPDFFileCopies::defaultMost()
{
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

kw_doc *KWPDFFileCopies::lend()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_idle.empty()) {
            kw_doc *copy = m_idle.back();
            m_idle.pop_back();
            return copy;
        }
        if (m_unusable || m_open >= m_most)
            return nullptr;
        ++m_open;   // the place is taken while the copy opens
    }
    // Opened outside the lock: other threads take idle copies meanwhile.
    // The bytes stay shared with the document, not copied.
    auto *held = new QByteArray(m_bytes);
    kw_open_info info;
    kw_status st;
    kw_doc *copy = kw_doc_open_borrowed(
        reinterpret_cast<const unsigned char *>(held->constData()), size_t(held->size()),
        [](void *bytes) { delete static_cast<QByteArray *>(bytes); }, held, &info, &st);
    // Only a file that opens by itself, cleanly, reads as the document did.
    if (copy && (info.needs_password || info.repaired || info.unsupported_security)) {
        kw_doc_drop(copy);
        copy = nullptr;
    }
    if (!copy) {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_open;
        m_unusable = true;
    }
    return copy;
}

void KWPDFFileCopies::giveBack(kw_doc *copy)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idle.push_back(copy);
}

int KWPDFFileCopies::openCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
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
    if (!fileCopies)
        fileCopies = std::make_shared<KWPDFFileCopies>(original, KWPDFFileCopies::defaultMost());
    return fileCopies;
}
