#include "kwshim_internal.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

static int mentions(const char *hay, const char *needle)
{
    return hay && strstr(hay, needle) != NULL;
}

static int part_contains(const unsigned char *data, size_t len, const char *needle)
{
    size_t n = strlen(needle);
    if (len < n)
        return 0;
    for (size_t i = 0; i + n <= len; ++i)
        if (data[i] == (unsigned char)needle[0] && memcmp(data + i, needle, n) == 0)
            return 1;
    return 0;
}

/* Whether the data of `data` (its `runs`, or all of it) holds `needle`. */
static int bytes_contain(const unsigned char *data, size_t len, const kw_data_runs *runs, const char *needle)
{
    if (!runs)
        return part_contains(data, len, needle);
    for (size_t i = 0; i < runs->count; ++i)
        if (part_contains(data + runs->run[i].start, runs->run[i].end - runs->run[i].start, needle))
            return 1;
    return 0;
}

static int compare_ints(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return (x > y) - (x < y);
}

/* A number `nums` holds twice (0 when none): sorted copies side by side
 * show a repeat. Throws when out of memory. */
static int first_repeated(fz_context *ctx, const int *nums, int n)
{
    int *sorted = (int *)malloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
    if (!sorted)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    memcpy(sorted, nums, sizeof(int) * (size_t)n);
    qsort(sorted, (size_t)n, sizeof(int), compare_ints);
    int repeated = 0;
    for (int i = 1; i < n && !repeated; ++i)
        if (sorted[i] == sorted[i - 1])
            repeated = sorted[i];
    free(sorted);
    return repeated;
}

typedef struct borrowed_bytes {
    void (*release)(void *);
    void *opaque;
} borrowed_bytes;
typedef struct written_parts written_parts;
static kw_doc *open_doc(const unsigned char *data, size_t len, const kw_data_runs *runs, borrowed_bytes *borrowed,
                        const kw_reader *reader, const written_parts *parts, long long *entries_asked,
                        kw_open_info *info, kw_status *st);

/* Whether the file may hold a /Length no reader can use: after "/Length"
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

static int may_hold_bad_length(const unsigned char *data, size_t len)
{
    /* Each word is found by memchr on one of its letters that is rare in
     * page content and compressed data alike ('L', 'j'), then checked in
     * place. Both words are looked for in one block at a time, so that a
     * long file passes through memory once. */
    static const struct {
        const char *word;
        size_t rare; /* index of the letter looked for */
    } words[] = {{"/Length", 1}, {"obj", 2}};
    enum { BLOCK = 64 * 1024 };
    for (size_t from = 0; from < len; from += BLOCK) {
        const size_t to = len - from > BLOCK ? from + BLOCK : len;
        for (int w = 0; w < 2; ++w) {
            const char *word = words[w].word;
            const size_t n = strlen(word), rare = words[w].rare;
            if (len < n)
                continue;
            /* The letter's places where the whole word fits in the file. */
            const size_t lo = from > rare ? from : rare;
            const size_t hi = to > len - (n - rare) ? len - (n - rare) + 1 : to;
            for (size_t i = lo; i < hi;) {
                const unsigned char *hit = (const unsigned char *)memchr(data + i, word[rare], hi - i);
                if (!hit)
                    break;
                const size_t start = (size_t)(hit - data) - rare;
                if (memcmp(data + start, word, n) == 0 && bad_number_at(data, len, start + n))
                    return 1;
                i = (size_t)(hit - data) + 1;
            }
        }
    }
    return 0;
}

static const unsigned char *find_bytes(const unsigned char *from, const unsigned char *end, const char *needle)
{
    size_t n = strlen(needle);
    for (const unsigned char *p = from; p + n <= end; ++p)
        if (*p == (unsigned char)needle[0] && memcmp(p, needle, n) == 0)
            return p;
    return NULL;
}

/* The first of `count` runs that ends past `at` (count when none does). */
static size_t run_after(const kw_data_run *runs, size_t count, size_t at)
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

/* The first `needle` at or after offset `from` of the data of `data` (its
 * `runs`, or all of it), the holes passed over unread. */
static const unsigned char *find_in_data(const unsigned char *data, size_t len, const kw_data_runs *runs, size_t from,
                                         const char *needle)
{
    if (!runs)
        return find_bytes(data + from, data + len, needle);
    for (size_t i = run_after(runs->run, runs->count, from); i < runs->count; ++i) {
        const size_t start = runs->run[i].start > from ? runs->run[i].start : from;
        const unsigned char *found = find_bytes(data + start, data + runs->run[i].end, needle);
        if (found)
            return found;
    }
    return NULL;
}

/* A stream whose /Length is negative or runs past the file cannot be read
 * or written (MuPDF's writer trusts it and asks for an impossible buffer):
 * take its length from where "endstream" stands, as readers do. */
static void repair_stream_lengths(fz_context *ctx, pdf_document *doc, const unsigned char *data, size_t len,
                                  const kw_data_runs *runs)
{
    int n = pdf_xref_len(ctx, doc);
    const unsigned char *end = data + len;
    for (int num = 1; num < n; ++num) {
        if ((num & 1023) == 0)
            kw_check_cancel(ctx);
        pdf_xref_entry *entry = pdf_get_xref_entry_no_null(ctx, doc, num);
        if (!entry || entry->type != 'n' || !pdf_obj_num_is_stream(ctx, doc, num))
            continue;
        entry = pdf_get_xref_entry_no_null(ctx, doc, num);
        int64_t ofs = entry->stm_ofs;
        pdf_obj *dict = entry->obj;
        if (ofs <= 0 || (uint64_t)ofs > len || !dict)
            continue;
        int64_t length = pdf_to_int64(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Length)));
        if (length >= 0 && length <= (int64_t)len - ofs)
            continue;
        const unsigned char *start = data + ofs;
        const unsigned char *stop = find_in_data(data, len, runs, (size_t)ofs, "endstream");
        if (!stop)
            stop = end;
        if (stop > start && stop[-1] == '\n')
            --stop;
        if (stop > start && stop[-1] == '\r')
            --stop;
        pdf_dict_put_int(ctx, dict, PDF_NAME(Length), (int64_t)(stop - start));
        doc->repair_attempted = 1;
    }
}

kw_doc *kw_doc_open(const unsigned char *data, size_t len, kw_open_info *out, kw_status *st)
{
    kw_open_info dummy;
    return open_doc(data, len, NULL, NULL, NULL, NULL, NULL, out ? out : &dummy, st);
}

kw_doc *kw_doc_open_borrowed(const unsigned char *data, size_t len, const kw_data_runs *runs, void (*release)(void *),
                             void *opaque, long long *entries_asked, kw_open_info *out, kw_status *st)
{
    kw_open_info dummy;
    borrowed_bytes *owner = (borrowed_bytes *)malloc(sizeof *owner);
    if (!owner) {
        release(opaque);
        kw_fail(st, KW_ERR_MEMORY, "out of memory");
        return NULL;
    }
    owner->release = release;
    owner->opaque = opaque;
    return open_doc(data, len, runs, owner, NULL, NULL, entries_asked, out ? out : &dummy, st);
}

/* A stream over borrowed bytes, read in place a part at a time (so that an
 * opening hears its cancel check between parts); the bytes go back to their
 * owner when the stream is dropped. `pos` is where the part handed out
 * ends. */
enum { BORROWED_PART = 1 << 20 };

typedef struct borrowed_stream {
    borrowed_bytes *owner;
    const unsigned char *data;
    size_t len;
    kw_data_run *runs; /* the data's parts (NULL: all of it), each within len */
    size_t run_count;
    int sought;        /* the stream was moved since it last handed bytes out */
} borrowed_stream;

/* What a hole of the bytes is read as: zeros of the shim's own, so that the
 * hole's pages are never touched. */
static unsigned char hole_bytes[64 * 1024];

static int next_borrowed(fz_context *ctx, fz_stream *stm, size_t max)
{
    (void)max;
    borrowed_stream *b = (borrowed_stream *)stm->state;
    const int64_t at = stm->pos;
    if (at >= (int64_t)b->len)
        return EOF;
    kw_check_cancel(ctx);
    const int sought = b->sought;
    b->sought = 0;
    size_t end = b->len;
    if (b->runs) {
        const size_t i = run_after(b->runs, b->run_count, (size_t)at);
        const size_t data = i < b->run_count ? b->runs[i].start : b->len;
        if ((size_t)at < data) {
            /* Read where the stream was moved to, a hole is what it is:
             * zeros (what reads there, a stream's data, seeks first). Read
             * on into it (scanned for objects, as a repair does), it passes
             * as its last byte alone: the scan goes on past it at once,
             * each object found at its own offset. */
            if (!sought) {
                stm->rp = hole_bytes;
                stm->wp = hole_bytes + 1;
                stm->pos = (int64_t)data;
                return *stm->rp++;
            }
            const size_t n = data - (size_t)at < sizeof hole_bytes ? data - (size_t)at : sizeof hole_bytes;
            stm->rp = hole_bytes;
            stm->wp = hole_bytes + n;
            stm->pos = at + (int64_t)n;
            return *stm->rp++;
        }
        end = b->runs[i].end;
    }
    const size_t left = end - (size_t)at;
    stm->rp = (unsigned char *)b->data + at;
    stm->wp = stm->rp + (left < BORROWED_PART ? left : BORROWED_PART);
    stm->pos = at + (stm->wp - stm->rp);
    return *stm->rp++;
}

static void seek_borrowed(fz_context *ctx, fz_stream *stm, int64_t offset, int whence)
{
    (void)ctx;
    const borrowed_stream *b = (const borrowed_stream *)stm->state;
    if (whence == SEEK_CUR)
        offset += stm->pos - (stm->wp - stm->rp);
    else if (whence == SEEK_END)
        offset += (int64_t)b->len;
    if (offset < 0)
        offset = 0;
    if (offset > (int64_t)b->len)
        offset = (int64_t)b->len;
    /* Nothing handed out: the next read starts at `offset`. */
    stm->rp = stm->wp = NULL;
    stm->pos = offset;
    ((borrowed_stream *)stm->state)->sought = 1;
}

static void drop_borrowed(fz_context *ctx, void *state)
{
    (void)ctx;
    borrowed_stream *b = (borrowed_stream *)state;
    b->owner->release(b->owner->opaque);
    free(b->owner);
    free(b->runs);
    free(b);
}

static fz_stream *open_borrowed(fz_context *ctx, const unsigned char *data, size_t len, const kw_data_runs *runs,
                                borrowed_bytes *owner)
{
    borrowed_stream *b = (borrowed_stream *)calloc(1, sizeof *b);
    kw_data_run *copied = runs ? (kw_data_run *)malloc(sizeof(kw_data_run) * (runs->count ? runs->count : 1)) : NULL;
    if (!b || (runs && !copied)) {
        free(b);
        free(copied);
        owner->release(owner->opaque);
        free(owner);
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    }
    if (runs)
        memcpy(copied, runs->run, sizeof(kw_data_run) * runs->count);
    b->owner = owner;
    b->data = data;
    b->len = len;
    b->runs = copied;
    b->run_count = runs ? runs->count : 0;
    b->sought = 1;
    /* A failing fz_new_stream drops the state itself. */
    fz_stream *stm = fz_new_stream(ctx, b, next_borrowed, drop_borrowed);
    stm->seek = seek_borrowed;
    return stm;
}

/* ---- a written file in two parts ----
 * A stream over a file's own bytes followed by the update appended to
 * them, read in place: each part is handed out whole, the one holding the
 * next position first. `pos` is where the handed-out part ends. */
struct written_parts {
    const unsigned char *data[2];
    size_t len[2];
};

static int next_written_parts(fz_context *ctx, fz_stream *stm, size_t max)
{
    (void)max;
    kw_check_cancel(ctx);
    const written_parts *parts = (const written_parts *)stm->state;
    int64_t start = 0;
    for (int i = 0; i < 2; ++i) {
        const int64_t end = start + (int64_t)parts->len[i];
        if (stm->pos < end) {
            stm->rp = (unsigned char *)parts->data[i] + (stm->pos - start);
            stm->wp = (unsigned char *)parts->data[i] + parts->len[i];
            stm->pos = end;
            return *stm->rp++;
        }
        start = end;
    }
    return EOF;
}

static void seek_written_parts(fz_context *ctx, fz_stream *stm, int64_t offset, int whence)
{
    (void)ctx;
    const written_parts *parts = (const written_parts *)stm->state;
    const int64_t total = (int64_t)(parts->len[0] + parts->len[1]);
    if (whence == SEEK_CUR)
        offset += stm->pos - (stm->wp - stm->rp);
    else if (whence == SEEK_END)
        offset += total;
    if (offset < 0)
        offset = 0;
    if (offset > total)
        offset = total;
    /* Nothing handed out: the next read starts at `offset`. */
    stm->rp = stm->wp = NULL;
    stm->pos = offset;
}

static void drop_written_parts(fz_context *ctx, void *state)
{
    fz_free(ctx, state);
}

static fz_stream *open_written_parts(fz_context *ctx, const written_parts *parts)
{
    written_parts *state = fz_malloc_struct(ctx, written_parts);
    *state = *parts;
    /* A failing fz_new_stream drops the state itself. */
    fz_stream *stm = fz_new_stream(ctx, state, next_written_parts, drop_written_parts);
    stm->seek = seek_written_parts;
    return stm;
}

