// The page text model of KWPDFPage: page string, character boxes and lines
// from MuPDF's structured text.
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFFileCopies.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFReadingWorkers.h"
#include "kwpdf/KWPDFPageContent.h"
#include "kwpdf/KWPDFPageTextCache.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <algorithm>
#include <condition_variable>
#include <list>
#include <thread>
#include <unordered_map>

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
// A character's code as MuPDF gives it, as a scalar value: anything out of
// range stands for an unknown character.
char32_t scalarOf(int c)
{
    return char32_t(c > 0 && c <= 0x10FFFF ? c : 0xFFFD);
}

// Whether the page string holds the scalar as one unit of its own. The rest
// (surrogates, a byte order mark, characters outside the basic plane) go
// through Qt's own conversion.
bool singleUnit(char32_t code)
{
    return code < 0xD800 || (code >= 0xE000 && code < 0x10000 && code != 0xFEFF);
}

// The page string alone, from the characters' codes: the string the full
// text below builds, unit for unit, without a record per character.
QString buildString(const kw_text &raw)
{
    QString string(qsizetype(raw.nchars) + std::max(raw.nlines - 1, 0), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(string.data());
    qsizetype at = 0;
    for (int li = 0; li < raw.nlines; ++li) {
        const kw_line &line = raw.lines[li];
        if (li > 0)
            out[at++] = u'\n';
        for (int ci = line.first; ci < line.first + line.count; ++ci) {
            const char32_t code = scalarOf(raw.codes[ci]);
            if (singleUnit(code)) {
                out[at++] = char16_t(code);
                continue;
            }
            const QString units = QString::fromUcs4(&code, 1);
            // Room for these units and one for each character and line
            // break still to come.
            const qsizetype room = at + units.size() + (line.first + line.count - ci - 1) + (raw.nlines - li - 1);
            if (room > string.size()) {
                string.resize(room);
                out = reinterpret_cast<char16_t *>(string.data());
            }
            for (QChar unit : units)
                out[at++] = unit.unicode();
        }
    }
    string.truncate(at);
    return string;
}

// The page text from MuPDF's reading, with the boxes, lines and fonts.
std::shared_ptr<KWPDFTextPage> buildText(const kw_text &raw, quint64 generation)
{
    auto page = std::make_shared<KWPDFTextPage>();
    page->generation = generation;
    page->string.reserve(qsizetype(raw.nchars + raw.nlines));
    page->fonts.reserve(size_t(raw.nfonts));
    for (int fi = 0; fi < raw.nfonts; ++fi)
        page->fonts.push_back({QString::fromUtf8(raw.fonts[fi].name), raw.fonts[fi].bold != 0,
                               raw.fonts[fi].italic != 0});
    page->lines.reserve(size_t(raw.nlines));
    page->characters.reserve(size_t(raw.nchars + raw.nlines));
    for (int li = 0; li < raw.nlines; ++li) {
        const kw_line &line = raw.lines[li];
        if (li > 0) {
            page->string.append(QLatin1Char('\n'));
            page->characters.push_back({});
        }
        KWPDFBaseline baseline;
        baseline.start = int(page->string.size());
        QPointF first, last;
        const QPointF dir(line.dirx, line.diry);
        baseline.block = line.block;
        baseline.vertical = line.wmode != 0;
        baseline.bounds = QRectF(QPointF(line.bbox.x0, line.bbox.y0), QPointF(line.bbox.x1, line.bbox.y1)).normalized();
        for (int ci = line.first; ci < line.first + line.count; ++ci) {
            const kw_char &c = raw.chars[ci];
            const char32_t code = scalarOf(c.c);
            const bool single = singleUnit(code);
            KWPDFTextPage::Character ch;
            // The quad's bounding box, as a polygon of its corners answers it.
            double minX = c.quad[0], maxX = minX, minY = c.quad[1], maxY = minY;
            for (int k = 2; k < 8; k += 2) {
                minX = std::min(minX, double(c.quad[k]));
                maxX = std::max(maxX, double(c.quad[k]));
                minY = std::min(minY, double(c.quad[k + 1]));
                maxY = std::max(maxY, double(c.quad[k + 1]));
            }
            ch.bounds = QRectF(minX, minY, maxX - minX, maxY - minY);
            ch.origin = QPointF(c.ox, c.oy);
            ch.fontSize = c.size;
            ch.line = li;
            ch.font = c.font;
            ch.color = qRgb((c.color >> 16) & 0xFF, (c.color >> 8) & 0xFF, c.color & 0xFF);
            if (single) {
                page->string.append(QChar(char16_t(code)));
                page->characters.push_back(ch);
            } else {
                const QString units = QString::fromUcs4(&code, 1);
                for (QChar unit : units) {
                    page->string.append(unit);
                    page->characters.push_back(ch);
                }
            }
            if (ci == line.first)
                first = ch.origin;
            // The far end of the last character, along the writing direction.
            const QPointF far(c.quad[6], c.quad[7]);
            const double t = QPointF::dotProduct(far - first, dir);
            last = first + dir * t;
        }
        baseline.length = int(page->string.size()) - baseline.start;
        baseline.baseline = QLineF(first, last);
        page->lines.push_back(baseline);
    }
    return page;
}

// Ties each character of MuPDF's structured text (which gives the reading
// order and line grouping) to the glyph of our own interpreter that drew it,
// by origin and text. Characters MuPDF inserted (word spaces) stay untied.
void linkContent(KWPDFTextPage &page, const std::shared_ptr<const KWPDFPageContent> &content)
{
    page.content = content;
    const auto &glyphs = content->glyphs;
    auto cell = [](double v) { return qint64(std::floor(v)); };
    auto key = [](qint64 x, qint64 y) { return (x << 32) ^ (y & 0xFFFFFFFF); };
    // Glyphs by the point-sized cell of their origin, sorted for lookup;
    // made only when a character is not found the quick way.
    std::vector<std::pair<qint64, int>> buckets;
    auto sortBuckets = [&] {
        buckets.reserve(glyphs.size());
        for (size_t g = 0; g < glyphs.size(); ++g)
            buckets.emplace_back(key(cell(glyphs[g].origin.x()), cell(glyphs[g].origin.y())), int(g));
        std::sort(buckets.begin(), buckets.end());
    };
    std::vector<int> used(glyphs.size(), 0);
    // MuPDF mostly lists the characters in the order the content draws
    // them: the glyph after the last one tied (or that one again, for the
    // next unit of a ligature) is tried first, and taken when it is the
    // character drawn at the same place.
    constexpr double samePlace = 0.01;
    int last = -1;
    for (size_t i = 0; i < page.characters.size(); ++i) {
        auto &ch = page.characters[i];
        if (ch.line < 0)
            continue;
        const QChar unit = page.string.at(qsizetype(i));
        int best = -1;
        for (int g = std::max(last, 0); g < int(glyphs.size()) && g <= last + 3; ++g) {
            const auto &glyph = glyphs[size_t(g)];
            const int u = used[size_t(g)];
            if (u < glyph.unitCount && QChar(glyph.units[u]) == unit &&
                std::abs(glyph.origin.x() - ch.origin.x()) < samePlace &&
                std::abs(glyph.origin.y() - ch.origin.y()) < samePlace) {
                best = g;
                break;
            }
        }
        if (best >= 0) {
            ch.glyph = best;
            ++used[size_t(best)];
            last = best;
            continue;
        }
        if (buckets.empty())
            sortBuckets();
        const qint64 cx = cell(ch.origin.x()), cy = cell(ch.origin.y());
        int loose = -1;
        double bestDistance = 1.0, looseDistance = 0.25;
        // The three cells of a column follow each other in the sorted keys
        // (a column's keys share their high half), so one search finds them
        // in the order dy = -1, 0, 1; near y = 0 the low halves wrap and
        // each cell is searched alone.
        const bool together = cy - 1 >= 0 && cy + 1 <= 0xFFFFFFFFLL;
        for (qint64 dx = -1; dx <= 1; ++dx)
            for (qint64 dy = -1; dy <= 1; ++dy) {
                if (together && dy > -1)
                    break;
                const qint64 k = key(cx + dx, cy + dy);
                const qint64 lastKey = together ? key(cx + dx, cy + 1) : k;
                auto it = std::lower_bound(buckets.begin(), buckets.end(), std::make_pair(k, -1));
                for (; it != buckets.end() && it->first <= lastKey; ++it) {
                    const auto &g = glyphs[size_t(it->second)];
                    const int u = used[size_t(it->second)];
                    const QPointF d = g.origin - ch.origin;
                    const double dist = std::hypot(d.x(), d.y());
                    if (u < g.unitCount && QChar(g.units[u]) == unit && dist < bestDistance) {
                        best = it->second;
                        bestDistance = dist;
                    } else if (u == 0 && dist < looseDistance) {
                        loose = it->second;
                        looseDistance = dist;
                    }
                }
            }
        if (best < 0)
            best = loose;
        if (best < 0)
            continue;
        ch.glyph = best;
        used[size_t(best)] = best == loose && glyphs[size_t(best)].unitCount > 0 ? glyphs[size_t(best)].unitCount
                                                                                : used[size_t(best)] + 1;
        last = best;
    }
    // Runs: consecutive characters of one operator, line and paint.
    for (size_t i = 0; i < page.characters.size();) {
        const auto &first = page.characters[i];
        if (first.glyph < 0) {
            ++i;
            continue;
        }
        const auto &g0 = glyphs[size_t(first.glyph)];
        KWPDFBlob blob;
        blob.location = g0.origin;
        blob.alpha = g0.alpha;
        blob.renderMode = g0.renderMode;
        blob.fontSize = g0.fontSize;
        blob.size = g0.size;
        blob.start = int(i);
        blob.line = first.line;
        blob.op = g0.op;
        blob.bounds = first.bounds;
        int last = first.glyph;
        size_t end = i + 1;
        while (end < page.characters.size()) {
            const auto &c = page.characters[end];
            if (c.glyph < 0 || c.line != first.line)
                break;
            const auto &g = glyphs[size_t(c.glyph)];
            if (g.op != g0.op || c.glyph < last || g.alpha != g0.alpha || g.renderMode != g0.renderMode)
                break;
            blob.bounds |= c.bounds;
            last = c.glyph;
            ++end;
        }
        blob.length = int(end - i);
        page.blobs.push_back(blob);
        i = end;
    }
}

double distanceTo(const QRectF &r, const QPointF &p)
{
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}
} // namespace

