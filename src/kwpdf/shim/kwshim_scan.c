/* What a file's bytes hold, found before MuPDF reads them: a stream
 * length no reader can use, the object numbers a file asks room for. */
#include "kwshim_internal.h"

#include <stdio.h>
#include <string.h>

static const unsigned char *find_bytes(const unsigned char *from, const unsigned char *end, const char *needle)
{
    size_t n = strlen(needle);
    for (const unsigned char *p = from; p + n <= end; ++p)
        if (*p == (unsigned char)needle[0] && memcmp(p, needle, n) == 0)
            return p;
    return NULL;
}

int kw_bytes_contain(const unsigned char *data, size_t len, const kw_data_runs *runs, const char *needle)
{
    if (!runs)
        return find_bytes(data, data + len, needle) != NULL;
    for (size_t i = 0; i < runs->count; ++i)
        if (find_bytes(data + runs->run[i].start, data + runs->run[i].end, needle))
            return 1;
    return 0;
}

size_t kw_run_after(const kw_data_run *runs, size_t count, size_t at)
{
    size_t lo = 0, hi = count;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (runs[mid].end <= at)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

const unsigned char *kw_find_in_data(const unsigned char *data, size_t len, const kw_data_runs *runs, size_t from,
                                     const char *needle)
{
    if (!runs)
        return find_bytes(data + from, data + len, needle);
    for (size_t i = kw_run_after(runs->run, runs->count, from); i < runs->count; ++i) {
        const size_t start = runs->run[i].start > from ? runs->run[i].start : from;
        const unsigned char *found = find_bytes(data + start, data + runs->run[i].end, needle);
        if (found)
            return found;
    }
    return NULL;
}

/* ---- the scanner ----
 * A word looked for in a whole file, and the index of the letter of it that
 * it is found by: one rare in page content and compressed data alike. */
typedef struct scan_word {
    const char *word;
    size_t rare;
} scan_word;

/* Told of words[w] standing from `start` to `after`; nonzero ends the scan
 * once the block it was found in is done. */
typedef int (*scan_hit)(const unsigned char *data, size_t len, int w, size_t start, size_t after, void *arg);

/* Tells `hit` of every place of the words in data. Each word is found by
 * memchr on its rare letter, then checked in place; all of them in one
 * block at a time, so that a long file passes through memory once. */
static void scan_words(const unsigned char *data, size_t len, const scan_word *words, int count, scan_hit hit,
                       void *arg)
{
    enum { BLOCK = 64 * 1024 };
    int done = 0;
    for (size_t from = 0; from < len && !done; from += BLOCK) {
        const size_t to = len - from > BLOCK ? from + BLOCK : len;
        for (int w = 0; w < count; ++w) {
            const char *word = words[w].word;
            const size_t n = strlen(word), rare = words[w].rare;
            if (len < n)
                continue;
            /* The letter's places where the whole word fits in the file. */
            const size_t lo = from > rare ? from : rare;
            const size_t hi = to > len - (n - rare) ? len - (n - rare) + 1 : to;
            for (size_t i = lo; i < hi;) {
                const unsigned char *at = (const unsigned char *)memchr(data + i, word[rare], hi - i);
                if (!at)
                    break;
                const size_t start = (size_t)(at - data) - rare;
                i = (size_t)(at - data) + 1;
                if (memcmp(data + start, word, n) == 0 && hit(data, len, w, start, start + n, arg))
                    done = 1;
            }
        }
    }
}

/* ---- a stream length no reader can use ----
 * Whether the file may hold a /Length no reader can use: after "/Length"
 * or "obj" (an indirect length), a minus sign or a number of ten or more
 * digits (2^31 and up). Only then are the streams' lengths checked one by
 * one, which loads every object. */
static int bad_number_at(const unsigned char *data, size_t len, size_t j)
{
    while (j < len && (data[j] == ' ' || data[j] == '\n' || data[j] == '\r' || data[j] == '\t'))
        ++j;
    if (j < len && data[j] == '-')
        return 1;
    size_t digits = 0;
    while (j + digits < len && data[j + digits] >= '0' && data[j + digits] <= '9')
        ++digits;
    return digits >= 10;
}

static int bad_length_hit(const unsigned char *data, size_t len, int w, size_t start, size_t after, void *arg)
{
    (void)w;
    (void)start;
    int *found = (int *)arg;
    if (!*found)
        *found = bad_number_at(data, len, after);
    return *found;
}

static int may_hold_bad_length(const unsigned char *data, size_t len)
{
    static const scan_word words[] = {{"/Length", 1}, {"obj", 2}};
    int found = 0;
    scan_words(data, len, words, 2, bad_length_hit, &found);
    return found;
}

int kw_bytes_may_hold_bad_length(const unsigned char *data, size_t len, const kw_data_runs *runs)
{
    if (!data)
        return 0;
    if (!runs)
        return may_hold_bad_length(data, len);
    for (size_t i = 0; i < runs->count; ++i)
        if (may_hold_bad_length(data + runs->run[i].start, runs->run[i].end - runs->run[i].start))
            return 1;
    return 0;
}

/* ---- how many cross-reference entries a file may ask for ----
 *
 * MuPDF makes room for every object number a file names up to the highest,
 * and passes over that whole table more than once while opening: a file of
 * a few hundred bytes naming object 8,388,000 costs close to a gigabyte and
 * half a minute. Every object a file holds costs it bytes, a few even
 * packed into a compressed object stream, so a file may ask for one entry
 * for each four of its bytes; numbers left unused between objects are
 * common enough that small files get a floor. The numbers that make MuPDF
 * make room are found before it reads the file: an object's "N G obj"
 * (the repair road takes every one), a cross-reference table's subsection
 * headers, and an xref stream's /Index, or its /Size without one. (A
 * trailer's /Size alone makes no room.) */
#define XREF_FLOOR_ENTRIES 65536
#define XREF_BYTES_PER_ENTRY 4
/* The highest object number MuPDF takes. */
#define XREF_LAST_NUMBER 8388607

static int is_pdf_delimiter(unsigned char c)
{
    return kw_pdf_is_ws(c) || kw_pdf_is_delim(c);
}

/* The whole number at `*at`, moving past it; -1 when there is none. MuPDF
 * reads numbers into 32 bits, so a longer one may come out as any object
 * number: one past the last stands for all of them. */
static int64_t read_count(const unsigned char *data, size_t len, size_t *at)
{
    size_t i = *at;
    int64_t value = 0;
    while (i < len && data[i] >= '0' && data[i] <= '9') {
        value = value * 10 + (data[i] - '0');
        if (value > XREF_LAST_NUMBER + 1)
            value = XREF_LAST_NUMBER + 1;
        ++i;
    }
    const int found = i > *at;
    *at = i;
    return found ? value : -1;
}

static void skip_pdf_space(const unsigned char *data, size_t len, size_t *at)
{
    while (*at < len && kw_pdf_is_ws(data[*at]))
        ++*at;
}

/* The object number of "N G obj" ending at `word` (where "obj" starts). */
static int64_t object_number_before(const unsigned char *data, size_t len, size_t word)
{
    if (word + 3 < len && !is_pdf_delimiter(data[word + 3]))
        return -1;
    size_t i = word;
    int part = 0;
    int64_t number = -1;
    for (; part < 2; ++part) {
        const size_t end = i;
        while (i > 0 && kw_pdf_is_ws(data[i - 1]))
            --i;
        if (i == end)
            return -1;
        const size_t last = i;
        while (i > 0 && data[i - 1] >= '0' && data[i - 1] <= '9')
            --i;
        if (i == last || (i > 0 && !is_pdf_delimiter(data[i - 1])))
            return -1;
        size_t at = i;
        number = read_count(data, len, &at);
    }
    return number;
}

/* Entries a cross-reference table at `at` (just past "xref") asks for: its
 * subsections' first number plus count, each followed by its twenty-byte
 * entries, as MuPDF reads them. */
static int64_t table_entries_at(const unsigned char *data, size_t len, size_t at)
{
    int64_t most = 0;
    for (;;) {
        skip_pdf_space(data, len, &at);
        const int64_t first = read_count(data, len, &at);
        while (at < len && (data[at] == ' ' || data[at] == '\t'))
            ++at;
        const int64_t count = read_count(data, len, &at);
        if (first < 0 || count < 0)
            return most;
        if (first + count > most)
            most = first + count;
        if ((uint64_t)count * 20 >= len - at)
            return most;
        at += (size_t)count * 20;
    }
}

/* The bounds of the dictionary around `at`: from its "<<" to past its ">>",
 * looked for at most `reach` bytes either way; 0 when not found. */
static int dictionary_around(const unsigned char *data, size_t len, size_t at, size_t reach, size_t *from,
                             size_t *to)
{
    int depth = 0;
    size_t i = at;
    const size_t low = at > reach ? at - reach : 0;
    for (;; --i) {
        if (i < low + 1)
            return 0;
        if (data[i - 1] == '>' && i >= 2 && data[i - 2] == '>') {
            ++depth;
            --i;
        } else if (data[i - 1] == '<' && i >= 2 && data[i - 2] == '<') {
            if (depth-- == 0) {
                *from = i - 2;
                break;
            }
            --i;
        }
    }
    depth = 0;
    const size_t high = len - at > reach ? at + reach : len;
    for (i = at; i + 1 < high; ++i) {
        if (data[i] == '<' && data[i + 1] == '<') {
            ++depth;
            ++i;
        } else if (data[i] == '>' && data[i + 1] == '>') {
            if (depth-- == 0) {
                *to = i + 2;
                return 1;
            }
            ++i;
        }
    }
    return 0;
}

/* Where `word` next stands in data[from, to), or `to`. */
static size_t find_in(const unsigned char *data, size_t from, size_t to, const char *word)
{
    const unsigned char *hit = to > from ? find_bytes(data + from, data + to, word) : NULL;
    return hit ? (size_t)(hit - data) : to;
}

/* Entries the xref stream whose dictionary holds "/XRef" at `at` asks for.
 * Looking for the dictionary's ends takes at most 128 KB; `budget`, what
 * all such looks may still take, keeps a file of many "/XRef" linear. */
static int64_t xref_stream_entries_at(const unsigned char *data, size_t len, size_t at, size_t *budget)
{
    enum { REACH = 64 * 1024 };
    if (at + 5 < len && !is_pdf_delimiter(data[at + 5]))
        return 0; /* /XRefStm, a trailer's */
    if (*budget < 2 * REACH)
        return 0;
    *budget -= 2 * REACH;
    size_t from = 0, to = 0;
    if (!dictionary_around(data, len, at, REACH, &from, &to))
        return 0;
    int64_t most = 0;
    size_t i = find_in(data, from, to, "/Index");
    if (i < to) {
        i += 6;
        skip_pdf_space(data, to, &i);
        if (i < to && data[i] == '[') {
            ++i;
            for (;;) {
                skip_pdf_space(data, to, &i);
                const int64_t first = read_count(data, to, &i);
                skip_pdf_space(data, to, &i);
                const int64_t count = read_count(data, to, &i);
                if (first < 0 || count < 0)
                    break;
                if (first + count > most)
                    most = first + count;
            }
        }
        return most;
    }
    i = find_in(data, from, to, "/Size");
    if (i < to) {
        i += 5;
        skip_pdf_space(data, to, &i);
        most = read_count(data, to, &i);
    }
    return most;
}

typedef struct xref_scan {
    int64_t most, allowed;
    size_t budget;
} xref_scan;

static int xref_hit(const unsigned char *data, size_t len, int w, size_t start, size_t after, void *arg)
{
    xref_scan *x = (xref_scan *)arg;
    int64_t asked = 0;
    if (w == 0)
        asked = object_number_before(data, len, start) + 1;
    else if (w == 1 && (start == 0 || kw_pdf_is_ws(data[start - 1])))
        asked = table_entries_at(data, len, after);
    else if (w == 2)
        asked = xref_stream_entries_at(data, len, start, &x->budget);
    if (asked > x->most)
        x->most = asked;
    return x->most > x->allowed;
}

/* The highest count of entries the file asks MuPDF to make room for, or
 * as soon as it is known, more than `allowed`. */
static int64_t xref_entries_asked(const unsigned char *data, size_t len, int64_t allowed)
{
    static const scan_word words[] = {{"obj", 2}, {"xref", 0}, {"/XRef", 1}};
    xref_scan x = {0, allowed, 2 * len + 1024 * 1024};
    scan_words(data, len, words, 3, xref_hit, &x);
    return x.most;
}

int kw_doc_opens_without_scan(size_t len)
{
    return XREF_FLOOR_ENTRIES + (int64_t)(len / XREF_BYTES_PER_ENTRY) > XREF_LAST_NUMBER;
}

/* Fills st and answers 1 when the file asks for more entries than its size
 * can hold. `known`, when given and not negative, is what the scan found in
 * these bytes before; otherwise they are scanned and it receives the count. */
int kw_refuse_oversized_xref(const unsigned char *data, size_t len, long long *known, kw_status *st)
{
    const int64_t allowed = XREF_FLOOR_ENTRIES + (int64_t)(len / XREF_BYTES_PER_ENTRY);
    /* A file long enough to hold every number MuPDF takes cannot ask for
     * more than it may: the pass over all its bytes (a long file's first,
     * the costliest part of opening it after listing its pages) is not
     * made. MuPDF refuses a table or an index reaching past that number
     * itself. */
    if (allowed > XREF_LAST_NUMBER) {
        if (known)
            *known = 0;
        return 0;
    }
    const int64_t asked = known && *known >= 0 ? (int64_t)*known : xref_entries_asked(data, len, allowed);
    if (known)
        *known = (long long)asked;
    if (asked <= allowed)
        return 0;
    char message[128];
    snprintf(message, sizeof message, "damaged: object numbers up to %lld in a file of %zu bytes",
             (long long)asked - 1, len);
    kw_fail(st, KW_ERR_FORMAT, message);
    return 1;
}