kw_doc *kw_doc_open_written_parts(const unsigned char *head, size_t head_len, const unsigned char *tail,
                                  size_t tail_len, kw_open_info *out, kw_status *st)
{
    kw_open_info dummy;
    const written_parts parts = {{head, tail}, {head ? head_len : 0, tail ? tail_len : 0}};
    return open_doc(NULL, parts.len[0] + parts.len[1], NULL, NULL, NULL, &parts, NULL, out ? out : &dummy, st);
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

static int is_pdf_space(unsigned char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
}

static int is_pdf_delimiter(unsigned char c)
{
    return is_pdf_space(c) || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '(' || c == ')'
           || c == '{' || c == '}' || c == '%';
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
    while (*at < len && is_pdf_space(data[*at]))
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
        while (i > 0 && is_pdf_space(data[i - 1]))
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

/* The highest count of entries the file asks MuPDF to make room for, or
 * as soon as it is known, more than `allowed`. */
static int64_t xref_entries_asked(const unsigned char *data, size_t len, int64_t allowed)
{
    /* Each word is found by memchr on a letter of it rare in content and
     * compressed data, then checked in place; all three in one block at a
     * time, so that a long file passes through memory once. */
    static const struct {
        const char *word;
        size_t rare; /* index of the letter looked for */
    } words[] = {{"obj", 2}, {"xref", 0}, {"/XRef", 1}};
    enum { BLOCK = 64 * 1024 };
    size_t budget = 2 * len + 1024 * 1024;
    int64_t most = 0;
    for (size_t from = 0; from < len && most <= allowed; from += BLOCK) {
        const size_t to = len - from > BLOCK ? from + BLOCK : len;
        for (int w = 0; w < 3; ++w) {
            const char *word = words[w].word;
            const size_t n = strlen(word), rare = words[w].rare;
            if (len < n)
                continue;
            /* The letter's places where the whole word fits in the file. */
            const size_t lo = from > rare ? from : rare;
            const size_t hi = to > len - (n - rare) ? len - (n - rare) + 1 : to;
            for (size_t i = lo; i < hi;) {
                const unsigned char *hit = (const unsigned char *)memchr(data + i, word[rare], hi - i);
                if (!hit)
                    break;
                const size_t start = (size_t)(hit - data) - rare;
                i = (size_t)(hit - data) + 1;
                if (memcmp(data + start, word, n) != 0)
                    continue;
                int64_t asked = 0;
                if (w == 0)
                    asked = object_number_before(data, len, start) + 1;
                else if (w == 1 && (start == 0 || is_pdf_space(data[start - 1])))
                    asked = table_entries_at(data, len, start + n);
                else if (w == 2)
                    asked = xref_stream_entries_at(data, len, start, &budget);
                if (asked > most)
                    most = asked;
            }
        }
    }
    return most;
}

/* A stream over a reader: parts of the file read into a buffer of its own
 * until the whole file is held, then read in place as borrowed bytes are. */
enum { READER_BUFFER = 64 * 1024 };
typedef struct reader_state {
    kw_reader reader;
    const unsigned char *whole; /* the bytes in place, once the stream reads there */
    unsigned char buffer[READER_BUFFER];
} reader_state;

/* Reads from `at` in place when the whole file is held by now. */
static int reader_in_place(reader_state *s, fz_stream *stm, int64_t at)
{
    if (!s->whole)
        s->whole = s->reader.in_place(s->reader.opaque);
    if (!s->whole)
        return 0;
    stm->rp = (unsigned char *)s->whole + at;
    stm->wp = (unsigned char *)s->whole + s->reader.len;
    stm->pos = (int64_t)s->reader.len;
    return 1;
}

static int next_reader(fz_context *ctx, fz_stream *stm, size_t max)
{
    (void)max;
    reader_state *s = (reader_state *)stm->state;
    /* Everything before the end was read: the position is pos. */
    const int64_t at = stm->pos;
    if (at >= (int64_t)s->reader.len)
        return EOF;
    kw_check_cancel(ctx);
    if (reader_in_place(s, stm, at))
        return *stm->rp++;
    const size_t left = s->reader.len - (size_t)at;
    const long long n = s->reader.read(s->reader.opaque, s->buffer, left < READER_BUFFER ? left : READER_BUFFER, at);
    if (n <= 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, n < 0 ? "cannot read the file" : "the file was cut short");
    stm->rp = s->buffer;
    stm->wp = s->buffer + n;
    stm->pos = at + n;
    return *stm->rp++;
}

static void seek_reader(fz_context *ctx, fz_stream *stm, int64_t offset, int whence)
{
    (void)ctx;
    reader_state *s = (reader_state *)stm->state;
    const int64_t len = (int64_t)s->reader.len;
    if (whence == SEEK_END)
        offset += len;
    else if (whence == SEEK_CUR)
        offset += stm->pos - (stm->wp - stm->rp);
    if (offset < 0)
        offset = 0;
    if (offset > len)
        offset = len;
    if (s->whole && stm->wp == s->whole + len) {
        stm->rp = (unsigned char *)s->whole + offset;
        return;
    }
    if (reader_in_place(s, stm, offset))
        return;
    /* Inside the part read last: only moved there. */
    const int64_t first = stm->pos - (stm->wp - s->buffer);
    if (offset >= first && offset <= stm->pos) {
        stm->rp = s->buffer + (offset - first);
        return;
    }
    stm->rp = stm->wp = s->buffer;
    stm->pos = offset;
}

static void drop_reader(fz_context *ctx, void *state)
{
    (void)ctx;
    reader_state *s = (reader_state *)state;
    s->reader.release(s->reader.opaque);
    free(s);
}

static fz_stream *open_reader(fz_context *ctx, const kw_reader *reader)
{
    reader_state *s = (reader_state *)malloc(sizeof *s);
    if (!s) {
        reader->release(reader->opaque);
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    }
    s->reader = *reader;
    s->whole = NULL;
    /* A failing fz_new_stream drops the state itself. */
    fz_stream *stm = fz_new_stream(ctx, s, next_reader, drop_reader);
    stm->seek = seek_reader;
    stm->rp = stm->wp = s->buffer;
    stm->pos = 0;
    return stm;
}

int kw_doc_opens_without_scan(size_t len)
{
    return XREF_FLOOR_ENTRIES + (int64_t)(len / XREF_BYTES_PER_ENTRY) > XREF_LAST_NUMBER;
}

kw_doc *kw_doc_open_reader(const kw_reader *reader, kw_open_info *out, kw_status *st)
{
    kw_open_info dummy;
    return open_doc(NULL, reader->len, NULL, NULL, reader, NULL, NULL, out ? out : &dummy, st);
}

/* Fills st and answers 1 when the file asks for more entries than its size
 * can hold. `known`, when given and not negative, is what the scan found in
 * these bytes before; otherwise they are scanned and it receives the count. */
static int refuse_oversized_xref(const unsigned char *data, size_t len, long long *known, kw_status *st)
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

static kw_doc *open_doc(const unsigned char *data, size_t len, const kw_data_runs *runs, borrowed_bytes *borrowed,
                        const kw_reader *reader, const written_parts *parts, long long *entries_asked,
                        kw_open_info *info, kw_status *st)
{
    memset(info, 0, sizeof *info);
    fz_context *ctx = kw_ctx();
    /* A reader is only for a file that needs no pass over its bytes; the
     * engine's own written parts need none. */
    const int readable = reader ? kw_doc_opens_without_scan(len) : parts ? 1 : data != NULL;
    if (!ctx || !readable || len == 0) {
        if (borrowed) {
            borrowed->release(borrowed->opaque);
            free(borrowed);
        }
        if (reader)
            reader->release(reader->opaque);
        if (!ctx)
            kw_fail(st, KW_ERR_MEMORY, "no context");
        else
            kw_fail(st, KW_ERR_FORMAT, "no data");
        return NULL;
    }
    if (!reader && !parts && refuse_oversized_xref(data, len, entries_asked, st)) {
        if (borrowed) {
            borrowed->release(borrowed->opaque);
            free(borrowed);
        }
        return NULL;
    }
    fz_buffer *buf = NULL;
    fz_stream *stm = NULL;
    pdf_document *doc = NULL;
    fz_var(buf);
    fz_var(stm);
    fz_var(doc);
    /* A damaged file is rebuilt here, in a table as long as the highest
     * object number it holds, whatever its size: bounded. */
    const int counting = kw_budget_begin(kw_opening_memory_limit(len));
    fz_try(ctx) {
        if (reader) {
            stm = open_reader(ctx, reader);
        } else if (parts) {
            stm = open_written_parts(ctx, parts);
        } else if (borrowed) {
            stm = open_borrowed(ctx, data, len, runs, borrowed);
        } else {
            buf = fz_new_buffer_from_copied_data(ctx, data, len);
            stm = fz_open_buffer(ctx, buf);
        }
        doc = pdf_open_document_with_stream(ctx, stm);
        info->encrypted = doc->crypt != NULL;
        info->needs_password = pdf_needs_password(ctx, doc);
        if (!info->needs_password)
            (void)pdf_count_pages(ctx, doc); /* a broken tree repairs here */
        info->repaired = pdf_was_repaired(ctx, doc);
        /* What MuPDF made of a read stopped on the way is not the file. */
        kw_check_cancel(ctx);
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        pdf_drop_document(ctx, doc);
        doc = NULL;
        const char *msg = fz_caught_message(ctx);
        /* MuPDF refuses an unknown handler or revision while opening; the
         * caller still needs to know the file is encrypted, not damaged. */
        if (kw_cancel_seen()) {
            kw_caught(ctx, st, KW_ERR_FORMAT);
        } else if (kw_budget_exceeded()) {
            kw_budget_fail(st, len);
        } else if ((mentions(msg, "crypt") || mentions(msg, "security") || mentions(msg, "handler")) && data
                   && bytes_contain(data, len, runs, "/Encrypt")) {
            info->encrypted = 1;
            info->needs_password = 1;
            info->unsupported_security = 1;
            kw_caught(ctx, st, KW_ERR_SECURITY);
        } else {
            kw_caught(ctx, st, KW_ERR_FORMAT);
        }
    }
    kw_budget_end(counting);
    return (kw_doc *)doc;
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

void kw_doc_repair_lengths(kw_doc *doc, const unsigned char *data, size_t len, const kw_data_runs *runs)
{
    fz_context *ctx = kw_ctx();
    if (!ctx || !doc || !kw_bytes_may_hold_bad_length(data, len, runs))
        return;
    fz_try(ctx)
        repair_stream_lengths(ctx, KW_DOC(doc), data, len, runs);
    fz_catch(ctx)
        fz_warn(ctx, "stream lengths left unrepaired: %s", fz_caught_message(ctx));
}

kw_doc *kw_doc_new(kw_status *st)
{
    fz_context *ctx = kw_ctx();
    if (!ctx) {
        kw_fail(st, KW_ERR_MEMORY, "no context");
        return NULL;
    }
    pdf_document *doc = NULL;
    fz_try(ctx) {
        doc = pdf_create_document(ctx);
        kw_ok(st);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        doc = NULL;
    }
    return (kw_doc *)doc;
}

void kw_doc_drop(kw_doc *doc)
{
    fz_context *ctx = kw_ctx();
    if (!ctx || !doc)
        return;
    /* MuPDF frees the page numbers' map with the document but not the
     * pages' map: a map still held at the last drop is freed here. */
    pdf_document *pdf = KW_DOC(doc);
#if KW_NUMBERED_PAGE_MAP
    if (pdf->super.refs == 1) {
        fz_free(ctx, pdf->fwd_page_map);
        pdf->fwd_page_map = NULL;
    }
#endif
    pdf_drop_document(ctx, pdf);
}

void kw_doc_forget_parsed(kw_doc *doc)
{
    fz_context *ctx = kw_ctx();
    if (!ctx || !doc)
        return;
    pdf_document *pdf = KW_DOC(doc);
    /* Every page loaded reads the page count from the page tree's root,
     * which in a flat tree lists every page: parsed again after each
     * forgetting, the pages of a long document would cost as its length
     * squared. The catalog and the root stay (pdf_clear_xref keeps what
     * anything else holds). */
    pdf_obj *catalog = NULL, *tree = NULL;
    fz_var(catalog);
    fz_var(tree);
    fz_try(ctx) {
        catalog = pdf_keep_obj(ctx, pdf_resolve_indirect(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root))));
        tree = pdf_keep_obj(ctx, pdf_resolve_indirect(ctx, pdf_dict_get(ctx, catalog, PDF_NAME(Pages))));
    }
    fz_catch(ctx) {
        /* Without them, only more is read again. */
    }
    fz_try(ctx)
        pdf_clear_xref(ctx, pdf);
    fz_always(ctx) {
        pdf_drop_obj(ctx, tree);
        pdf_drop_obj(ctx, catalog);
    }
    fz_catch(ctx) {
        /* Nothing dropped is nothing lost. */
    }
}

int kw_doc_object_parsed(kw_doc *doc, int num)
{
    fz_context *ctx = kw_ctx();
    if (!ctx || !doc)
        return 0;
    pdf_document *pdf = KW_DOC(doc);
    int parsed = 0;
    fz_try(ctx) {
        if (num > 0 && num < pdf_xref_len(ctx, pdf)) {
            pdf_xref_entry *entry = pdf_get_xref_entry(ctx, pdf, num);
            parsed = entry && entry->obj != NULL;
        }
    }
    fz_catch(ctx)
        parsed = 0;
    return parsed;
}

void kw_doc_forget_parsed_objects(kw_doc *doc, const int *nums, int count)
{
    kw_status st;
    fz_context *ctx = kw_enter_checked(doc, nums != NULL || count == 0, "no objects", &st);
    if (!ctx)
        return;
    pdf_document *pdf = KW_DOC(doc);
    fz_try(ctx) {
        if (!pdf_has_unsaved_changes(ctx, pdf)) {
            const int len = pdf_xref_len(ctx, pdf);
            for (int i = 0; i < count; ++i) {
                if (nums[i] <= 0 || nums[i] >= len)
                    continue;
                /* As pdf_clear_xref does for every object: one whose
                 * stream was replaced, or that anything else holds, stays. */
                pdf_xref_entry *entry = pdf_get_xref_entry(ctx, pdf, nums[i]);
                if (entry && entry->obj && !entry->stm_buf && pdf_obj_refs(ctx, entry->obj) == 1) {
                    pdf_drop_obj(ctx, entry->obj);
                    entry->obj = NULL;
                }
            }
        }
    }
    fz_catch(ctx) {
        /* Nothing dropped is nothing lost. */
    }
}

typedef int (*count_fn)(fz_context *ctx, pdf_document *doc);

static int call_count(fz_context *ctx, pdf_document *doc, void *arg)
{
    return (*(count_fn *)arg)(ctx, doc);
}

/* Answers fn(doc) inside the shim's error handling, -1 when MuPDF fails. */
static int count_with(kw_doc *doc, kw_status *st, count_fn fn)
{
    return kw_run(doc, st, call_count, &fn);
}

int kw_doc_page_count(kw_doc *doc, kw_status *st)
{
    return count_with(doc, st, pdf_count_pages);
}

int kw_doc_was_repaired(kw_doc *doc, kw_status *st)
{
    return count_with(doc, st, pdf_was_repaired) == 1;
}

/* No real page tree comes near this depth; a deeper one is hostile, and
 * walking it would only exhaust the stack. */
enum { PAGE_TREE_MAX_DEPTH = 64 };

static int is_tree_node(fz_context *ctx, pdf_obj *obj)
{
    pdf_obj *type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
    if (type)
        return pdf_name_eq(ctx, type, PDF_NAME(Pages));
    return pdf_is_array(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Kids)))
        && !pdf_dict_get(ctx, obj, PDF_NAME(MediaBox));
}

/* The page tree nodes a walk has met (kw_marks), each marked until the walk
 * ends, so that a node is walked once however many kids name it. Marked
 * only while on the path walked, a node named twice by its parent was
 * walked twice: a chain of such nodes doubled the work at every level (2 KB
 * of file cost half a minute at 22 levels). */
int kw_mark(fz_context *ctx, kw_marks *marks, pdf_obj *obj)
{
    pdf_obj *resolved = pdf_resolve_indirect(ctx, obj);
    if (!resolved || pdf_obj_marked(ctx, resolved))
        return resolved ? 0 : 1;
    if (marks->count == marks->room) {
        const int room = marks->room < 32 ? 64 : 2 * marks->room;
        pdf_obj **objs = (pdf_obj **)realloc(marks->objs, sizeof(pdf_obj *) * (size_t)room);
        if (!objs)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        marks->objs = objs;
        marks->room = room;
    }
    marks->objs[marks->count++] = pdf_keep_obj(ctx, resolved);
    pdf_mark_obj(ctx, resolved);
    return 1;
}