// The page's private parts, for reading its text.
struct KWPDFPageAccess {
    // MuPDF's reading of the page's text into `raw`. While the document is
    // exactly as read, on a copy of its file outside the document's lock, so
    // that several threads read pages at once; otherwise, or when no copy is
    // free, on the document under its lock. Only the characters' codes
    // and lines unless `full`.
    static bool engineText(const KWPDFPage &page, const std::shared_ptr<KWPDFDocument> &doc, bool full,
                           kw_text *raw)
    {
        const auto read_text = full ? kw_page_text : kw_page_text_codes;
        kw_status st;
        int index = -1;
        std::shared_ptr<KWPDFFileCopies> copies;
        bool read = false;
        const bool usable = kwpdf::withPageDocument(&page, doc, false, [&](KWPDFDocument::Private *d) {
            index = page.treeIndex();
            if (index < 0)
                return false;
            copies = d->copiesWhileAsRead();
            if (!copies)
                read = read_text(d->pdf, index, raw, &st) == 0;
            return true;
        });
        if (!usable || !copies)
            return read;
        {
            // The text is the shim's own memory: it outlives the copy.
            KWPDFLentCopy copy(std::move(copies), KWPDFFileCopies::Made::OnlyWhatOutlivesTheCopy);
            if (copy.get() && read_text(copy.get(), index, raw, &st) == 0) {
                if (copy.intact())
                    return true;
                kw_text_free(raw);
            }
        }
        return kwpdf::withPageDocument(&page, doc, false, [&](KWPDFDocument::Private *d) {
            const int at = page.treeIndex();
            return at >= 0 && read_text(d->pdf, at, raw, &st) == 0;
        });
    }
};

