/* Opening a document from bytes, borrowed bytes, a reader or a written
 * file in two parts, its damage repaired; a document's life. */
#include "kwshim_internal.h"

#include <stdlib.h>
#include <string.h>

static int mentions(const char *hay, const char *needle)
{
    return hay && strstr(hay, needle) != NULL;
}

typedef struct borrowed_bytes {
    void (*release)(void *);
    void *opaque;
} borrowed_bytes;
typedef struct written_parts written_parts;
static kw_doc *open_doc(const unsigned char *data, size_t len, const kw_data_runs *runs, borrowed_bytes *borrowed,
                        const kw_reader *reader, const written_parts *parts, long long *entries_asked,
                        kw_open_info *info, kw_status *st);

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
        const unsigned char *stop = kw_find_in_data(data, len, runs, (size_t)ofs, "endstream");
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
        const size_t i = kw_run_after(b->runs, b->run_count, (size_t)at);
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

kw_doc *kw_doc_open_reader(const kw_reader *reader, kw_open_info *out, kw_status *st)
{
    kw_open_info dummy;
    return open_doc(NULL, reader->len, NULL, NULL, reader, NULL, NULL, out ? out : &dummy, st);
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
    if (!reader && !parts && kw_refuse_oversized_xref(data, len, entries_asked, st)) {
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
                   && kw_bytes_contain(data, len, runs, "/Encrypt")) {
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