void kw_unmark_all(fz_context *ctx, kw_marks *marks)
{
    for (int i = 0; i < marks->count; ++i) {
        pdf_unmark_obj(ctx, marks->objs[i]);
        pdf_drop_obj(ctx, marks->objs[i]);
    }
    free(marks->objs);
    memset(marks, 0, sizeof *marks);
}

/* A page held in its parent's /Kids as a dictionary, not by reference: made
 * an object of its own once the walk is done, in its place there. */
typedef struct direct_leaf {
    int leaf;      /* its index among the leaves */
    pdf_obj *page; /* held */
    pdf_obj *kids; /* the /Kids holding it, held */
    int at;        /* its place there */
} direct_leaf;

/* One walk over the page tree: what it found so far. */
typedef struct page_walk {
    int *nums;           /* each leaf's object number, 0 for a direct one */
    kw_page_info *infos; /* each leaf's boxes, when asked for */
    int count, room;
    direct_leaf *direct; /* the leaves held as dictionaries, in page order */
    int direct_count, direct_room;
    unsigned char *pages_met; /* a bit for each object number below table_len */
    int table_len;
    int fixed;           /* nodes whose /Count or /Kids were rewritten */
    int keep_changed;    /* keep the parsed objects changed since reading */
    unsigned steps;      /* kids read, for the cancel check now and then */
    kw_marks met;
} page_walk;

static void end_walk(fz_context *ctx, page_walk *w)
{
    kw_unmark_all(ctx, &w->met);
    for (int i = 0; i < w->direct_count; ++i) {
        pdf_drop_obj(ctx, w->direct[i].page);
        pdf_drop_obj(ctx, w->direct[i].kids);
    }
    free(w->direct);
    free(w->pages_met);
    free(w->nums);
    free(w->infos);
    memset(w, 0, sizeof *w);
}

/* Lets the parsed object `ref` points to go, when nothing but the document's
 * table holds it and it has no stream read into memory: read again from the
 * file when next asked for. With `keep_changed`, an object changed since the
 * file was read, which lives only in memory, stays. */
static void forget_parsed(fz_context *ctx, pdf_document *doc, pdf_obj *ref, int keep_changed)
{
    if (!pdf_is_indirect(ctx, ref))
        return;
    const int num = pdf_to_num(ctx, ref);
    fz_try(ctx) {
        if (num > 0 && num < pdf_xref_len(ctx, doc)
            && !(keep_changed && kw_changed_since_read(ctx, doc, num))) {
            pdf_xref_entry *entry = pdf_get_xref_entry(ctx, doc, num);
            if (entry && entry->obj && !entry->stm_buf && pdf_obj_refs(ctx, entry->obj) == 1) {
                pdf_drop_obj(ctx, entry->obj);
                entry->obj = NULL;
            }
        }
    }
    fz_catch(ctx) {
        /* Nothing dropped is nothing lost. */
    }
}

/* The room a list of pages holding `room` grows to. */
static int more_pages_room(fz_context *ctx, int room)
{
    if (room > INT_MAX / 4)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page tree holds too many pages");
    return room < 64 ? 128 : 2 * room;
}

/* Notes the leaf `kid`, found at place `at` of `kids`. A page object named
 * a second time is refused there: read again at every naming, one page
 * named a million times cost seconds before the repeat was found. */
static void note_leaf(fz_context *ctx, page_walk *w, pdf_obj *kids, int at, pdf_obj *kid)
{
    int num = 0;
    if (pdf_is_indirect(ctx, kid)) {
        num = pdf_to_num(ctx, kid);
        if (num > 0 && num < w->table_len) {
            const unsigned char bit = (unsigned char)(1u << (num & 7));
            if (w->pages_met[num >> 3] & bit)
                fz_throw(ctx, FZ_ERROR_GENERIC, "page object %d appears twice in the page tree", num);
            w->pages_met[num >> 3] |= bit;
        }
    } else {
        if (w->direct_count == w->direct_room) {
            const int room = w->direct_room < 8 ? 16 : 2 * w->direct_room;
            direct_leaf *direct = (direct_leaf *)realloc(w->direct, sizeof(direct_leaf) * (size_t)room);
            if (!direct)
                fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
            w->direct = direct;
            w->direct_room = room;
        }
        direct_leaf *d = &w->direct[w->direct_count++];
        d->leaf = w->count;
        d->page = pdf_keep_obj(ctx, kid);
        d->kids = pdf_keep_obj(ctx, kids);
        d->at = at;
    }
    if (w->count == w->room) {
        const int room = more_pages_room(ctx, w->room);
        int *nums = (int *)realloc(w->nums, sizeof(int) * (size_t)room);
        if (nums)
            w->nums = nums;
        kw_page_info *infos = (kw_page_info *)realloc(w->infos, sizeof(kw_page_info) * (size_t)room);
        if (infos)
            w->infos = infos;
        if (!nums || !infos)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        w->room = room;
    }
    w->nums[w->count++] = num;
}

static void walk_add_leaf(fz_context *ctx, pdf_document *doc, page_walk *w, pdf_obj *kids, int at, pdf_obj *kid)
{
    note_leaf(ctx, w, kids, at, kid);
    kw_page_info *info = &w->infos[w->count - 1];
    /* A leaf that is no dictionary, or whose boxes cannot be read, is
     * listed without them (an empty media box), as before. */
    pdf_obj *contents = NULL;
    fz_var(contents);
    fz_try(ctx) {
        pdf_obj *page = pdf_resolve_indirect(ctx, kid);
        if (pdf_is_dict(ctx, page)) {
            kw_read_page_info(ctx, page, info);
            contents = pdf_keep_obj(ctx, pdf_dict_get(ctx, page, PDF_NAME(Contents)));
        } else {
            memset(info, 0, sizeof *info);
        }
    }
    fz_catch(ctx)
        memset(info, 0, sizeof *info);
    /* The page's object is read again only when the page is shown or
     * changed: kept, every page of a long file would stay parsed (about
     * 2 KB each), and the heap would grow page by page, each new page of
     * memory faulted in. Let go at once, the same memory serves the next
     * page. Not once a /Count was rewritten: an object changed in place
     * lives only in memory. */
    /* So is the dictionary of its content stream, parsed to count its
     * parts (about 200 bytes a page), unless a repair may have set its
     * length in memory. */
    if (!w->fixed) {
        if (!doc->repair_attempted)
            forget_parsed(ctx, doc, contents, w->keep_changed);
        forget_parsed(ctx, doc, kid, w->keep_changed);
    }
    pdf_drop_obj(ctx, contents);
}

/* Walks the tree under `node` as MuPDF's page lookup does (every kid that is
 * not a node counts as a page), collecting the leaves in page order with
 * their boxes, and writes the real count into every node whose /Count says
 * otherwise. Each kid is read once: checking the counts and collecting the
 * pages in separate walks read every page object twice, and looking each
 * index up walks the tree again (quadratic time on a flat tree). A node met
 * a second time (named twice, or in a cycle) is taken out of the /Kids that
 * name it again: the tree is damaged, and the document opens repaired. */
static int walk_pages(fz_context *ctx, pdf_document *doc, pdf_obj *node, int depth, page_walk *w)
{
    if (depth > PAGE_TREE_MAX_DEPTH)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page tree is nested too deep");
    int total = 0;
    pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    const int n = pdf_array_len(ctx, kids);
    /* Only this node's walk changes its kids: two nodes sharing them would
     * list their pages twice anyway. */
    if (n > 0 && !kw_mark(ctx, &w->met, kids))
        fz_throw(ctx, FZ_ERROR_GENERIC, "two page tree nodes share their kids");
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if ((++w->steps & 1023) == 0)
            kw_check_cancel(ctx);
        pdf_obj *kid = pdf_array_get(ctx, kids, i);
        int add = 1;
        if (is_tree_node(ctx, kid)) {
            if (!kw_mark(ctx, &w->met, kid)) {
                ++w->fixed;
                continue;
            }
            add = walk_pages(ctx, doc, kid, depth + 1, w);
        } else {
            walk_add_leaf(ctx, doc, w, kids, kept, kid);
        }
        if (kept < i)
            pdf_array_put(ctx, kids, kept, kid);
        ++kept;
        if (add > INT_MAX - total)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the page tree holds too many pages");
        total += add;
    }
    /* The kids taken out go in one pass: those kept moved up over them, and
     * what is left at the end is taken off there, which moves nothing. Each
     * taken out where it stood moved every kid after it: a node named a
     * million times cost minutes. */
    for (int end = n; end > kept; --end)
        pdf_array_delete(ctx, kids, end - 1);
    pdf_obj *count = pdf_dict_get(ctx, node, PDF_NAME(Count));
    if (!pdf_is_int(ctx, count) || pdf_to_int64(ctx, count) != total) {
        pdf_dict_put_int(ctx, node, PDF_NAME(Count), total);
        ++w->fixed;
    }
    return total;
}

int *kw_doc_page_list(kw_doc *doc, int *count, kw_page_info **infos, kw_status *st)
{
    *count = 0;
    if (infos)
        *infos = NULL;
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return NULL;
    pdf_document *pdf = KW_DOC(doc);
    int *nums = NULL;
    page_walk w;
    memset(&w, 0, sizeof w);
    fz_var(nums);
    fz_var(w);
    fz_try(ctx) {
        /* Checks the page tree against what it really holds before
         * anything trusts its counts: a /Count of -1 or of billions must
         * neither make a huge allocation nor hide the pages there are. A
         * file without a page tree is damaged, not an empty document. */
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
        pdf_obj *tree = pdf_dict_get(ctx, root, PDF_NAME(Pages));
        if (!pdf_is_dict(ctx, tree))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the document has no page tree");
        /* A document changed since it was read (a save's first step
         * records its time) still lets go of the pages it did not change:
         * kept, every page walked would grow the heap. */
        w.keep_changed = pdf_has_unsaved_changes(ctx, pdf);
        w.table_len = pdf_xref_len(ctx, pdf);
        w.pages_met = (unsigned char *)calloc((size_t)w.table_len / 8 + 1, 1);
        if (!w.pages_met)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        kw_mark(ctx, &w.met, tree);
        const int real = walk_pages(ctx, pdf, tree, 0, &w);
        if (w.fixed)
            pdf->repair_attempted = 1;
        const int n = pdf_count_pages(ctx, pdf);
        if (n != real || w.count != n)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the page tree's count cannot be trusted");
        /* A page held as a dictionary gets an object of its own, in its
         * place in its parent's /Kids. A page already held by reference is
         * left alone: rewriting its /Kids entry would mark the tree changed
         * on every opening. */
        for (int i = 0; i < w.direct_count; ++i) {
            const direct_leaf *d = &w.direct[i];
            pdf_obj *ref = pdf_add_object(ctx, pdf, d->page);
            w.nums[d->leaf] = pdf_to_num(ctx, ref);
            pdf_array_put_drop(ctx, d->kids, d->at, ref);
        }
        for (int i = 0; i < n; ++i)
            if (w.nums[i] <= 0)
                fz_throw(ctx, FZ_ERROR_GENERIC, "page %d has no object of its own", i);
        /* Each page once (those the walk could not tell apart by number). */
        const int repeated = first_repeated(ctx, w.nums, n);
        if (repeated)
            fz_throw(ctx, FZ_ERROR_GENERIC, "page object %d appears twice in the page tree", repeated);
        *count = n;
        nums = w.nums ? w.nums : (int *)malloc(sizeof(int));
        if (!nums)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        w.nums = NULL;
        if (infos) {
            *infos = w.infos;
            w.infos = NULL;
        }
        kw_ok(st);
    }
    fz_always(ctx)
        end_walk(ctx, &w);
    fz_catch(ctx) {
        free(nums);
        nums = NULL;
        *count = 0;
        kw_caught(ctx, st, KW_ERR_FORMAT);
    }
    return nums;
}

/* The walk of kw_tree_page_nums: what it found so far. */
typedef struct tree_pages {
    int *nums;
    int count, room;
    kw_marks met;
} tree_pages;

static void list_tree_pages(fz_context *ctx, pdf_document *doc, pdf_obj *node, int depth, tree_pages *t)
{
    if (depth > PAGE_TREE_MAX_DEPTH)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page tree is nested too deep");
    pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    const int n = pdf_array_len(ctx, kids);
    for (int i = 0; i < n; ++i) {
        pdf_obj *kid = pdf_array_get(ctx, kids, i);
        if (is_tree_node(ctx, kid)) {
            if (kw_mark(ctx, &t->met, kid))
                list_tree_pages(ctx, doc, kid, depth + 1, t);
            continue;
        }
        if (t->count == t->room) {
            const int room = more_pages_room(ctx, t->room);
            int *nums = (int *)realloc(t->nums, sizeof(int) * (size_t)room);
            if (!nums)
                fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
            t->nums = nums;
            t->room = room;
        }
        t->nums[t->count++] = pdf_is_indirect(ctx, kid) ? pdf_to_num(ctx, kid) : 0;
        /* Read to be told from a node: let go again, as the page list's
         * walk does. */
        forget_parsed(ctx, doc, kid, 1);
    }
}

int *kw_tree_page_nums(fz_context *ctx, pdf_document *doc, int *count)
{
    tree_pages t;
    memset(&t, 0, sizeof t);
    fz_var(t);
    fz_try(ctx) {
        pdf_obj *tree = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        if (pdf_is_dict(ctx, tree)) {
            kw_mark(ctx, &t.met, tree);
            list_tree_pages(ctx, doc, tree, 0, &t);
        }
    }
    fz_always(ctx)
        kw_unmark_all(ctx, &t.met);
    fz_catch(ctx) {
        free(t.nums);
        fz_rethrow(ctx);
    }
    *count = t.count;
    if (!t.nums)
        t.nums = (int *)malloc(sizeof(int));
    if (!t.nums)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    return t.nums;
}

/* The walk down the tree by its counts: a node whose /Count equals its
 * number of kids, all of them references, is taken to hold pages only and
 * its kids are not read; any other node's kids are read, a node among them
 * walked by its own /Count. Answers 0, or -1 when the counts do not add up
 * or a node is met twice (the caller lists the pages by the full walk
 * instead, which repairs that). */