void KWPDFPage::prepareForSelection()
{
    (void)textPage();
}

std::shared_ptr<const KWPDFTextPage> KWPDFPage::textPage() const
{
    return readText(true);
}

std::shared_ptr<const KWPDFTextPage> KWPDFPage::readText(bool tie) const
{
    const quint64 generation = m_generation.load();
    // The engine's reading of this generation, when only the tie is missing.
    std::shared_ptr<const KWPDFTextPage> untied;
    {
        std::unique_lock<std::mutex> lock(m_stateMutex);
        if (m_text && m_text->generation == generation) {
            if (m_text->tied || !tie) {
                auto text = m_text;
                lock.unlock();
                if (!KWPDFPageTextCache::use(*this, false))
                    KWPDFPageTextCache::use(*this, true);
                return text;
            }
            untied = m_text;
        }
    }
    auto doc = document();
    std::shared_ptr<const KWPDFTextPage> built;
    if (doc) {
        kw_text raw;
        const bool fresh = !untied && KWPDFPageAccess::engineText(*this, doc, true, &raw);
        bool read = untied || fresh;
        // Only the tie needs the content, which only the document itself
        // gives; tying the two readings together needs no lock.
        std::shared_ptr<const KWPDFPageContent> content;
        if (read && tie)
            read = kwpdf::withPageDocument(this, doc, false, [&](KWPDFDocument::Private *) {
                content = contentLocked(generation);
                return true;
            });
        if (read) {
            std::shared_ptr<KWPDFTextPage> text =
                untied ? std::make_shared<KWPDFTextPage>(*untied) : buildText(raw, generation);
            if (tie) {
                linkContent(*text, content);
                text->tied = true;
            }
            built = text;
        }
        if (fresh)
            kw_text_free(&raw);
    }
    if (!built) {
        auto empty = std::make_shared<KWPDFTextPage>();
        empty->generation = generation;
        empty->tied = true;   // nothing to tie
        built = empty;
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // A tied snapshot another thread kept meanwhile is not replaced by
        // an untied one.
        if (tie || !m_text || m_text->generation != generation || !m_text->tied)
            m_text = built;
    }
    KWPDFPageTextCache::use(*this, true);
    return built;
}

