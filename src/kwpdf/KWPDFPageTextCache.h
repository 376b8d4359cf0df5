#pragma once

#include <QtGlobal>

class KWPDFPage;

// Bounds the memory the pages' texts and contents hold: every page that
// built or read one is noted here, and past the byte budget the least
// recently used pages let theirs go (they are built again when asked for,
// identical, so search and copy still see the exact text).
class KWPDFPageTextCache
{
public:
    // The page's text or content was just read (`measure` false) or built;
    // false when a read page is not noted (let go of meanwhile): measure it.
    static bool use(const KWPDFPage &page, bool measure);
    // The page is going away.
    static void forget(const KWPDFPage *page);
    // The budget in bytes, for all documents of the process.
    static qint64 budget();
    static void setBudget(qint64 bytes);
};