static int walk_counts(fz_context *ctx, pdf_obj *node, int depth, int expected, int *nums, int *at, int room,
                       kw_marks *met)
{
    if (depth > PAGE_TREE_MAX_DEPTH || expected < 0)
        return -1;
    int rc = 0;
    fz_var(rc);
    fz_try(ctx) {
        if (!kw_mark(ctx, met, node))
            fz_throw(ctx, FZ_ERROR_GENERIC, "a page tree node met twice");
        pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
        const int n = pdf_array_len(ctx, kids);
        int all_refs = 1;
        for (int i = 0; i < n && all_refs; ++i)
            all_refs = pdf_is_indirect(ctx, pdf_array_get(ctx, kids, i));
        const int start = *at;
        if (n == expected && all_refs) {
            if (*at > room - n)
                rc = -1;
            for (int i = 0; i < n && rc == 0; ++i)
                nums[(*at)++] = pdf_to_num(ctx, pdf_array_get(ctx, kids, i));
        } else {
            for (int i = 0; i < n && rc == 0; ++i) {
                pdf_obj *kid = pdf_array_get(ctx, kids, i);
                if (is_tree_node(ctx, kid)) {
                    pdf_obj *count = pdf_dict_get(ctx, kid, PDF_NAME(Count));
                    const int64_t c = pdf_to_int64(ctx, count);
                    rc = pdf_is_int(ctx, count) && c >= 0 && c <= room
                             ? walk_counts(ctx, kid, depth + 1, (int)c, nums, at, room, met)
                             : -1;
                } else if (!pdf_is_indirect(ctx, kid) || *at >= room) {
                    rc = -1;
                } else {
                    nums[(*at)++] = pdf_to_num(ctx, kid);
                }
            }
        }
        if (rc == 0 && *at - start != expected)
            rc = -1;
    }
    fz_catch(ctx)
        rc = -1;
    return rc;
}

int *kw_doc_page_list_by_counts(kw_doc *doc, int *count, kw_status *st)
{
    *count = 0;
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return NULL;
    pdf_document *pdf = KW_DOC(doc);
    int *nums = NULL;
    fz_var(nums);
    fz_try(ctx) {
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
        pdf_obj *tree = pdf_dict_get(ctx, root, PDF_NAME(Pages));
        pdf_obj *total = pdf_dict_get(ctx, tree, PDF_NAME(Count));
        const int64_t n = pdf_to_int64(ctx, total);
        /* Each page is an object of its own: a count past the table's
         * length lies, and is never allocated for. */
        if (pdf_is_dict(ctx, tree) && pdf_is_int(ctx, total) && n > 0 && n < pdf_xref_len(ctx, pdf)) {
            nums = (int *)malloc(sizeof(int) * (size_t)n);
            if (!nums)
                fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
            int at = 0;
            kw_marks met;
            memset(&met, 0, sizeof met);
            int ok = walk_counts(ctx, tree, 0, (int)n, nums, &at, (int)n, &met) == 0 && at == n;
            kw_unmark_all(ctx, &met);
            /* Each page once and an object, as the full walk checks. */
            for (int i = 0; i < n && ok; ++i)
                ok = nums[i] > 0;
            ok = ok && first_repeated(ctx, nums, (int)n) == 0;
            if (ok) {
                *count = (int)n;
            } else {
                free(nums);
                nums = NULL;
            }
        }
        kw_ok(st);
    }
    fz_catch(ctx) {
        free(nums);
        nums = NULL;
        *count = 0;
        kw_caught(ctx, st, KW_ERR_FORMAT);
    }
    return nums;
}

int kw_doc_is_page_leaf(kw_doc *doc, int num, kw_status *st)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return -1;
    pdf_document *pdf = KW_DOC(doc);
    int leaf = 0;
    fz_var(leaf);
    fz_try(ctx) {
        if (num > 0 && num < pdf_xref_len(ctx, pdf)) {
            pdf_obj *obj = pdf_load_object(ctx, pdf, num);
            leaf = pdf_is_dict(ctx, obj) && !is_tree_node(ctx, obj);
            pdf_drop_obj(ctx, obj);
        }
        kw_ok(st);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_FORMAT);
        leaf = -1;
    }
    return leaf;
}

int *kw_doc_page_nums(kw_doc *doc, int *count, kw_status *st)
{
    return kw_doc_page_list(doc, count, NULL, st);
}

static int compare_places(const void *a, const void *b)
{
    const pdf_rev_page_map *x = (const pdf_rev_page_map *)a, *y = (const pdf_rev_page_map *)b;
    return (x->object > y->object) - (x->object < y->object);
}

int kw_doc_set_page_map(kw_doc *doc, const int *nums, int count, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, (nums != NULL || count == 0) && count >= 0, "no document or pages", st);
    if (!ctx)
        return -1;
#if !KW_NUMBERED_PAGE_MAP
    /* The tree is walked for each page, as without a map. */
    kw_ok(st);
    return 1;
#else
    pdf_document *pdf = KW_DOC(doc);
    int *fwd = NULL;
    pdf_rev_page_map *rev = NULL;
    int rc = 0;
    fz_var(fwd);
    fz_var(rev);
    fz_var(rc);
    fz_try(ctx) {
        if (pdf->page_map_nesting != 0 || pdf->fwd_page_map || pdf->rev_page_map)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the document already has a page map");
        if (count != pdf_count_pages(ctx, pdf))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the page map does not fit the page tree");
        const int len = pdf_xref_len(ctx, pdf);
        for (int i = 0; i < count; ++i)
            if (nums[i] <= 0 || nums[i] >= len)
                fz_throw(ctx, FZ_ERROR_GENERIC, "page %d has no object of this document", i);
        if (count > 0) {
            fwd = fz_malloc_array(ctx, count, int);
            rev = fz_malloc_array(ctx, count, pdf_rev_page_map);
            for (int i = 0; i < count; ++i) {
                fwd[i] = nums[i];
                rev[i].page = i;
                rev[i].object = nums[i];
            }
            qsort(rev, (size_t)count, sizeof *rev, compare_places);
            /* As pdf_load_page_tree leaves it: loaded once, so a later
             * load and drop of MuPDF's own keeps this one. */
            pdf->map_page_count = count;
            pdf->fwd_page_map = fwd;
            pdf->rev_page_map = rev;
            pdf->page_map_nesting = 1;
            fwd = NULL;
            rev = NULL;
        }
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_free(ctx, fwd);
        fz_free(ctx, rev);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
#endif
}

int kw_doc_insert_page(kw_doc *doc, int at, int page_num, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, page_num > 0, "no document or page", st);
    if (!ctx)
        return -1;
    pdf_obj *ref = NULL;
    int rc = 0;
    fz_var(ref);
    fz_try(ctx) {
        ref = pdf_new_indirect(ctx, KW_DOC(doc), page_num, 0);
        pdf_insert_page(ctx, KW_DOC(doc), at, ref);
        kw_ok(st);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, ref);
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}

static int delete_page(fz_context *ctx, pdf_document *doc, void *arg)
{
    pdf_delete_page(ctx, doc, *(const int *)arg);
    return 0;
}

int kw_doc_delete_page(kw_doc *doc, int at, kw_status *st)
{
    return kw_run(doc, st, delete_page, &at);
}

int kw_doc_import_page(kw_doc *dst, int at, kw_doc *src, int src_index, kw_status *st)
{
    fz_context *ctx = kw_enter(dst && src ? dst : NULL, st);
    if (!ctx)
        return -1;
    pdf_graft_map *map = NULL;
    int num = -1;
    fz_var(map);
    fz_try(ctx) {
        map = pdf_new_graft_map(ctx, KW_DOC(dst));
        pdf_graft_mapped_page(ctx, map, at, KW_DOC(src), src_index);
        pdf_obj *page = pdf_lookup_page_obj(ctx, KW_DOC(dst), at);
        num = pdf_obj_parent_num(ctx, page);
        kw_ok(st);
    }
    fz_always(ctx)
        pdf_drop_graft_map(ctx, map);
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        num = -1;
    }
    return num;
}

int kw_insert_new_page(fz_context *ctx, pdf_document *doc, int at, fz_rect box, int rotate, pdf_obj *res,
                       fz_buffer *contents)
{
    pdf_obj *page = pdf_add_page(ctx, doc, box, rotate, res, contents);
    int num = 0;
    fz_try(ctx) {
        pdf_insert_page(ctx, doc, at, page);
        num = pdf_to_num(ctx, page);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, page);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return num;
}

int kw_doc_new_page(kw_doc *doc, int at, kw_rect mediabox, int rotate, kw_status *st)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return -1;
    pdf_obj *res = NULL;
    fz_buffer *contents = NULL;
    int num = -1;
    fz_var(res);
    fz_var(contents);
    fz_var(num);
    fz_try(ctx) {
        fz_rect box = fz_make_rect(mediabox.x0, mediabox.y0, mediabox.x1, mediabox.y1);
        res = pdf_new_dict(ctx, KW_DOC(doc), 1);
        contents = fz_new_buffer(ctx, 1);
        num = kw_insert_new_page(ctx, KW_DOC(doc), at, box, rotate, res, contents);
        kw_ok(st);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, res);
        fz_drop_buffer(ctx, contents);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        num = -1;
    }
    return num;
}

static int make_portfolio(fz_context *ctx, pdf_document *doc, void *arg)
{
    (void)arg;
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    pdf_obj *collection = pdf_dict_put_dict(ctx, root, PDF_NAME(Collection), 2);
    pdf_dict_put(ctx, collection, PDF_NAME(Type), PDF_NAME(Collection));
    pdf_dict_put(ctx, collection, PDF_NAME(View), PDF_NAME(D));
    return 0;
}

int kw_doc_make_portfolio(kw_doc *doc, kw_status *st)
{
    return kw_run(doc, st, make_portfolio, NULL);
}

int kw_doc_object_count(kw_doc *doc, kw_status *st)
{
    return count_with(doc, st, pdf_count_objects);
}

static int live_objects(fz_context *ctx, pdf_document *doc)
{
    const int len = pdf_xref_len(ctx, doc);
    int live = 0;
    for (int num = 1; num < len; ++num) {
        const pdf_xref_entry *e = pdf_get_xref_entry(ctx, doc, num);
        live += e && (e->type == 'n' || e->type == 'o');
    }
    return live;
}

static int is_sparse(fz_context *ctx, pdf_document *doc, void *arg)
{
    (void)arg;
    const int len = pdf_xref_len(ctx, doc);
    const int live = live_objects(ctx, doc);
    return len - live > 4 * live + 4096;
}

static int unused_numbers(fz_context *ctx, pdf_document *doc, void *arg)
{
    (void)arg;
    return pdf_xref_len(ctx, doc) - 1 - live_objects(ctx, doc);
}

int kw_doc_unused_numbers(kw_doc *doc, kw_status *st)
{
    return kw_run(doc, st, unused_numbers, NULL);
}

int kw_doc_is_sparse(kw_doc *doc, kw_status *st)
{
    return kw_run(doc, st, is_sparse, NULL) == 1;
}

int kw_doc_has_changes(kw_doc *doc, kw_status *st)
{
    return count_with(doc, st, pdf_has_unsaved_changes);
}

static int page_mode_number(const char *name)
{
    static const char *modes[] = {"UseNone", "UseAttachments", "UseOutlines", "UseThumbs",
                                  "FullScreen", "UseOC"};
    for (int i = 0; i < (int)(sizeof modes / sizeof modes[0]); ++i)
        if (strcmp(name, modes[i]) == 0)
            return i;
    return 0;
}

static int page_mode(fz_context *ctx, pdf_document *doc, void *arg)
{
    (void)arg;
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    return page_mode_number(pdf_to_name(ctx, pdf_dict_get(ctx, root, PDF_NAME(PageMode))));
}

int kw_doc_page_mode(kw_doc *doc, kw_status *st)
{
    int mode = kw_run(doc, st, page_mode, NULL);
    return mode < 0 ? 0 : mode;
}

char *kw_doc_info_get(kw_doc *doc, const char *key, kw_status *st)
{
    char *out = NULL;
    fz_context *ctx = kw_enter_checked(doc, key != NULL, "no document", st);
    if (!ctx)
        return NULL;
    fz_var(out);
    fz_try(ctx) {
        pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, KW_DOC(doc)), PDF_NAME(Info));
        pdf_obj *val = pdf_dict_gets(ctx, info, key);
        if (pdf_is_string(ctx, val) || pdf_is_name(ctx, val)) {
            const char *s = pdf_is_string(ctx, val) ? pdf_to_text_string(ctx, val) : pdf_to_name(ctx, val);
            out = strdup(s);
        }
        kw_ok(st);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        free(out);
        out = NULL;
    }
    return out;
}

static pdf_obj *catalog_metadata(fz_context *ctx, pdf_document *doc)
{
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    pdf_obj *meta = pdf_dict_get(ctx, root, PDF_NAME(Metadata));
    return pdf_is_stream(ctx, meta) ? meta : NULL;
}

/* Metadata left in the clear by an encryption (/EncryptMetadata false)
 * carries the Identity crypt filter: every reader then takes its bytes as
 * they are, MuPDF among them, which would otherwise decrypt it. */
static int has_identity_crypt(fz_context *ctx, pdf_obj *stream)
{
    pdf_obj *filter = pdf_dict_get(ctx, stream, PDF_NAME(Filter));
    pdf_obj *first = pdf_is_array(ctx, filter) ? pdf_array_get(ctx, filter, 0) : filter;
    if (!pdf_name_eq(ctx, first, PDF_NAME(Crypt)))
        return 0;
    pdf_obj *parms = pdf_dict_get(ctx, stream, PDF_NAME(DecodeParms));
    if (pdf_is_array(ctx, parms))
        parms = pdf_array_get(ctx, parms, 0);
    pdf_obj *name = pdf_dict_get(ctx, parms, PDF_NAME(Name));
    return !name || pdf_name_eq(ctx, name, PDF_NAME(Identity));
}

/* The stream is plain, unfiltered data: it gets the Identity crypt filter. */
static void mark_identity_crypt(fz_context *ctx, pdf_document *doc, pdf_obj *stream)
{
    pdf_dict_put(ctx, stream, PDF_NAME(Filter), PDF_NAME(Crypt));
    pdf_obj *parms = pdf_dict_put_dict(ctx, stream, PDF_NAME(DecodeParms), 2);
    pdf_dict_put_name(ctx, parms, PDF_NAME(Type), "CryptFilterDecodeParms");
    pdf_dict_put(ctx, parms, PDF_NAME(Name), PDF_NAME(Identity));
    (void)doc;
}

static int metadata_num_of_doc(fz_context *ctx, pdf_document *doc, void *arg)
{
    (void)arg;
    pdf_obj *meta = catalog_metadata(ctx, doc);
    return meta && pdf_is_indirect(ctx, meta) ? pdf_to_num(ctx, meta) : 0;
}

int kw_doc_metadata_num(kw_doc *doc, kw_status *st)
{
    return kw_run(doc, st, metadata_num_of_doc, NULL);
}