QString KWPDFPage::pageStringOnly() const
{
    const quint64 generation = m_generation.load();
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_text && m_text->generation == generation)
            return m_text->string;
    }
    auto doc = document();
    kw_text raw;
    if (!doc || !KWPDFPageAccess::engineText(*this, doc, false, &raw))
        return {};
    // The string is built exactly as the full text builds it, so positions
    // in it are the ones selection takes.
    const QString text = buildString(raw);
    kw_text_free(&raw);
    return text;
}

int kwpdf::workersForPages(qint64 pages, int processors)
{
    // More threads than the process has allocation arenas (four) wait for
    // each other in malloc: past four, reading every page took longer.
    constexpr int most = 4;
    // Each helper opens a copy of the file first.
    constexpr qint64 pagesPerWorker = 25;
    return int(std::clamp<qint64>(pages / pagesPerWorker, 1, std::clamp(processors, 1, most)));
}

void KWPDFPage::readPageStrings(const std::vector<std::shared_ptr<KWPDFPage>> &pages,
                                const std::function<bool(size_t, const QString &)> &take)
{
    // Threads read ahead only where pages can be read outside their
    // document's lock: on another document they would only wait in turn.
    int helpers = 0;
    {
        std::vector<KWPDFDocument *> seen;
        for (const auto &page : pages) {
            const auto doc = page ? page->document() : nullptr;
            if (!doc || std::find(seen.begin(), seen.end(), doc.get()) != seen.end())
                continue;
            seen.push_back(doc.get());
            if (kwpdf::withPageDocument(page.get(), doc, false, [](KWPDFDocument::Private *d) {
                    return d->copiesWhileAsRead() != nullptr;
                })) {
                helpers = kwpdf::workersForPages(qint64(pages.size()), KWPDFFileCopies::defaultMost());
                break;
            }
        }
    }
    if (helpers < 2) {
        for (size_t i = 0; i < pages.size(); ++i)
            if (!take(i, pages[i] ? pages[i]->pageStringOnly() : QString()))
                return;
        return;
    }

    // The strings read ahead wait in a ring of `window` places, by page
    // index; a helper takes the next page only when its place is free.
    struct Read {
        QString text;
        quint64 generation = 0;
        std::weak_ptr<KWPDFDocument> document;
        bool done = false;
    };
    const size_t window = size_t(helpers) * 4;
    std::vector<Read> ring(window);
    std::mutex mutex;
    std::condition_variable readyOne, roomFreed;
    size_t next = 0, taken = 0;
    bool stop = false;
    auto help = [&] {
        for (;;) {
            size_t i = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                roomFreed.wait(lock, [&] { return stop || next >= pages.size() || next < taken + window; });
                if (stop || next >= pages.size())
                    return;
                i = next++;
            }
            Read read;
            if (const auto &page = pages[i]) {
                // Noted before reading: a change made meanwhile shows when
                // the string is handed on.
                read.generation = page->generation();
                read.document = page->document();
                read.text = page->pageStringOnly();
            }
            read.done = true;
            // Told under the lock, as race checkers expect.
            std::lock_guard<std::mutex> lock(mutex);
            ring[i % window] = std::move(read);
            readyOne.notify_all();
        }
    };
    std::vector<std::thread> threads;
    struct Join {
        std::vector<std::thread> &threads;
        std::mutex &mutex;
        bool &stop;
        std::condition_variable &roomFreed;
        ~Join()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stop = true;
                roomFreed.notify_all();
            }
            for (auto &thread : threads)
                thread.join();
        }
    } join{threads, mutex, stop, roomFreed};
    for (int t = 0; t < helpers; ++t)
        threads.emplace_back(help);
    for (size_t i = 0; i < pages.size(); ++i) {
        Read read;
        {
            std::unique_lock<std::mutex> lock(mutex);
            readyOne.wait(lock, [&] { return ring[i % window].done; });
            read = std::move(ring[i % window]);
            ring[i % window] = Read();
            taken = i + 1;
            roomFreed.notify_all();
        }
        // A page changed, moved or let go of since it was read (by the
        // caller, between two strings) is read again, as reading the pages
        // one after another would have found it.
        const auto &page = pages[i];
        if (page && (page->generation() != read.generation || page->document() != read.document.lock()))
            read.text = page->pageStringOnly();
        if (!take(i, read.text))
            return;
    }
}

