#include "kwpdf/KWPDFHeldBytes.h"

kw_doc *KWPDFHeldBytes::open(kw_open_info *info, kw_status *st) const
{
    // Two first openings at once both scan, and find the same.
    long long asked = m_entriesAsked->load();
    auto *held = new QByteArray(m_bytes);
    kw_doc *doc = kw_doc_open_borrowed(
        reinterpret_cast<const unsigned char *>(held->constData()), size_t(held->size()),
        [](void *bytes) { delete static_cast<QByteArray *>(bytes); }, held, &asked, info, st);
    if (asked >= 0)
        m_entriesAsked->store(asked);
    return doc;
}