int kw_doc_metadata_set(kw_doc *doc, const unsigned char *data, size_t len, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, data != NULL, "no document or data", st);
    if (!ctx)
        return -1;
    int rc = 0;
    fz_buffer *buf = NULL;
    fz_var(buf);
    fz_try(ctx) {
        pdf_obj *meta = catalog_metadata(ctx, KW_DOC(doc));
        if (!meta)
            fz_throw(ctx, FZ_ERROR_GENERIC, "no metadata stream");
        buf = fz_new_buffer_from_copied_data(ctx, data, len);
        pdf_dict_del(ctx, meta, PDF_NAME(Filter));
        pdf_dict_del(ctx, meta, PDF_NAME(DecodeParms));
        pdf_update_stream(ctx, KW_DOC(doc), meta, buf, 0);
        /* An encryption that leaves the metadata in the clear keeps it so. */
        pdf_crypt *crypt = KW_DOC(doc)->crypt;
        if (crypt && !pdf_crypt_encrypt_metadata(ctx, crypt))
            mark_identity_crypt(ctx, KW_DOC(doc), meta);
        kw_ok(st);
    }
    fz_always(ctx)
        fz_drop_buffer(ctx, buf);
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}

static pdf_obj *ensure_info(fz_context *ctx, pdf_document *doc)
{
    pdf_obj *trailer = pdf_trailer(ctx, doc);
    pdf_obj *info = pdf_dict_get(ctx, trailer, PDF_NAME(Info));
    if (!pdf_is_dict(ctx, info)) {
        info = pdf_add_new_dict(ctx, doc, 8);
        /* The first new object of an unchanged file opens a section of
         * changes with a trailer of its own: the one read above is stale. */
        trailer = pdf_trailer(ctx, doc);
        pdf_dict_put_drop(ctx, trailer, PDF_NAME(Info), info);
        info = pdf_dict_get(ctx, trailer, PDF_NAME(Info));
    }
    return info;
}

typedef struct info_arg {
    const char *key;
    const char *utf8;
} info_arg;

static int info_set(fz_context *ctx, pdf_document *doc, void *arg)
{
    const info_arg *a = (const info_arg *)arg;
    pdf_obj *info = ensure_info(ctx, doc);
    if (a->utf8)
        pdf_dict_puts_drop(ctx, info, a->key, pdf_new_text_string(ctx, a->utf8));
    else
        pdf_dict_dels(ctx, info, a->key);
    return 0;
}

int kw_doc_info_set(kw_doc *doc, const char *key, const char *utf8, kw_status *st)
{
    if (!key || !*key) {
        kw_fail(st, KW_ERR_ARGUMENT, "no key");
        return -1;
    }
    info_arg a = {key, utf8};
    return kw_run(doc, st, info_set, &a);
}

unsigned char *kw_doc_id(kw_doc *doc, int which, size_t *len, kw_status *st)
{
    unsigned char *out = NULL;
    *len = 0;
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return NULL;
    fz_var(out);
    fz_try(ctx) {
        pdf_obj *id = pdf_dict_get(ctx, pdf_trailer(ctx, KW_DOC(doc)), PDF_NAME(ID));
        pdf_obj *half = pdf_array_get(ctx, id, which);
        if (pdf_is_string(ctx, half)) {
            size_t n = pdf_to_str_len(ctx, half);
            out = (unsigned char *)malloc(n ? n : 1);
            if (!out)
                fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
            memcpy(out, pdf_to_str_buf(ctx, half), n);
            *len = n;
        }
        kw_ok(st);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        free(out);
        out = NULL;
        *len = 0;
    }
    return out;
}

typedef struct id_arg {
    const unsigned char *first, *second;
    size_t flen, slen;
} id_arg;

static int set_id(fz_context *ctx, pdf_document *doc, void *arg)
{
    const id_arg *a = (const id_arg *)arg;
    pdf_obj *id = pdf_new_array(ctx, doc, 2);
    pdf_dict_put_drop(ctx, pdf_trailer(ctx, doc), PDF_NAME(ID), id);
    pdf_array_push_drop(ctx, id, pdf_new_string(ctx, (const char *)a->first, a->flen));
    pdf_array_push_drop(ctx, id, pdf_new_string(ctx, (const char *)a->second, a->slen));
    return 0;
}

int kw_doc_set_id(kw_doc *doc, const unsigned char *first, size_t flen,
                  const unsigned char *second, size_t slen, kw_status *st)
{
    if (!first || !second) {
        kw_fail(st, KW_ERR_ARGUMENT, "no identifier");
        return -1;
    }
    id_arg a = {first, second, flen, slen};
    return kw_run(doc, st, set_id, &a);
}

/* ---- security ---- */

static int crypt_info(fz_context *ctx, pdf_document *doc, void *arg)
{
    kw_crypt_info *info = (kw_crypt_info *)arg;
    pdf_crypt *crypt = doc->crypt;
    if (crypt) {
        info->encrypted = 1;
        const char *method = pdf_crypt_method(ctx, crypt);
        strncpy(info->method, method ? method : "Unknown", sizeof info->method - 1);
        info->revision = pdf_crypt_revision(ctx, crypt);
        info->length = pdf_crypt_length(ctx, crypt);
        info->permissions = pdf_crypt_permissions(ctx, crypt);
    } else {
        strcpy(info->method, "None");
        info->permissions = -4;
    }
    return 0;
}

int kw_doc_crypt_info(kw_doc *doc, kw_crypt_info *info, kw_status *st)
{
    memset(info, 0, sizeof *info);
    return kw_run(doc, st, crypt_info, info);
}

static int authenticate(fz_context *ctx, pdf_document *doc, void *arg)
{
    const char *utf8 = (const char *)arg;
    return pdf_authenticate_password(ctx, doc, utf8 ? utf8 : "");
}

int kw_doc_authenticate(kw_doc *doc, const char *utf8, kw_status *st)
{
    int auth = kw_run(doc, st, authenticate, (void *)utf8);
    return auth < 0 ? 0 : auth;
}

static const unsigned char pad32[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

/* Standard security handler, revisions 2 to 4: the owner entry is the padded
 * user password encrypted with a key derived from the owner password. */
char *kw_doc_recover_user_password(kw_doc *doc, const char *owner_utf8, kw_status *st)
{
    char *out = NULL;
    fz_context *ctx = kw_enter_checked(doc, owner_utf8 != NULL, "no document", st);
    if (!ctx)
        return NULL;
    fz_var(out);
    fz_try(ctx) {
        pdf_crypt *crypt = KW_DOC(doc)->crypt;
        if (!crypt)
            fz_throw(ctx, FZ_ERROR_GENERIC, "not encrypted");
        int r = pdf_crypt_revision(ctx, crypt);
        if (r < 2 || r > 4)
            fz_throw(ctx, FZ_ERROR_GENERIC, "revision %d keeps no recoverable user password", r);
        int keylen = r == 2 ? 5 : pdf_crypt_length(ctx, crypt) / 8;
        if (keylen < 5 || keylen > 16)
            fz_throw(ctx, FZ_ERROR_GENERIC, "bad key length");
        unsigned char pwd[32];
        /* Passwords of these revisions are PDFDocEncoding; Latin-1 covers the
         * characters a password field gives in practice. */
        size_t n = 0;
        for (const unsigned char *s = (const unsigned char *)owner_utf8; *s && n < 32;) {
            unsigned int c = *s++;
            if (c >= 0xC0 && (*s & 0xC0) == 0x80) {
                c = ((c & 0x1F) << 6) | (*s++ & 0x3F);
                while ((*s & 0xC0) == 0x80)
                    ++s;
            }
            pwd[n++] = (unsigned char)(c < 256 ? c : '?');
        }
        memcpy(pwd + n, pad32, 32 - n);
        unsigned char digest[16];
        fz_md5 md5;
        fz_md5_init(&md5);
        fz_md5_update(&md5, pwd, 32);
        fz_md5_final(&md5, digest);
        if (r >= 3)
            for (int i = 0; i < 50; ++i) {
                fz_md5_init(&md5);
                fz_md5_update(&md5, digest, (size_t)keylen);
                fz_md5_final(&md5, digest);
            }
        unsigned char user[32];
        memcpy(user, pdf_crypt_owner_password(ctx, crypt), 32);
        fz_arc4 arc4;
        if (r == 2) {
            fz_arc4_init(&arc4, digest, (size_t)keylen);
            fz_arc4_encrypt(&arc4, user, user, 32);
        } else {
            for (int i = 19; i >= 0; --i) {
                unsigned char key[16];
                for (int k = 0; k < keylen; ++k)
                    key[k] = digest[k] ^ (unsigned char)i;
                fz_arc4_init(&arc4, key, (size_t)keylen);
                fz_arc4_encrypt(&arc4, user, user, 32);
            }
        }
        /* Strip the padding: the password ends where the pad string begins. */
        size_t ulen = 32;
        for (size_t k = 0; k <= 32; ++k)
            if (memcmp(user + k, pad32, 32 - k) == 0) {
                ulen = k;
                break;
            }
        out = (char *)malloc(ulen * 2 + 1);
        if (!out)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        size_t o = 0;
        for (size_t k = 0; k < ulen; ++k) {
            unsigned char c = user[k];
            if (c < 0x80) {
                out[o++] = (char)c;
            } else {
                out[o++] = (char)(0xC0 | (c >> 6));
                out[o++] = (char)(0x80 | (c & 0x3F));
            }
        }
        out[o] = 0;
        kw_ok(st);
    }
    fz_catch(ctx) {
        free(out);
        out = NULL;
        kw_caught(ctx, st, KW_ERR_SECURITY);
    }
    return out;
}

/* The hash of an AES-256 password (ISO 32000-2, algorithm 2.B): revision
 * 5 takes one SHA-256 of password, salt and user entry; revision 6 goes on
 * with rounds of AES-128 and SHA-2, as the readers check it. */
static void aes256_password_hash(int revision, const unsigned char *password, size_t pwlen,
                                 const unsigned char salt[8], const unsigned char *udata, unsigned char hash[32])
{
    unsigned char block[64];
    fz_sha256 sha256;
    fz_sha256_init(&sha256);
    fz_sha256_update(&sha256, password, pwlen);
    fz_sha256_update(&sha256, salt, 8);
    if (udata)
        fz_sha256_update(&sha256, udata, 48);
    fz_sha256_final(&sha256, block);
    if (revision >= 6) {
        unsigned char data[(127 + 64 + 48) * 64];
        size_t block_size = 32, data_len = 0;
        for (int round = 0; round < 64 || round < data[data_len * 64 - 1] + 32; ++round) {
            memcpy(data, password, pwlen);
            memcpy(data + pwlen, block, block_size);
            if (udata)
                memcpy(data + pwlen + block_size, udata, 48);
            data_len = pwlen + block_size + (udata ? 48 : 0);
            for (int j = 1; j < 64; ++j)
                memcpy(data + j * data_len, data, data_len);
            fz_aes aes;
            fz_aes_setkey_enc(&aes, block, 128);
            unsigned char iv[16];
            memcpy(iv, block + 16, 16);
            fz_aes_crypt_cbc(&aes, FZ_AES_ENCRYPT, data_len * 64, iv, data, data);
            int sum = 0;
            for (int j = 0; j < 16; ++j)
                sum += data[j];
            block_size = 32 + (size_t)(sum % 3) * 16;
            if (block_size == 32) {
                fz_sha256_init(&sha256);
                fz_sha256_update(&sha256, data, data_len * 64);
                fz_sha256_final(&sha256, block);
            } else if (block_size == 48) {
                fz_sha384 sha384;
                fz_sha384_init(&sha384);
                fz_sha384_update(&sha384, data, data_len * 64);
                fz_sha384_final(&sha384, block);
            } else {
                fz_sha512 sha512;
                fz_sha512_init(&sha512);
                fz_sha512_update(&sha512, data, data_len * 64);
                fz_sha512_final(&sha512, block);
            }
        }
        memset(data, 0, sizeof data);
    }
    memcpy(hash, block, 32);
    memset(block, 0, sizeof block);
}

int kw_doc_reseal_permissions(kw_doc *doc, int permissions, const char *owner_utf8, kw_status *st)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return -1;
    int rc = 0;
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(doc);
        pdf_obj *enc = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Encrypt));
        const int revision = pdf->crypt ? pdf_crypt_revision(ctx, pdf->crypt) : 0;
        if (!pdf->crypt || !pdf_is_dict(ctx, enc) || revision < 5 || pdf_crypt_length(ctx, pdf->crypt) != 256)
            fz_throw(ctx, FZ_ERROR_GENERIC, "only AES-256 permissions can be sealed again");
        const unsigned char *key = pdf_crypt_key(ctx, pdf->crypt);
        if (!key)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the file key is not known");
        fz_aes aes;
        if (owner_utf8 && *owner_utf8) {
            /* The owner entry: the new password's hash with a validation
             * salt over the user entry, both salts after it; the file key
             * sealed under the hash with the key salt. */
            const size_t pwlen = strlen(owner_utf8) > 127 ? 127 : strlen(owner_utf8);
            const unsigned char *udata = pdf_crypt_user_password(ctx, pdf->crypt);
            unsigned char o[48], oe[32], hash[32], iv[16];
            fz_memrnd(ctx, o + 32, 16);
            aes256_password_hash(revision, (const unsigned char *)owner_utf8, pwlen, o + 32, udata, o);
            aes256_password_hash(revision, (const unsigned char *)owner_utf8, pwlen, o + 40, udata, hash);
            memset(iv, 0, sizeof iv);
            if (fz_aes_setkey_enc(&aes, hash, 256))
                fz_throw(ctx, FZ_ERROR_GENERIC, "cannot use the owner password");
            fz_aes_crypt_cbc(&aes, FZ_AES_ENCRYPT, 32, iv, key, oe);
            memset(hash, 0, sizeof hash);
            pdf_dict_put_drop(ctx, enc, PDF_NAME(O), pdf_new_string(ctx, (const char *)o, 48));
            pdf_dict_put_drop(ctx, enc, PDF_NAME(OE), pdf_new_string(ctx, (const char *)oe, 32));
        }
        /* The /Perms block: P (low byte first), four 0xFF, T or F for
         * metadata encryption, "adb", four random bytes; sealed with the
         * file key (one AES block, so CBC with a zero IV is ECB). */
        unsigned char block[16], sealed[16], iv[16];
        uint32_t p = (uint32_t)permissions;
        for (int i = 0; i < 4; ++i)
            block[i] = (unsigned char)(p >> (8 * i));
        memset(block + 4, 0xFF, 4);
        block[8] = pdf_crypt_encrypt_metadata(ctx, pdf->crypt) ? 'T' : 'F';
        memcpy(block + 9, "adb", 3);
        fz_memrnd(ctx, block + 12, 4);
        memset(iv, 0, sizeof iv);
        if (fz_aes_setkey_enc(&aes, key, 256))
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot use the file key");
        fz_aes_crypt_cbc(&aes, FZ_AES_ENCRYPT, 16, iv, block, sealed);
        memset(&aes, 0, sizeof aes);
        memset(block, 0, sizeof block);
        pdf_dict_put_int(ctx, enc, PDF_NAME(P), (int32_t)p);
        pdf_dict_put_drop(ctx, enc, PDF_NAME(Perms), pdf_new_string(ctx, (const char *)sealed, 16));
        kw_ok(st);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_SECURITY);
        rc = -1;
    }
    return rc;
}