std::shared_ptr<const KWPDFPageContent> KWPDFPage::contentLocked(quint64 generation) const
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_content && m_content->generation == generation)
            return m_content;
    }
    auto doc = document();
    auto built = KWPDFPageContent::build(doc ? doc->d_func()->pdf : nullptr, m_objectNumber, generation);
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_content = built;
    return built;
}

std::shared_ptr<const KWPDFPageContent> KWPDFPage::pageContent() const
{
    const quint64 generation = m_generation.load();
    auto doc = document();
    if (!doc) {
        auto empty = std::make_shared<KWPDFPageContent>();
        empty->generation = generation;
        return empty;
    }
    KWPDFDocument::Private *d = doc->d_func();
    std::shared_ptr<const KWPDFPageContent> content;
    {
        Lock lock(d->mutex);
        if (!d->pdf || d->locked || document() != doc)
            return std::make_shared<KWPDFPageContent>();
        content = contentLocked(generation);
    }
    KWPDFPageTextCache::use(*this, true);
    return content;
}

// --- The budget of page texts -------------------------------------------------------------

namespace {
// Long documents would otherwise keep every page's text read for the life
// of the document (hundreds of megabytes for a few thousand pages).
constexpr qint64 defaultTextBudget = 16 * 1024 * 1024;

qint64 bytesOf(const KWPDFTextPage *text, const KWPDFPageContent *content)
{
    qint64 bytes = 0;
    if (text) {
        bytes += qint64(sizeof(KWPDFTextPage)) + text->string.capacity() * 2 +
                 qint64(text->characters.capacity() * sizeof(KWPDFTextPage::Character)) +
                 qint64(text->lines.capacity() * sizeof(KWPDFBaseline)) +
                 qint64(text->fonts.capacity() * sizeof(KWPDFTextPage::Font)) +
                 qint64(text->blobs.capacity() * sizeof(KWPDFBlob));
        if (!content || text->content.get() != content)
            bytes += bytesOf(nullptr, text->content.get());
    }
    if (content)
        bytes += qint64(sizeof(KWPDFPageContent)) +
                 qint64(content->streams.capacity() * sizeof(KWPDFPageContent::Stream)) +
                 qint64(content->ops.capacity() * sizeof(KWPDFPageContent::Op)) +
                 qint64(content->glyphs.capacity() * sizeof(KWPDFPageContent::Glyph)) +
                 qint64(content->fonts.capacity() * sizeof(KWPDFPageContent::Font)) +
                 qint64(content->images.capacity() * sizeof(KWPDFPageContent::Image)) +
                 qint64(content->spans.capacity() * sizeof(KWPDFPageContent::Span)) +
                 qint64(content->objects.capacity() * sizeof(KWPDFPageContent::Object));
    return bytes;
}

struct TextBudget {
    struct Entry {
        const KWPDFPage *page;
        std::weak_ptr<const KWPDFPage> alive;
        qint64 bytes;
    };
    std::mutex mutex;
    std::list<Entry> recent;   // most recently used first
    std::unordered_map<const KWPDFPage *, std::list<Entry>::iterator> entries;
    qint64 total = 0;
    qint64 budget = defaultTextBudget;

