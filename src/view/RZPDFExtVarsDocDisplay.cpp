/*
 * Empties the two page section lists and atomically advances a counter, 999 wrapping to 0.
 */
#include "view/RZPDFExtVarsDocDisplay.h"

void RZPDFExtVarsDocDisplay::clearZoomedRenderCache()
{
    pageSectionsToCache.clear();
    pageSectionsCached.clear();
    int seq = m_renderingSeq.load();
    while (!m_renderingSeq.compare_exchange_weak(seq, (seq + 1) % 1000)) {
    }
}