/* ---- writing ---- */

typedef struct progress_out {
    kw_sink sink;
    void *sink_opaque;
    size_t written;
    void (*progress)(void *, size_t);
    void *opaque;
    fz_stream *file; /* appending: the file's own bytes, which precede the output */
} progress_out;

static void progress_write(fz_context *ctx, void *state, const void *data, size_t n)
{
    progress_out *p = (progress_out *)state;
    /* An opening that writes the file anew hears its cancel check here. */
    kw_check_cancel(ctx);
    if (p->sink(p->sink_opaque, (const unsigned char *)data, n) != 0)
        fz_throw(ctx, FZ_ERROR_MEMORY, "the written bytes could not be kept");
    p->written += n;
    if (p->progress)
        p->progress(p->opaque, p->written);
}

static int64_t progress_tell(fz_context *ctx, void *state)
{
    (void)ctx;
    return (int64_t)((progress_out *)state)->written;
}

/* An update is appended to the file's own bytes. MuPDF first compares them
 * with what the output already holds, read back through it, and copies
 * them in only when they differ. The output counts as starting after those
 * bytes and shows them as its own (the file's stream itself), so MuPDF
 * finds them in place and writes the update alone: the caller puts it
 * after the file's bytes, which are never copied. MuPDF then goes to the
 * end of those bytes, where the output already is, and cuts nothing. */
static fz_stream *progress_as_stream(fz_context *ctx, void *state)
{
    return fz_keep_stream(ctx, ((progress_out *)state)->file);
}

static void progress_seek(fz_context *ctx, void *state, int64_t offset, int whence)
{
    const int64_t end = (int64_t)((progress_out *)state)->written;
    if (!((whence == SEEK_END && offset == 0) || (whence == SEEK_SET && offset == end)))
        fz_throw(ctx, FZ_ERROR_GENERIC, "the written bytes cannot be rewritten");
}

static void progress_truncate(fz_context *ctx, void *state)
{
    (void)ctx;
    (void)state;
}

/* Stores Flate-encoded bytes as the stream `ref`. */
static void put_deflated(fz_context *ctx, pdf_document *doc, pdf_obj *ref, fz_buffer *deflated)
{
    pdf_dict_put(ctx, ref, PDF_NAME(Filter), PDF_NAME(FlateDecode));
    pdf_dict_del(ctx, ref, PDF_NAME(DecodeParms));
    pdf_update_stream(ctx, doc, ref, deflated, 1);
}

/* MuPDF's writer encrypts an empty stream under AES as a /Length with no
 * data (or as stray bytes), which every reader then takes for damaged
 * content. Such a stream is given the Flate encoding of nothing instead:
 * eight bytes that decode to the same empty data. A file encrypted with AES
 * already stores an empty stream as 32 bytes (its initial vector and one
 * block of padding), so what counts is the length once decrypted. */
enum { AES_EMPTY_STREAM_LENGTH = 32 };

static void fill_empty_streams(fz_context *ctx, pdf_document *doc)
{
    static const unsigned char flate_empty[] = {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    int n = pdf_xref_len(ctx, doc);
    for (int num = 1; num < n; ++num) {
        if (!pdf_obj_num_is_stream(ctx, doc, num))
            continue;
        pdf_obj *ref = pdf_new_indirect(ctx, doc, num, 0);
        fz_buffer *raw = NULL;
        fz_var(raw);
        fz_try(ctx) {
            if (pdf_dict_get_int(ctx, ref, PDF_NAME(Length)) <= AES_EMPTY_STREAM_LENGTH) {
                raw = pdf_load_raw_stream_number(ctx, doc, num);
                if (raw->len == 0) {
                    fz_drop_buffer(ctx, raw);
                    raw = NULL;
                    raw = fz_new_buffer_from_copied_data(ctx, flate_empty, sizeof flate_empty);
                    put_deflated(ctx, doc, ref, raw);
                }
            }
        }
        fz_always(ctx) {
            fz_drop_buffer(ctx, raw);
            pdf_drop_obj(ctx, ref);
        }
        fz_catch(ctx) {
            /* An unreadable stream is left as it is: the writer copes or fails. */
        }
    }
}

/* Edits of a file read from bytes go into a section of their own; a
 * document made in memory, or whose table MuPDF rebuilt, has its edits
 * mixed with what it read. */
static int changes_recorded(pdf_document *doc)
{
    return doc->file != NULL && !doc->repair_attempted && !doc->disallow_new_increments;
}

int kw_changed_since_read(fz_context *ctx, pdf_document *doc, int num)
{
    if (!changes_recorded(doc))
        return 1;
    return doc->num_incremental_sections > 0 && pdf_xref_is_incremental(ctx, doc, num);
}

/* A file that already carries this many updates is written anew instead:
 * each save that appends leaves one more behind. */
enum { MOST_UPDATES_APPENDED_TO = 8 };

/* How many objects the file's own last table lists. */
static int own_table_size(fz_context *ctx, pdf_document *doc)
{
    if (doc->num_incremental_sections >= doc->num_xref_sections)
        return 0;
    return pdf_dict_get_int(ctx, doc->xref_sections[doc->num_incremental_sections].trailer, PDF_NAME(Size));
}

/* MuPDF writes the table of an appended update that is a cross-reference
 * stream as an object of the document, under a number the file never had,
 * and keeps it: it is let go after the writing (the number left free, in no
 * table). 1 for such a free number, 2 for the stream itself. */
static int earlier_update_table(fz_context *ctx, pdf_document *doc, int num, int own)
{
    if (num < own)
        return 0;
    pdf_xref_entry *x = pdf_get_xref_entry_no_null(ctx, doc, num);
    if (x->type == 'f')
        return 1;
    return x->type == 'n' && x->obj && pdf_name_eq(ctx, pdf_dict_get(ctx, x->obj, PDF_NAME(Type)), PDF_NAME(XRef))
        ? 2
        : 0;
}

/* Whether `now` still holds everything `was` held that a reader could be
 * shown: settings (numbers, names, booleans) may change or go and entries
 * may be added, but no reference is dropped (a page, an annotation, a part
 * of the content), no text is replaced. A reference may move into an array
 * that holds it (content bracketed by more content). */
static int keeps(fz_context *ctx, pdf_obj *was, pdf_obj *now)
{
    if (!was)
        return 1;
    if (pdf_is_indirect(ctx, was)) {
        const int num = pdf_to_num(ctx, was);
        if (pdf_is_indirect(ctx, now))
            return pdf_to_num(ctx, now) == num;
        const int n = pdf_is_array(ctx, now) ? pdf_array_len(ctx, now) : 0;
        for (int i = 0; i < n; ++i) {
            pdf_obj *item = pdf_array_get(ctx, now, i);
            if (pdf_is_indirect(ctx, item) && pdf_to_num(ctx, item) == num)
                return 1;
        }
        return 0;
    }
    if (pdf_is_null(ctx, was) || pdf_is_number(ctx, was) || pdf_is_name(ctx, was) || pdf_is_bool(ctx, was))
        return 1;
    if (!now || pdf_is_indirect(ctx, now))
        return 0;
    if (pdf_is_string(ctx, was))
        return pdf_is_string(ctx, now) && pdf_to_str_len(ctx, was) == pdf_to_str_len(ctx, now)
            && memcmp(pdf_to_str_buf(ctx, was), pdf_to_str_buf(ctx, now), pdf_to_str_len(ctx, was)) == 0;
    if (pdf_is_dict(ctx, was)) {
        if (!pdf_is_dict(ctx, now))
            return 0;
        const int n = pdf_dict_len(ctx, was);
        for (int i = 0; i < n; ++i)
            if (!keeps(ctx, pdf_dict_get_val(ctx, was, i), pdf_dict_get(ctx, now, pdf_dict_get_key(ctx, was, i))))
                return 0;
        return 1;
    }
    if (pdf_is_array(ctx, was)) {
        if (!pdf_is_array(ctx, now))
            return 0;
        const int n = pdf_array_len(ctx, was), m = pdf_array_len(ctx, now);
        for (int i = 0; i < n; ++i) {
            pdf_obj *item = pdf_array_get(ctx, was, i);
            if (!pdf_is_indirect(ctx, item)
                && (pdf_is_null(ctx, item) || pdf_is_number(ctx, item) || pdf_is_name(ctx, item) || pdf_is_bool(ctx, item)))
                continue;
            /* Mostly where it was; else anywhere (pages reordered). */
            int found = i < m && keeps(ctx, item, pdf_array_get(ctx, now, i));
            for (int j = 0; !found && j < m; ++j)
                found = keeps(ctx, item, pdf_array_get(ctx, now, j));
            if (!found)
                return 0;
        }
        return 1;
    }
    return 0;
}

/* The entry of the update section for `num` (it is incremental). */
static pdf_xref_entry *update_entry(pdf_document *doc, int num)
{
    for (pdf_xref_subsec *sub = doc->xref_sections[0].subsec; sub; sub = sub->next)
        if (sub->start <= num && num < sub->start + sub->len)
            return &sub->table[num - sub->start];
    return NULL;
}

/* keeps() of a dictionary but for its entry `skip`. */
static int keeps_but(fz_context *ctx, pdf_obj *was, pdf_obj *now, pdf_obj *skip)
{
    if (!pdf_is_dict(ctx, was) || !pdf_is_dict(ctx, now))
        return keeps(ctx, was, now);
    const int n = pdf_dict_len(ctx, was);
    for (int i = 0; i < n; ++i) {
        pdf_obj *key = pdf_dict_get_key(ctx, was, i);
        if (!pdf_name_eq(ctx, key, skip) && !keeps(ctx, pdf_dict_get_val(ctx, was, i), pdf_dict_get(ctx, now, key)))
            return 0;
    }
    return 1;
}

/* Whether the change to the file's object `num` takes nothing out of what
 * the file showed (see keeps), so that appending it leaves no earlier
 * revision holding what the edit removed: the object is still there, its
 * stream's bytes are the file's, and its dictionary keeps the file's but
 * for its entry `skip` (none when null). The file's own version is read as
 * MuPDF reads an earlier version, from the sections below the update. */
static int change_keeps_file_object(fz_context *ctx, pdf_document *doc, int num, pdf_obj *skip)
{
    pdf_xref_entry *x = update_entry(doc, num);
    if (!x || x->type == 'f' || x->type == 0 || x->stm_buf || !x->obj)
        return 0;
    const int base = doc->xref_base;
    pdf_obj *was = NULL;
    int kept = 0;
    fz_var(was);
    fz_var(kept);
    fz_try(ctx) {
        doc->xref_base = doc->num_incremental_sections;
        was = pdf_load_object(ctx, doc, num);
        doc->xref_base = base;
        /* A number the file left free is an addition. */
        kept = pdf_is_null(ctx, was) || (skip ? keeps_but(ctx, was, x->obj, skip) : keeps(ctx, was, x->obj));
    }
    fz_always(ctx) {
        doc->xref_base = base;
        pdf_drop_obj(ctx, was);
    }
    fz_catch(ctx)
        kept = 0;
    return kept;
}

enum { DEEPEST_NESTING = 64 };

/* Marks the added objects (numbers from `own` on) that `obj` refers to, and
 * lists them to be followed; 0 when nested too deep to tell. */
static int reach_added(fz_context *ctx, pdf_obj *obj, int own, int n, unsigned char *reached, int *todo,
                       int *count, int depth)
{
    if (pdf_is_indirect(ctx, obj)) {
        const int num = pdf_to_num(ctx, obj);
        if (num >= own && num < n && !reached[num - own]) {
            reached[num - own] = 1;
            todo[(*count)++] = num;
        }
        return 1;
    }
    if (depth > DEEPEST_NESTING)
        return 0;
    const int dict = pdf_is_dict(ctx, obj);
    const int len = dict ? pdf_dict_len(ctx, obj) : pdf_is_array(ctx, obj) ? pdf_array_len(ctx, obj) : 0;
    for (int i = 0; i < len; ++i)
        if (!reach_added(ctx, dict ? pdf_dict_get_val(ctx, obj, i) : pdf_array_get(ctx, obj, i), own, n, reached, todo,
                         count, depth + 1))
            return 0;
    return 1;
}

/* Whether every object added since the file was read is still used: an
 * appended update holds every added object, used or not (a writing anew
 * drops the unused), so a note added and removed again would be saved with
 * its text. Only the trailer and the file's changed objects can refer to an
 * added object (the file's other objects were written before it was), and
 * the added objects they reach. */
static int added_objects_used(fz_context *ctx, pdf_document *doc, int own, int n)
{
    if (own >= n)
        return 1;
    unsigned char *reached = NULL;
    int *todo = NULL;
    int used = 1;
    fz_var(reached);
    fz_var(todo);
    fz_var(used);
    fz_try(ctx) {
        reached = fz_calloc(ctx, (size_t)(n - own), 1);
        todo = fz_malloc_array(ctx, n - own, int);
        int count = 0;
        used = reach_added(ctx, pdf_trailer(ctx, doc), own, n, reached, todo, &count, 0);
        for (int num = 1; used && num < own; ++num)
            if (pdf_xref_is_incremental(ctx, doc, num)) {
                pdf_xref_entry *x = update_entry(doc, num);
                used = !x || !x->obj || reach_added(ctx, x->obj, own, n, reached, todo, &count, 0);
            }
        while (used && count > 0) {
            pdf_xref_entry *x = update_entry(doc, todo[--count]);
            used = !x || !x->obj || reach_added(ctx, x->obj, own, n, reached, todo, &count, 0);
        }
        for (int num = own; used && num < n; ++num)
            used = reached[num - own] || !pdf_xref_is_incremental(ctx, doc, num)
                || earlier_update_table(ctx, doc, num, own);
    }
    fz_always(ctx) {
        fz_free(ctx, reached);
        fz_free(ctx, todo);
    }
    fz_catch(ctx)
        used = 0;
    return used;
}

static int takes_appended_update(fz_context *ctx, pdf_document *doc, void *arg)
{
    (void)arg;
    if (!changes_recorded(doc) || !pdf_can_be_saved_incrementally(ctx, doc) || pdf_has_unsaved_sigs(ctx, doc)
        || doc->num_xref_sections - doc->num_incremental_sections > MOST_UPDATES_APPENDED_TO)
        return 0;
    /* One section of changes, the information among them by its own
     * object (a dictionary held in the trailer itself changes in place,
     * where no update shows it). */
    if (doc->num_incremental_sections != 1)
        return 0;
    const int info = pdf_to_num(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info)));
    if (info <= 0)
        return 0;
    pdf_obj *meta = catalog_metadata(ctx, doc);
    const int metadata = meta ? pdf_to_num(ctx, meta) : 0;
    const int own = own_table_size(ctx, doc);
    const int n = pdf_xref_len(ctx, doc);
    /* Objects added are appended as they are; the file's own objects only
     * where their change takes nothing out (else what an edit removed would
     * stay in the earlier revision the update is appended to). */
    for (int num = 1; num < n; ++num)
        if (num != info && num != metadata && pdf_xref_is_incremental(ctx, doc, num)
            && !earlier_update_table(ctx, doc, num, own) && num < own && !change_keeps_file_object(ctx, doc, num, NULL))
            return 0;
    /* Every save records its time in the information; any other text it
     * held and an edit replaced or took out (an author deleted for privacy)
     * must not stay readable in the revision below the update. The XML
     * metadata, whose dates every save restates too, is asked by the
     * caller, which reads it (kw_doc_file_stream_bytes). */
    if (info < own && pdf_xref_is_incremental(ctx, doc, info)
        && !change_keeps_file_object(ctx, doc, info, PDF_NAME(ModDate)))
        return 0;
    return added_objects_used(ctx, doc, own, n);
}