    static TextBudget &instance()
    {
        static TextBudget budget;
        return budget;
    }
};
} // namespace

bool KWPDFPageTextCache::use(const KWPDFPage &page, bool measure)
{
    qint64 bytes = -1;
    if (measure) {
        std::lock_guard<std::mutex> lock(page.m_stateMutex);
        bytes = bytesOf(page.m_text.get(), page.m_content.get());
    }
    std::vector<std::weak_ptr<const KWPDFPage>> victims;
    {
        TextBudget &b = TextBudget::instance();
        std::lock_guard<std::mutex> lock(b.mutex);
        auto it = b.entries.find(&page);
        if (it == b.entries.end()) {
            if (bytes < 0)
                return false;   // let go of while it was read: measure it
            b.recent.push_front({&page, page.weak_from_this(), 0});
            it = b.entries.emplace(&page, b.recent.begin()).first;
        } else if (it->second != b.recent.begin()) {
            b.recent.splice(b.recent.begin(), b.recent, it->second);
        }
        if (bytes >= 0) {
            b.total += bytes - it->second->bytes;
            it->second->bytes = bytes;
        }
        // The page just used stays, whatever its size.
        while (b.total > b.budget && b.recent.size() > 1) {
            const TextBudget::Entry &last = b.recent.back();
            victims.push_back(last.alive);
            b.total -= last.bytes;
            b.entries.erase(last.page);
            b.recent.pop_back();
        }
    }
    // Outside the budget's lock: the pages' own locks are never taken
    // while it is held, and no page lock is held while it is taken.
    for (const auto &victim : victims)
        if (const auto held = victim.lock()) {
            std::lock_guard<std::mutex> lock(held->m_stateMutex);
            held->m_text.reset();
            held->m_content.reset();
        }
    return true;
}

