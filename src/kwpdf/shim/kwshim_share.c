/* Objects written twice made one: pages copied one by one (cut and paste,
 * drags, crops) each bring their own copy of the same fonts, pictures and
 * states. Equal objects of the kinds that may be shared are merged into
 * the first of them, and every reference follows; the copies left
 * unreferenced go with the writer's garbage collection. */
#include "kwshim_internal.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef struct share_entry {
    uint64_t hash;
    int num;
} share_entry;

static uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 0x100000001b3ull;
}

static uint64_t mix_bytes(uint64_t h, const void *data, size_t len)
{
    const unsigned char *p = data;
    for (size_t i = 0; i < len; ++i)
        h = (h ^ p[i]) * 0x100000001b3ull;
    return mix(h, len);
}

/* A hash of a stream's bytes as stored, read a piece at a time: a scan's
 * pictures are megabytes each, and loading each whole into a buffer of
 * its own cost more in copies and fresh memory than the hashing. Eight
 * bytes a step, for the same reason. */
static uint64_t hash_stream_bytes(fz_context *ctx, pdf_document *doc, int num)
{
    enum { PIECE = 64 * 1024 };
    unsigned char *piece = fz_malloc(ctx, PIECE);
    fz_stream *stm = NULL;
    uint64_t h = 0xcbf29ce484222325ull;
    size_t total = 0;
    fz_var(stm);
    fz_var(h);
    fz_var(total);
    fz_try(ctx) {
        stm = pdf_open_raw_stream_number(ctx, doc, num);
        size_t got;
        while ((got = fz_read(ctx, stm, piece, PIECE)) > 0) {
            size_t i = 0;
            for (; i + 8 <= got; i += 8) {
                uint64_t word;
                memcpy(&word, piece + i, sizeof word);
                h = (h ^ word) * 0x100000001b3ull;
                h ^= h >> 29;
            }
            h = mix_bytes(h, piece + i, got - i);
            total += got;
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
        fz_free(ctx, piece);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return mix(h, total);
}

/* The stream bytes' hashes of one sharing, by object number: merging
 * changes dictionaries only, so every round after the first reuses them. */
typedef struct bytes_hashes {
    uint64_t *hash;
    char *known;
} bytes_hashes;

/* A hash of the object as written: references by their numbers. */
static uint64_t hash_object(fz_context *ctx, pdf_obj *obj, uint64_t h)
{
    if (!obj || pdf_is_null(ctx, obj))
        return mix(h, 1);
    if (pdf_is_indirect(ctx, obj))
        return mix(mix(h, 2), (uint64_t)pdf_to_num(ctx, obj));
    if (pdf_is_bool(ctx, obj))
        return mix(mix(h, 3), (uint64_t)pdf_to_bool(ctx, obj));
    if (pdf_is_int(ctx, obj))
        return mix(mix(h, 4), (uint64_t)pdf_to_int64(ctx, obj));
    if (pdf_is_real(ctx, obj)) {
        float f = pdf_to_real(ctx, obj);
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        return mix(mix(h, 5), bits);
    }
    if (pdf_is_name(ctx, obj)) {
        const char *name = pdf_to_name(ctx, obj);
        return mix_bytes(mix(h, 6), name, strlen(name));
    }
    if (pdf_is_string(ctx, obj))
        return mix_bytes(mix(h, 7), pdf_to_str_buf(ctx, obj), pdf_to_str_len(ctx, obj));
    if (pdf_is_array(ctx, obj)) {
        const int n = pdf_array_len(ctx, obj);
        h = mix(mix(h, 8), (uint64_t)n);
        for (int i = 0; i < n; ++i)
            h = hash_object(ctx, pdf_array_get(ctx, obj, i), h);
        return h;
    }
    if (pdf_is_dict(ctx, obj)) {
        const int n = pdf_dict_len(ctx, obj);
        h = mix(mix(h, 9), (uint64_t)n);
        for (int i = 0; i < n; ++i) {
            h = hash_object(ctx, pdf_dict_get_key(ctx, obj, i), h);
            h = hash_object(ctx, pdf_dict_get_val(ctx, obj, i), h);
        }
        return h;
    }
    return mix(h, 10);
}

static int holds_reference(fz_context *ctx, pdf_obj *obj)
{
    if (pdf_is_indirect(ctx, obj))
        return 1;
    if (pdf_is_array(ctx, obj)) {
        for (int i = 0, n = pdf_array_len(ctx, obj); i < n; ++i)
            if (holds_reference(ctx, pdf_array_get(ctx, obj, i)))
                return 1;
    } else if (pdf_is_dict(ctx, obj)) {
        for (int i = 0, n = pdf_dict_len(ctx, obj); i < n; ++i)
            if (holds_reference(ctx, pdf_dict_get_val(ctx, obj, i)))
                return 1;
    }
    return 0;
}

/* Only what a reader takes as a resource may be shared: streams (fonts'
 * files, pictures, forms, contents), font and graphics-state dictionaries,
 * and arrays of plain values or of a colour space. Pages, annotations,
 * fields and outline entries are places in a tree and stay apart even when
 * equal, as do forms holding a program's private data (/PieceInfo: each of
 * the application's page objects is one, placed on its page). */
static int may_share(fz_context *ctx, pdf_obj *obj, int stream)
{
    if (stream) {
        pdf_obj *type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
        return !pdf_name_eq(ctx, type, PDF_NAME(ObjStm)) && !pdf_name_eq(ctx, type, PDF_NAME(XRef))
            && !pdf_dict_gets(ctx, obj, "PieceInfo");
    }
    if (pdf_is_dict(ctx, obj)) {
        pdf_obj *type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
        return pdf_name_eq(ctx, type, PDF_NAME(Font)) || pdf_name_eq(ctx, type, PDF_NAME(FontDescriptor))
            || pdf_name_eq(ctx, type, PDF_NAME(ExtGState)) || pdf_name_eq(ctx, type, PDF_NAME(Encoding));
    }
    if (pdf_is_array(ctx, obj))
        return pdf_array_len(ctx, obj) > 0
            && (pdf_is_name(ctx, pdf_array_get(ctx, obj, 0)) || !holds_reference(ctx, obj));
    return 0;
}

static int compare_entries(const void *a, const void *b)
{
    const share_entry *x = a, *y = b;
    if (x->hash != y->hash)
        return x->hash < y->hash ? -1 : 1;
    return (x->num > y->num) - (x->num < y->num);
}

static int same_object(fz_context *ctx, pdf_document *doc, int a, int b)
{
    pdf_obj *x = pdf_load_object(ctx, doc, a);
    pdf_obj *y = NULL;
    fz_buffer *bx = NULL, *by = NULL;
    int same = 0;
    fz_var(y);
    fz_var(bx);
    fz_var(by);
    fz_try(ctx) {
        y = pdf_load_object(ctx, doc, b);
        const int stream = pdf_obj_num_is_stream(ctx, doc, a);
        same = pdf_objcmp(ctx, x, y) == 0 && stream == pdf_obj_num_is_stream(ctx, doc, b);
        if (same && stream) {
            bx = pdf_load_raw_stream_number(ctx, doc, a);
            by = pdf_load_raw_stream_number(ctx, doc, b);
            unsigned char *dx, *dy;
            const size_t lx = fz_buffer_storage(ctx, bx, &dx);
            const size_t ly = fz_buffer_storage(ctx, by, &dy);
            same = lx == ly && (lx == 0 || memcmp(dx, dy, lx) == 0);
        }
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, bx);
        fz_drop_buffer(ctx, by);
        pdf_drop_obj(ctx, x);
        pdf_drop_obj(ctx, y);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return same;
}

/* Points every reference inside `obj` (direct parts only) at the kept
 * object; answers how many changed. */
static int follow(fz_context *ctx, pdf_document *doc, pdf_obj *obj, const int *kept, int len)
{
    int changed = 0;
    if (pdf_is_indirect(ctx, obj))
        return 0;
    if (pdf_is_array(ctx, obj)) {
        for (int i = 0, n = pdf_array_len(ctx, obj); i < n; ++i) {
            pdf_obj *v = pdf_array_get(ctx, obj, i);
            const int num = pdf_is_indirect(ctx, v) ? pdf_to_num(ctx, v) : 0;
            if (num > 0 && num < len && kept[num]) {
                pdf_array_put_drop(ctx, obj, i, pdf_new_indirect(ctx, doc, kept[num], 0));
                ++changed;
            } else if (!num) {
                changed += follow(ctx, doc, v, kept, len);
            }
        }
    } else if (pdf_is_dict(ctx, obj)) {
        for (int i = 0, n = pdf_dict_len(ctx, obj); i < n; ++i) {
            pdf_obj *v = pdf_dict_get_val(ctx, obj, i);
            const int num = pdf_is_indirect(ctx, v) ? pdf_to_num(ctx, v) : 0;
            if (num > 0 && num < len && kept[num]) {
                pdf_dict_put_drop(ctx, obj, pdf_dict_get_key(ctx, obj, i), pdf_new_indirect(ctx, doc, kept[num], 0));
                ++changed;
            } else if (!num) {
                changed += follow(ctx, doc, v, kept, len);
            }
        }
    }
    return changed;
}

static int is_live(fz_context *ctx, pdf_document *doc, int num)
{
    const pdf_xref_entry *e = pdf_get_xref_entry(ctx, doc, num);
    return e && (e->type == 'n' || e->type == 'o');
}

/* Whether object `num` may be shared, with its hash when it may. A
 * stream's hash covers its bytes: streams of equal dictionaries (contents
 * of the same length) are common, and comparing each with every other one
 * of its hash read their bytes again and again. */
static int shareable(fz_context *ctx, pdf_document *doc, int num, bytes_hashes *bytes, uint64_t *hash)
{
    pdf_obj *obj = pdf_load_object(ctx, doc, num);
    int answer = 0;
    fz_var(answer);
    fz_try(ctx) {
        const int stream = pdf_obj_num_is_stream(ctx, doc, num);
        if (may_share(ctx, obj, stream)) {
            *hash = hash_object(ctx, obj, (uint64_t)stream);
            if (stream) {
                if (!bytes->known[num]) {
                    bytes->hash[num] = hash_stream_bytes(ctx, doc, num);
                    bytes->known[num] = 1;
                }
                *hash = mix(*hash, bytes->hash[num]);
            }
            answer = 1;
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, obj);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return answer;
}

static void follow_object(fz_context *ctx, pdf_document *doc, int num, const int *kept, int len)
{
    pdf_obj *obj = pdf_load_object(ctx, doc, num);
    fz_try(ctx) {
        follow(ctx, doc, obj, kept, len);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, obj);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

/* One round: equal objects found and merged; answers how many went.
 * `gone` marks the objects merged in earlier rounds. */
static int share_round(fz_context *ctx, pdf_document *doc, share_entry *entries, int *kept, char *gone,
                       bytes_hashes *bytes, int len)
{
    int count = 0;
    for (int num = 1; num < len; ++num) {
        if (!gone[num] && is_live(ctx, doc, num) && shareable(ctx, doc, num, bytes, &entries[count].hash))
            entries[count++].num = num;
    }
    qsort(entries, (size_t)count, sizeof *entries, compare_entries);
    memset(kept, 0, sizeof *kept * (size_t)len);
    int merged = 0;
    for (int start = 0; start < count;) {
        int end = start + 1;
        while (end < count && entries[end].hash == entries[start].hash)
            ++end;
        /* Within a run of one hash: each object is compared with the kept
         * ones before it (the lowest number of each kind is kept). */
        for (int i = start + 1; i < end; ++i) {
            for (int j = start; j < i; ++j) {
                if (kept[entries[j].num])
                    continue;
                if (same_object(ctx, doc, entries[j].num, entries[i].num)) {
                    kept[entries[i].num] = entries[j].num;
                    ++merged;
                    break;
                }
            }
        }
        start = end;
    }
    if (!merged)
        return 0;
    for (int num = 1; num < len; ++num)
        if (kept[num])
            gone[num] = 1;
    for (int num = 1; num < len; ++num)
        if (!gone[num] && is_live(ctx, doc, num))
            follow_object(ctx, doc, num, kept, len);
    follow(ctx, doc, pdf_trailer(ctx, doc), kept, len);
    return merged;
}

static int share_duplicates(fz_context *ctx, pdf_document *doc, void *arg)
{
    (void)arg;
    const int len = pdf_xref_len(ctx, doc);
    if (len <= 1)
        return 0;
    share_entry *entries = fz_malloc_array(ctx, len, share_entry);
    int *kept = NULL;
    char *gone = NULL;
    bytes_hashes bytes = {NULL, NULL};
    int total = 0;
    fz_var(kept);
    fz_var(gone);
    fz_var(bytes);
    fz_var(total);
    fz_try(ctx) {
        kept = fz_malloc_array(ctx, len, int);
        gone = fz_malloc_array(ctx, len, char);
        memset(gone, 0, (size_t)len);
        bytes.hash = fz_malloc_array(ctx, len, uint64_t);
        bytes.known = fz_calloc(ctx, (size_t)len, 1);
        /* A font is equal to another only once its file is the same
         * object: each round lets the merge climb one level. */
        for (int round = 0; round < 8; ++round) {
            const int merged = share_round(ctx, doc, entries, kept, gone, &bytes, len);
            total += merged;
            if (!merged)
                break;
        }
    }
    fz_always(ctx) {
        fz_free(ctx, bytes.known);
        fz_free(ctx, bytes.hash);
        fz_free(ctx, gone);
        fz_free(ctx, kept);
        fz_free(ctx, entries);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return total;
}

int kw_doc_share_duplicates(kw_doc *doc, kw_status *st)
{
    return kw_run(doc, st, share_duplicates, NULL);
}

/* Duplicates come with objects added to a file (pages copied in, one by
 * one): a document that gained no object of a shareable kind since it was
 * read has none to merge but those the file came with. */
static int gained_shareable(fz_context *ctx, pdf_document *doc, void *arg)
{
    (void)arg;
    const int len = pdf_xref_len(ctx, doc);
    int found = 0;
    fz_var(found);
    for (int num = 1; num < len && !found; ++num) {
        if (!kw_changed_since_read(ctx, doc, num) || !is_live(ctx, doc, num))
            continue;
        pdf_obj *obj = pdf_load_object(ctx, doc, num);
        fz_try(ctx)
            found = may_share(ctx, obj, pdf_obj_num_is_stream(ctx, doc, num));
        fz_always(ctx)
            pdf_drop_obj(ctx, obj);
        fz_catch(ctx)
            fz_rethrow(ctx);
    }
    return found;
}

int kw_doc_gained_shareable(kw_doc *doc, kw_status *st)
{
    return kw_run(doc, st, gained_shareable, NULL);
}