/* The tables appended updates wrote as objects are objects of no update
 * and of no file written anew. */
static void let_go_of_update_tables(fz_context *ctx, pdf_document *doc)
{
    const int own = own_table_size(ctx, doc);
    const int n = pdf_xref_len(ctx, doc);
    for (int num = own > 1 ? own : 1; num < n; ++num)
        if (pdf_xref_is_incremental(ctx, doc, num) && earlier_update_table(ctx, doc, num, own) == 2)
            pdf_delete_object(ctx, doc, num);
}

int kw_doc_takes_appended_update(kw_doc *doc, kw_status *st)
{
    return kw_run(doc, st, takes_appended_update, NULL) == 1;
}

unsigned char *kw_doc_file_stream_bytes(kw_doc *doc, int num, size_t *len, kw_status *st)
{
    *len = 0;
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return NULL;
    pdf_document *pdf = KW_DOC(doc);
    const int base = pdf->xref_base;
    unsigned char *out = NULL;
    fz_var(out);
    fz_try(ctx) {
        kw_check_num(ctx, pdf, num);
        /* The file's own version is read from the sections below the
         * update, as MuPDF reads an earlier version. */
        if (changes_recorded(pdf) && pdf->num_incremental_sections == 1 && num < own_table_size(ctx, pdf)
            && pdf_xref_is_incremental(ctx, pdf, num)) {
            pdf->xref_base = pdf->num_incremental_sections;
            if (pdf_obj_num_is_stream(ctx, pdf, num))
                out = kw_stream_copy(ctx, pdf, num, 1, len);
        }
        kw_ok(st);
    }
    fz_always(ctx)
        pdf->xref_base = base;
    fz_catch(ctx)
        kw_caught(ctx, st, KW_ERR_GENERIC);
    return out;
}

static int is_xml_metadata(fz_context *ctx, pdf_obj *obj)
{
    return pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Type)), PDF_NAME(Metadata))
        && pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(XML));
}

/* Below this many bytes a stream is kept plain: deflating gains a few
 * bytes at most, and each deflation sets up tables of a quarter megabyte
 * (the small form each redaction box is drawn by cost more to compress
 * than to write). */
enum { SMALLEST_COMPRESSED_STREAM = 256 };

/* Deflates the streams changed or added since the file was read that are
 * stored without a filter (XMP metadata stays readable as text). The
 * streams the file brought are then written as they are: compressing every
 * stream a file stored plainly made each save of a lightly edited file cost
 * as much as its whole content, again at every save. */
static void compress_changed_streams(fz_context *ctx, pdf_document *doc)
{
    const int n = pdf_xref_len(ctx, doc);
    for (int num = 1; num < n; ++num) {
        if (!kw_changed_since_read(ctx, doc, num) || !pdf_obj_num_is_stream(ctx, doc, num))
            continue;
        pdf_obj *ref = pdf_new_indirect(ctx, doc, num, 0);
        fz_buffer *raw = NULL, *packed = NULL;
        unsigned char *data = NULL;
        fz_var(raw);
        fz_var(packed);
        fz_var(data);
        fz_try(ctx) {
            if (!pdf_dict_get(ctx, ref, PDF_NAME(Filter)) && !is_xml_metadata(ctx, ref)) {
                raw = pdf_load_raw_stream_number(ctx, doc, num);
                if (fz_buffer_storage(ctx, raw, NULL) >= SMALLEST_COMPRESSED_STREAM) {
                    size_t len = 0;
                    data = fz_new_deflated_data_from_buffer(ctx, &len, raw, FZ_DEFLATE_DEFAULT);
                    packed = fz_new_buffer_from_data(ctx, data, len);
                    data = NULL;
                    put_deflated(ctx, doc, ref, packed);
                }
            }
        }
        fz_always(ctx) {
            fz_free(ctx, data);
            fz_drop_buffer(ctx, packed);
            fz_drop_buffer(ctx, raw);
            pdf_drop_obj(ctx, ref);
        }
        fz_catch(ctx) {
            /* An unreadable stream is written as it is stored. */
        }
    }
}

static int discard_bytes(void *opaque, const unsigned char *data, size_t n)
{
    (void)opaque;
    (void)data;
    (void)n;
    return 0;
}

/* A writing that numbers the objects anew (do_garbage >= 2) first, by a
 * writing whose bytes are thrown away: it leaves the document numbered anew
 * in memory, its trailer included, so that the writing that counts only
 * drops unused objects. Written at once, MuPDF 1.21 gives the free list's
 * head the generation 65535 and then counts it up with the other free
 * entries, to 65536; and a writing that keeps the encryption names the
 * encryption dictionary in the trailer by the number it had before, while
 * the dictionary itself moves to its new number (the file then names some
 * other object as its encryption and opens for nobody). The numbering
 * compresses nothing and keeps the document's own encryption: it only
 * moves objects. */