void KWPDFPageTextCache::forget(const KWPDFPage *page)
{
    TextBudget &b = TextBudget::instance();
    std::lock_guard<std::mutex> lock(b.mutex);
    auto it = b.entries.find(page);
    if (it == b.entries.end())
        return;
    b.total -= it->second->bytes;
    b.recent.erase(it->second);
    b.entries.erase(it);
}

qint64 KWPDFPageTextCache::budget()
{
    TextBudget &b = TextBudget::instance();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.budget;
}

void KWPDFPageTextCache::setBudget(qint64 bytes)
{
    TextBudget &b = TextBudget::instance();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.budget = std::max<qint64>(0, bytes);
}

std::vector<KWPDFBlob> KWPDFPage::blobs() const
{
    return textPage()->blobs;
}

QString KWPDFPage::pageString() const
{
    // Reading every page's string (export, scripts) needs no tie to the
    // content; a later textPage() ties the kept reading without reading
    // the page again.
    return readText(false)->string;
}

KWPDFRichText KWPDFPage::richPageString() const
{
    auto text = textPage();
    KWPDFRichText rich;
    rich.string = text->string;
    auto sameRun = [](const KWPDFTextPage::Character &a, const KWPDFTextPage::Character &b) {
        return a.font == b.font && a.fontSize == b.fontSize && a.color == b.color && b.line >= 0;
    };
    const auto &chars = text->characters;
    for (size_t i = 0; i < chars.size();) {
        if (chars[i].line < 0) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < chars.size() && sameRun(chars[i], chars[end]))
            ++end;
        QTextCharFormat format;
        if (chars[i].font >= 0 && size_t(chars[i].font) < text->fonts.size()) {
            const auto &font = text->fonts[size_t(chars[i].font)];
            format.setFontFamilies({font.name});
            format.setFontWeight(font.bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(font.italic);
        }
        if (chars[i].fontSize > 0)
            format.setFontPointSize(chars[i].fontSize);
        format.setForeground(QColor(chars[i].color));
        rich.formats.append({int(i), int(end - i), format});
        i = end;
    }
    return rich;
}

std::vector<KWPDFPage::FontProgram> KWPDFPage::fontPrograms() const
{
    std::vector<FontProgram> out;
    kwpdf::withPageDocument(this, document(), false, [&](KWPDFDocument::Private *d) {
        const int index = treeIndex();
        kw_status st;
        kw_font_program *programs = nullptr;
        int count = 0;
        if (index < 0 || kw_page_font_programs(d->pdf, index, &programs, &count, &st) != 0)
            return false;
        for (int i = 0; i < count; ++i)
            out.push_back({QString::fromUtf8(programs[i].name),
                           QByteArray(reinterpret_cast<const char *>(programs[i].data), qsizetype(programs[i].size))});
        kw_font_programs_free(programs, count);
        return true;
    });
    return out;
}

QRectF KWPDFPage::characterBounds(int position) const
{
    auto text = textPage();
    if (position < 0 || position >= int(text->characters.size()))
        return {};
    return text->characters[size_t(position)].bounds;
}

std::vector<KWPDFBaseline> KWPDFPage::baselines() const
{
    return textPage()->lines;
}

std::vector<KWPDFBaseline> KWPDFPage::baselinesFromCharPosition(int from, int to) const
{
    if (to < from)
        std::swap(from, to);
    std::vector<KWPDFBaseline> out;
    for (const auto &line : textPage()->lines)
        if (line.start <= to && line.end() > from && line.length > 0)
            out.push_back(line);
    return out;
}

std::vector<KWPDFBaseline> KWPDFPage::baselinesWithinRects(const QList<QRectF> &rects) const
{
    std::vector<KWPDFBaseline> out;
    for (const auto &line : textPage()->lines)
        for (const QRectF &r : rects)
            if (r.normalized().intersects(line.bounds)) {
                out.push_back(line);
                break;
            }
    return out;
}