static void renumber_in_memory(fz_context *ctx, pdf_document *doc, const pdf_write_options *wo)
{
    pdf_write_options numbering = *wo;
    numbering.do_compress = 0;
    numbering.do_compress_images = 0;
    numbering.do_compress_fonts = 0;
    numbering.do_encrypt = PDF_ENCRYPT_KEEP;
    progress_out state;
    memset(&state, 0, sizeof state);
    state.sink = discard_bytes;
    fz_output *out = fz_new_output(ctx, 64 * 1024, &state, progress_write, NULL, NULL);
    out->tell = progress_tell;
    fz_try(ctx) {
        pdf_write_document(ctx, doc, out, &numbering);
        fz_close_output(ctx, out);
    }
    fz_always(ctx)
        fz_drop_output(ctx, out);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

/* MuPDF's writer counts up the generation of every free entry as it links
 * the free list, so one already at the highest generation the format allows
 * came out as 65536, and the list's head, object 0, which must be 65535,
 * came out one past what the file read gave it (another program may write
 * it lower). While a file is written anew, the head and every free entry at
 * the highest generation are one below it (an appended update lists no free
 * entry of the file's). */
enum { HIGHEST_GENERATION = 65535 };

static void write_document(fz_context *ctx, pdf_document *doc, fz_output *out, const pdf_write_options *options)
{
    pdf_write_options written = *options;
    pdf_write_options *wo = &written;
    if (wo->do_incremental) {
        pdf_write_document(ctx, doc, out, wo);
        return;
    }
    if (wo->do_garbage >= 2) {
        renumber_in_memory(ctx, doc, wo);
        wo->do_garbage = 1;
    }
    const int n = pdf_xref_len(ctx, doc);
    int *lowered = NULL, *was = NULL;
    int count = 0;
    fz_var(lowered);
    fz_var(was);
    fz_var(count);
    fz_try(ctx) {
        lowered = fz_malloc_array(ctx, n > 0 ? n : 1, int);
        was = fz_malloc_array(ctx, n > 0 ? n : 1, int);
        for (int num = 0; num < n; ++num) {
            pdf_xref_entry *entry = pdf_get_xref_entry_no_null(ctx, doc, num);
            if ((entry->type == 'f' || entry->type == 0) && (num == 0 || entry->gen >= HIGHEST_GENERATION)) {
                was[count] = entry->gen;
                entry->gen = HIGHEST_GENERATION - 1;
                lowered[count++] = num;
            }
        }
        pdf_write_document(ctx, doc, out, wo);
    }
    fz_always(ctx) {
        /* Were the table shorter now, these numbers would name other
         * entries, or none: nothing to put back there. */
        if (pdf_xref_len(ctx, doc) != n)
            count = 0;
        for (int i = 0; i < count; ++i) {
            pdf_xref_entry *entry = pdf_get_xref_entry_no_null(ctx, doc, lowered[i]);
            if (entry->type == 'f' || entry->type == 0)
                entry->gen = was[i];
        }
        fz_free(ctx, lowered);
        fz_free(ctx, was);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

static int writes_aes(fz_context *ctx, pdf_document *doc, int encrypt)
{
    if (encrypt == 3 || encrypt == 4)
        return 1;
    if (encrypt != -1 || !doc->crypt)
        return 0;
    const char *method = pdf_crypt_method(ctx, doc->crypt);
    return method && strncmp(method, "AES", 3) == 0;
}

/* A password of the older handlers (revisions 2 to 4) as readers take it:
 * PDFDocEncoding, at most 32 bytes. */
static size_t docenc_password(const char *utf8, unsigned char out[32])
{
    size_t n = 0;
    while (*utf8 && n < 32) {
        int c = 0;
        utf8 += fz_chartorune(&c, utf8);
        for (int k = 0; k < 256; ++k)
            if (fz_unicode_from_pdf_doc_encoding[k] == c) {
                out[n++] = (unsigned char)k;
                break;
            }
    }
    return n;
}

static void padded_password(const unsigned char *pw, size_t n, unsigned char out[32])
{
    memcpy(out, pw, n);
    memcpy(out + n, pad32, 32 - n);
}

/* The MD5 of `data` hashed again 50 times over its first 16 bytes. */
static void md5_51(const unsigned char *a, size_t alen, const unsigned char *b, size_t blen, unsigned char digest[16])
{
    fz_md5 md5;
    fz_md5_init(&md5);
    fz_md5_update(&md5, a, alen);
    if (b)
        fz_md5_update(&md5, b, blen);
    fz_md5_final(&md5, digest);
    for (int i = 0; i < 50; ++i) {
        fz_md5_init(&md5);
        fz_md5_update(&md5, digest, 16);
        fz_md5_final(&md5, digest);
    }
}

/* RC4 with the key, then 19 more times with the key XOR the round. */
static void rc4_20(const unsigned char key[16], unsigned char *data, size_t n)
{
    for (int round = 0; round < 20; ++round) {
        unsigned char k[16];
        for (int i = 0; i < 16; ++i)
            k[i] = key[i] ^ (unsigned char)round;
        fz_arc4 arc4;
        fz_arc4_init(&arc4, k, 16);
        fz_arc4_encrypt(&arc4, data, data, n);
    }
}

/* The /Encrypt dictionary of a new AES encryption (`method` 3: AES-128,
 * revision 4; 4: AES-256, revision 6) that leaves the metadata in the
 * clear. Revision 4 takes that into its key (algorithms 2, 3 and 5 of the
 * standard), revision 6 into its sealed permissions. */
static pdf_obj *clear_metadata_encryption(fz_context *ctx, pdf_document *doc, int method, const char *upw,
                                          const char *opw, int permissions, pdf_obj *id0)
{
    const int aes256 = method == 4;
    pdf_obj *enc = pdf_new_dict(ctx, doc, 16);
    pdf_crypt *made = NULL;
    fz_var(made);
    fz_try(ctx) {
        pdf_dict_put(ctx, enc, PDF_NAME(Filter), PDF_NAME(Standard));
        pdf_dict_put_int(ctx, enc, PDF_NAME(V), aes256 ? 5 : 4);
        pdf_dict_put_int(ctx, enc, PDF_NAME(R), aes256 ? 6 : 4);
        pdf_dict_put_int(ctx, enc, PDF_NAME(Length), aes256 ? 256 : 128);
        pdf_dict_put_int(ctx, enc, PDF_NAME(P), (int32_t)(uint32_t)permissions);
        pdf_obj *cf = pdf_dict_put_dict(ctx, enc, PDF_NAME(CF), 1);
        cf = pdf_dict_put_dict(ctx, cf, PDF_NAME(StdCF), 3);
        pdf_dict_put_name(ctx, cf, PDF_NAME(AuthEvent), "DocOpen");
        pdf_dict_put(ctx, cf, PDF_NAME(CFM), aes256 ? PDF_NAME(AESV3) : PDF_NAME(AESV2));
        pdf_dict_put_int(ctx, cf, PDF_NAME(Length), aes256 ? 32 : 16);
        pdf_dict_put(ctx, enc, PDF_NAME(StmF), PDF_NAME(StdCF));
        pdf_dict_put(ctx, enc, PDF_NAME(StrF), PDF_NAME(StdCF));
        pdf_dict_put_bool(ctx, enc, PDF_NAME(EncryptMetadata), 0);
        if (aes256) {
            /* The passwords' entries as MuPDF makes them; the permissions
             * sealed again with F for the metadata. */
            made = pdf_new_encrypt(ctx, opw, upw, id0, permissions, PDF_ENCRYPT_AES_256);
            const unsigned char *key = pdf_crypt_key(ctx, made);
            pdf_dict_put_string(ctx, enc, PDF_NAME(O), (const char *)pdf_crypt_owner_password(ctx, made), 48);
            pdf_dict_put_string(ctx, enc, PDF_NAME(U), (const char *)pdf_crypt_user_password(ctx, made), 48);
            pdf_dict_put_string(ctx, enc, PDF_NAME(OE), (const char *)pdf_crypt_owner_encryption(ctx, made), 32);
            pdf_dict_put_string(ctx, enc, PDF_NAME(UE), (const char *)pdf_crypt_user_encryption(ctx, made), 32);
            unsigned char block[16], sealed[16], iv[16];
            const uint32_t p = (uint32_t)permissions;
            for (int i = 0; i < 4; ++i)
                block[i] = (unsigned char)(p >> (8 * i));
            memset(block + 4, 0xFF, 4);
            block[8] = 'F';
            memcpy(block + 9, "adb", 3);
            fz_memrnd(ctx, block + 12, 4);
            memset(iv, 0, sizeof iv);
            fz_aes aes;
            if (fz_aes_setkey_enc(&aes, key, 256))
                fz_throw(ctx, FZ_ERROR_GENERIC, "cannot use the file key");
            fz_aes_crypt_cbc(&aes, FZ_AES_ENCRYPT, 16, iv, block, sealed);
            memset(&aes, 0, sizeof aes);
            pdf_dict_put_string(ctx, enc, PDF_NAME(Perms), (const char *)sealed, 16);
        } else {
            unsigned char user[32], owner[32], upad[32], opad[32], okey[16], key[16], o[32], u[32];
            padded_password(user, docenc_password(upw, user), upad);
            padded_password(owner, docenc_password(opw, owner), opad);
            /* The owner entry: the padded user password sealed by the owner's. */
            md5_51(opad, 32, NULL, 0, okey);
            memcpy(o, upad, 32);
            rc4_20(okey, o, 32);
            /* The file key, from the user password, the owner entry, the
             * permissions, the file's identifier and the clear metadata. */
            const uint32_t p = (uint32_t)permissions;
            unsigned char tail[4] = {(unsigned char)p, (unsigned char)(p >> 8), (unsigned char)(p >> 16),
                                     (unsigned char)(p >> 24)};
            const unsigned char clear[4] = {0xFF, 0xFF, 0xFF, 0xFF};
            fz_md5 md5;
            fz_md5_init(&md5);
            fz_md5_update(&md5, upad, 32);
            fz_md5_update(&md5, o, 32);
            fz_md5_update(&md5, tail, 4);
            fz_md5_update(&md5, (const unsigned char *)pdf_to_str_buf(ctx, id0), pdf_to_str_len(ctx, id0));
            fz_md5_update(&md5, clear, 4);
            fz_md5_final(&md5, key);
            for (int i = 0; i < 50; ++i) {
                fz_md5_init(&md5);
                fz_md5_update(&md5, key, 16);
                fz_md5_final(&md5, key);
            }
            /* The user entry: the identifier's hash sealed by the file key. */
            fz_md5_init(&md5);
            fz_md5_update(&md5, pad32, 32);
            fz_md5_update(&md5, (const unsigned char *)pdf_to_str_buf(ctx, id0), pdf_to_str_len(ctx, id0));
            fz_md5_final(&md5, u);
            rc4_20(key, u, 16);
            memcpy(u + 16, pad32, 16);
            pdf_dict_put_string(ctx, enc, PDF_NAME(O), (const char *)o, 32);
            pdf_dict_put_string(ctx, enc, PDF_NAME(U), (const char *)u, 32);
            memset(key, 0, sizeof key);
            memset(okey, 0, sizeof okey);
            memset(upad, 0, sizeof upad);
            memset(opad, 0, sizeof opad);
        }
    }
    fz_always(ctx)
        pdf_drop_crypt(ctx, made);
    fz_catch(ctx) {
        pdf_drop_obj(ctx, enc);
        fz_rethrow(ctx);
    }
    return enc;
}

/* New AES encryption with the metadata in the clear, which MuPDF's writer
 * cannot make: the document is written plainly, that copy read back and
 * held in memory whole, its metadata stream marked as plain, and the copy
 * given the encryption and written keeping it. The writer still encrypts
 * the metadata stream's bytes: kw_doc_clear_metadata_payload puts them back. */
static void write_with_clear_metadata(fz_context *ctx, pdf_document *doc, const pdf_write_options *wo,
                                      const kw_write_opts *opts, fz_output *out)
{
    fz_buffer *plain = NULL;
    fz_output *plain_out = NULL;
    fz_stream *read = NULL;
    pdf_document *copy = NULL;
    pdf_obj *enc = NULL;
    fz_var(plain);
    fz_var(plain_out);
    fz_var(read);
    fz_var(copy);
    fz_var(enc);
    fz_try(ctx) {
        pdf_write_options first = *wo;
        first.do_encrypt = PDF_ENCRYPT_NONE;
        plain = fz_new_buffer(ctx, 64 * 1024);
        plain_out = fz_new_output_with_buffer(ctx, plain);
        write_document(ctx, doc, plain_out, &first);
        fz_close_output(ctx, plain_out);
        read = fz_open_buffer(ctx, plain);
        copy = pdf_open_document_with_stream(ctx, read);
        /* Everything in memory before the copy is encrypted: what it read
         * from its plain bytes afterwards would be decrypted. */
        const int n = pdf_xref_len(ctx, copy);
        for (int num = 1; num < n; ++num) {
            pdf_xref_entry *entry = pdf_get_xref_entry(ctx, copy, num);
            if (!entry || (entry->type != 'n' && entry->type != 'o'))
                continue;
            pdf_obj *obj = pdf_load_object(ctx, copy, num);
            pdf_drop_obj(ctx, obj);
            if (!pdf_obj_num_is_stream(ctx, copy, num))
                continue;
            pdf_obj *ref = pdf_new_indirect(ctx, copy, num, 0);
            fz_buffer *raw = NULL;
            fz_var(raw);
            fz_try(ctx) {
                raw = pdf_load_raw_stream_number(ctx, copy, num);
                pdf_update_stream(ctx, copy, ref, raw, 1);
            }
            fz_always(ctx) {
                fz_drop_buffer(ctx, raw);
                pdf_drop_obj(ctx, ref);
            }
            fz_catch(ctx)
                fz_rethrow(ctx);
        }
        pdf_obj *meta = catalog_metadata(ctx, copy);
        if (meta) {
            fz_buffer *xmp = pdf_load_stream(ctx, meta);
            fz_try(ctx) {
                pdf_dict_del(ctx, meta, PDF_NAME(Filter));
                pdf_dict_del(ctx, meta, PDF_NAME(DecodeParms));
                pdf_update_stream(ctx, copy, meta, xmp, 0);
                mark_identity_crypt(ctx, copy, meta);
            }
            fz_always(ctx)
                fz_drop_buffer(ctx, xmp);
            fz_catch(ctx)
                fz_rethrow(ctx);
        }
        pdf_obj *trailer = pdf_trailer(ctx, copy);
        pdf_obj *id = pdf_dict_get(ctx, trailer, PDF_NAME(ID));
        if (!pdf_is_array(ctx, id) || pdf_array_len(ctx, id) != 2 || !pdf_is_string(ctx, pdf_array_get(ctx, id, 0))) {
            unsigned char made[16];
            fz_memrnd(ctx, made, 16);
            id = pdf_dict_put_array(ctx, trailer, PDF_NAME(ID), 2);
            pdf_array_push_string(ctx, id, (const char *)made, 16);
            pdf_array_push_string(ctx, id, (const char *)made, 16);
        }
        const char *upw = opts->user_password ? opts->user_password : "";
        const char *opw = opts->owner_password ? opts->owner_password : "";
        enc = clear_metadata_encryption(ctx, copy, opts->encrypt, upw, opw, opts->permissions,
                                        pdf_array_get(ctx, id, 0));
        pdf_obj *ref = pdf_add_object(ctx, copy, enc);
        /* A copy without streams has changed nothing yet: the object added
         * opens its section of changes, whose trailer (a copy of the one
         * read) is the one written. */
        trailer = pdf_trailer(ctx, copy);
        pdf_dict_put_drop(ctx, trailer, PDF_NAME(Encrypt), ref);
        copy->crypt = pdf_new_crypt(ctx, enc, id);
        if (!(pdf_authenticate_password(ctx, copy, *upw ? upw : opw) & 6))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the new encryption does not open");
        fill_empty_streams(ctx, copy);
        pdf_write_options second = *wo;
        second.do_encrypt = PDF_ENCRYPT_KEEP;
        second.do_garbage = 0;
        second.do_compress = 0;
        write_document(ctx, copy, out, &second);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, enc);
        pdf_drop_document(ctx, copy);
        fz_drop_stream(ctx, read);
        fz_drop_output(ctx, plain_out);
        fz_drop_buffer(ctx, plain);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

int kw_doc_clear_metadata_payload(kw_doc *written, unsigned char *bytes, size_t len, size_t base, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(written, bytes != NULL, "no document or bytes", st);
    if (!ctx)
        return -1;
    int rc = 0;
    fz_stream *raw = NULL, *plain = NULL;
    fz_buffer *clear = NULL;
    fz_var(raw);
    fz_var(plain);
    fz_var(clear);
    fz_var(rc);
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(written);
        pdf_obj *meta = catalog_metadata(ctx, pdf);
        if (pdf->crypt && !pdf_crypt_encrypt_metadata(ctx, pdf->crypt) && meta && pdf_is_indirect(ctx, meta)
            && has_identity_crypt(ctx, meta)) {
            const int num = pdf_to_num(ctx, meta), gen = pdf_to_gen(ctx, meta);
            pdf_xref_entry *entry = pdf_cache_object(ctx, pdf, num);
            const int64_t length = pdf_dict_get_int(ctx, meta, PDF_NAME(Length));
            /* Only a stream these bytes hold: one of the file they were
             * appended to was put in the clear when it was written. */
            if (entry && entry->stm_ofs >= (int64_t)base && length > 0
                && (uint64_t)(entry->stm_ofs - (int64_t)base) + (uint64_t)length <= len) {
                unsigned char *payload = bytes + (entry->stm_ofs - (int64_t)base);
                raw = fz_open_memory(ctx, payload, (size_t)length);
                plain = pdf_open_crypt(ctx, raw, pdf->crypt, num, gen);
                clear = fz_read_all(ctx, plain, (size_t)length);
                unsigned char *data = NULL;
                const size_t n = fz_buffer_storage(ctx, clear, &data);
                if (n > (size_t)length)
                    fz_throw(ctx, FZ_ERROR_GENERIC, "the metadata does not fit its stream");
                memcpy(payload, data, n);
                memset(payload + n, '\n', (size_t)length - n);
                rc = 1;
            }
        }
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, clear);
        fz_drop_stream(ctx, plain);
        fz_drop_stream(ctx, raw);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}

int kw_doc_write_to(kw_doc *doc, const kw_write_opts *opts, kw_sink sink, void *sink_opaque, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, opts != NULL && sink != NULL, "nothing to write with", st);
    if (!ctx)
        return -1;
    const char *upw = opts->user_password ? opts->user_password : "";
    const char *opw = opts->owner_password ? opts->owner_password : "";
    if (strlen(upw) > 127 || strlen(opw) > 127) {
        kw_fail(st, KW_ERR_ARGUMENT, "password too long");
        return -1;
    }
    progress_out state;
    memset(&state, 0, sizeof state);
    state.sink = sink;
    state.sink_opaque = sink_opaque;
    state.progress = opts->progress;
    state.opaque = opts->opaque;
    fz_output *out = NULL;
    int rc = -1;
    int64_t kept_startxref = 0, kept_end = 0;
    int keep = 0;
    fz_var(out);
    fz_var(state);
    fz_var(kept_startxref);
    fz_var(kept_end);
    fz_var(keep);
    fz_try(ctx) {
        pdf_write_options wo = pdf_default_write_options;
        switch (opts->encrypt) {
        case -1: wo.do_encrypt = PDF_ENCRYPT_KEEP; break;
        case 0: wo.do_encrypt = PDF_ENCRYPT_NONE; break;
        case 1: wo.do_encrypt = PDF_ENCRYPT_RC4_40; break;
        case 2: wo.do_encrypt = PDF_ENCRYPT_RC4_128; break;
        case 3: wo.do_encrypt = PDF_ENCRYPT_AES_128; break;
        case 4: wo.do_encrypt = PDF_ENCRYPT_AES_256; break;
        default: fz_throw(ctx, FZ_ERROR_GENERIC, "unknown encryption");
        }
        wo.permissions = opts->permissions;
        strcpy(wo.upwd_utf8, upw);
        strcpy(wo.opwd_utf8, opw);
        wo.do_garbage = opts->garbage < 0 ? 0 : opts->garbage > 2 ? 2 : opts->garbage;
        if (opts->append) {
            if (opts->encrypt != -1 || wo.do_garbage != 0 || !changes_recorded(KW_DOC(doc)) || !KW_DOC(doc)->file
                || KW_DOC(doc)->num_incremental_sections != 1)
                fz_throw(ctx, FZ_ERROR_GENERIC, "the changes cannot be appended to this file");
            wo.do_incremental = 1;
            /* The output starts after the file's own bytes (see
             * progress_as_stream). */
            state.file = KW_DOC(doc)->file;
            state.written = (size_t)KW_DOC(doc)->file_size;
            /* MuPDF takes the update it writes for the file's last one, and
             * the next update would point back at it; but every update is
             * appended to the file's own bytes, and points back at their
             * table. What the writing changes of that is put back after. */
            kept_startxref = KW_DOC(doc)->startxref;
            kept_end = KW_DOC(doc)->xref_sections[0].end_ofs;
            keep = 1;
            let_go_of_update_tables(ctx, KW_DOC(doc));
        }
        /* Only what changed is compressed when the document knows what did. */
        const int compress_changed = opts->compress && changes_recorded(KW_DOC(doc));
        wo.do_compress = opts->compress && !compress_changed ? 1 : 0;
        if (writes_aes(ctx, KW_DOC(doc), opts->encrypt))
            fill_empty_streams(ctx, KW_DOC(doc));
        if (compress_changed)
            compress_changed_streams(ctx, KW_DOC(doc));
        out = fz_new_output(ctx, 64 * 1024, &state, progress_write, NULL, NULL);
        out->tell = progress_tell;
        if (opts->append) {
            out->as_stream = progress_as_stream;
            out->seek = progress_seek;
            out->truncate = progress_truncate;
        }
        if (opts->clear_metadata && (opts->encrypt == 3 || opts->encrypt == 4))
            write_with_clear_metadata(ctx, KW_DOC(doc), &wo, opts, out);
        else
            write_document(ctx, KW_DOC(doc), out, &wo);
        fz_close_output(ctx, out);
        if (opts->append)
            let_go_of_update_tables(ctx, KW_DOC(doc));
        rc = 0;
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_drop_output(ctx, out);
        if (keep) {
            KW_DOC(doc)->startxref = kept_startxref;
            KW_DOC(doc)->xref_sections[0].end_ofs = kept_end;
        }
    }
    fz_catch(ctx)
        kw_caught(ctx, st, KW_ERR_GENERIC);
    return rc;
}

typedef struct buffer_sink {
    fz_context *ctx;
    fz_buffer *buf;
} buffer_sink;

static int append_to_buffer(void *opaque, const unsigned char *data, size_t n)
{
    buffer_sink *b = (buffer_sink *)opaque;
    /* Throws on failure, through the writer that called. */
    fz_append_data(b->ctx, b->buf, data, n);
    return 0;
}

unsigned char *kw_doc_write(kw_doc *doc, const kw_write_opts *opts, size_t *len, kw_status *st)
{
    *len = 0;
    fz_context *ctx = kw_enter_checked(doc, opts != NULL, "no document", st);
    if (!ctx)
        return NULL;
    buffer_sink sink = {ctx, NULL};
    unsigned char *bytes = NULL;
    fz_try(ctx)
        sink.buf = fz_new_buffer(ctx, 64 * 1024);
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_MEMORY);
        return NULL;
    }
    if (kw_doc_write_to(doc, opts, append_to_buffer, &sink, st) == 0) {
        /* The buffer's own bytes are handed over: a long file is not copied
         * again (the context allocates with malloc, so kw_free frees them). */
        *len = fz_buffer_extract(ctx, sink.buf, &bytes);
        if (!bytes && !(bytes = (unsigned char *)malloc(1)))
            kw_fail(st, KW_ERR_MEMORY, "out of memory");
    }
    fz_drop_buffer(ctx, sink.buf);
    return bytes;
}