int KWPDFPage::charPositionForPoint(const QPointF &point, int *baseline, double tolerance) const
{
    auto text = textPage();
    const double grow = std::max(0.0, tolerance);
    for (size_t i = 0; i < text->characters.size(); ++i) {
        const auto &c = text->characters[i];
        if (c.line < 0)
            continue;
        if (c.bounds.adjusted(-grow, -grow, grow, grow).contains(point)) {
            if (baseline)
                *baseline = c.line;
            return int(i);
        }
    }
    if (baseline)
        *baseline = KWPDFNotFound;
    return KWPDFNotFound;
}

int KWPDFPage::closestCharPositionForPoint(const QPointF &point) const
{
    auto text = textPage();
    int best = KWPDFNotFound;
    double bestDistance = std::numeric_limits<double>::max();
    for (size_t i = 0; i < text->characters.size(); ++i) {
        const auto &c = text->characters[i];
        if (c.line < 0)
            continue;
        const double dist = distanceTo(c.bounds, point);
        if (dist < bestDistance) {
            bestDistance = dist;
            best = int(i);
        }
    }
    return best;
}

int KWPDFPage::caretPositionForPoint(const QPointF &point) const
{
    int hit = charPositionForPoint(point);
    if (hit < 0)
        hit = closestCharPositionForPoint(point);
    if (hit < 0)
        return KWPDFNotFound;
    auto text = textPage();
    const auto &c = text->characters[size_t(hit)];
    // Along the writing direction, which need not be left to right.
    QLineF along(0, 0, 1, 0);
    if (c.line >= 0 && size_t(c.line) < text->lines.size() && text->lines[size_t(c.line)].baseline.length() > 0)
        along = text->lines[size_t(c.line)].baseline.unitVector();
    const QPointF direction = along.p2() - along.p1();
    const QPointF fromMiddle = point - c.bounds.center();
    return fromMiddle.x() * direction.x() + fromMiddle.y() * direction.y() > 0 ? hit + 1 : hit;
}

QString KWPDFPage::clickableURLForCharPosition(int position) const
{
    const QString s = pageString();
    if (position < 0 || position >= s.size() || s.at(position).isSpace())
        return {};
    int start = position, end = position + 1;
    while (start > 0 && !s.at(start - 1).isSpace())
        --start;
    while (end < s.size() && !s.at(end).isSpace())
        ++end;
    QString word = s.mid(start, end - start);
    // Punctuation around an address in running text is not part of it.
    static const QString trailing = QStringLiteral(".,;:!?)]}>\"'");
    static const QString leading = QStringLiteral("([{<\"'");
    while (!word.isEmpty() && leading.contains(word.front()))
        word.remove(0, 1);
    while (!word.isEmpty() && trailing.contains(word.back()))
        word.chop(1);
    static const QRegularExpression web(QStringLiteral("^(?:(?:https?|ftp)://|www\\.)[^\\s/$.?#][^\\s]*$"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mail(QStringLiteral("^(?:mailto:)?[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (web.match(word).hasMatch())
        return word.startsWith(QLatin1String("www."), Qt::CaseInsensitive) ? QStringLiteral("http://") + word : word;
    if (mail.match(word).hasMatch())
        return word.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? word : QStringLiteral("mailto:") + word;
    return {};
}

QString KWPDFPage::stringInPageWithinRects(const QList<QRectF> &rects) const
{
    auto text = textPage();
    QString out;
    int lastLine = -1;
    for (size_t i = 0; i < text->characters.size(); ++i) {
        const auto &c = text->characters[i];
        if (c.line < 0)
            continue;
        const QPointF centre = c.bounds.center();
        bool inside = false;
        for (const QRectF &r : rects)
            if (r.normalized().contains(centre)) {
                inside = true;
                break;
            }
        if (!inside)
            continue;
        if (lastLine >= 0 && c.line != lastLine)
            out.append(QLatin1Char('\n'));
        lastLine = c.line;
        out.append(text->string.at(qsizetype(i)));
    }
    return out;
}

QString KWPDFPage::stringByCombiningWhitespace(const QString &text)
{
    return text.simplified();
}
