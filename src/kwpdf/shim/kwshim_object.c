/*
 * Turns MuPDF objects into kw_value trees that the caller owns, and back, and uses this to read,
 * write, walk and copy numbered objects and their streams. Reading goes through to_value and
 * writing through from_value. Functions that take a kw_doc do their work inside fz_try and report
 * through kw_status; those that take an fz_context can throw and belong inside a caller's fz_try.
 * For a deep copy, reach first lists the objects in a walk, then copy_all gives each a new number
 * and copies it. Results come from malloc or calloc, so they are released with kw_value_free or
 * free.
 */
#include "kwshim_internal.h"

#include <stdlib.h>
#include <string.h>

/* Direct objects nest without cycles, but a hostile file may nest them deep. */
enum { MAX_DEPTH = 64 };

/* Releases what v holds but not v itself: the elements of an array or dictionary lie inside their
   parent's items block and cannot be freed one by one. */
static void free_items(kw_value *v)
{
    if (!v)
        return;
    /* A dictionary counts pairs, key and value side by side, so a count of 3 means items 0 to 5. A
       stream has the same layout. */
    int n = v->type == KW_V_ARRAY ? v->count : 2 * v->count;
    if (v->items)
        for (int i = 0; i < n; ++i)
            free_items(&v->items[i]);
    free(v->items);
    free(v->bytes);
    /* Cleared so that a second call on the same value frees nothing twice. */
    v->items = NULL;
    v->bytes = NULL;
}

/* Takes NULL, which the error paths below rely on when they fail before a value was made. Pass the
   root of a tree, not one of its items, which are no allocations of their own. */
void kw_value_free(kw_value *v)
{
    free_items(v);
    free(v);
}

/* Adds a closing zero that len does not count, so a name can be used as a C string while a string
   with zero bytes inside keeps its true length. When malloc fails, bytes stays NULL and the tree
   can still be freed. */
static void set_bytes(fz_context *ctx, kw_value *v, const char *s, size_t n)
{
    v->bytes = (char *)malloc(n + 1);
    if (!v->bytes)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    memcpy(v->bytes, s, n);
    v->bytes[n] = 0;
    v->len = n;
}

/* Fills v (zeroed by the caller) from obj. */
static void to_value(fz_context *ctx, pdf_obj *obj, kw_value *v, int depth)
{
    if (depth > MAX_DEPTH)
        fz_throw(ctx, FZ_ERROR_GENERIC, "objects nested too deep");
    if (!obj || pdf_is_null(ctx, obj)) {
        v->type = KW_V_NULL;
    } else if (pdf_is_indirect(ctx, obj)) {
        /* Tested ahead of the types below because MuPDF's type tests look through references.
           Otherwise a reference to a dictionary would be copied as that dictionary, and a page and
           its parent would lead to each other until MAX_DEPTH stopped them. */
        v->type = KW_V_REF;
        v->num = pdf_to_num(ctx, obj);
        v->gen = pdf_to_gen(ctx, obj);
    } else if (pdf_is_bool(ctx, obj)) {
        v->type = KW_V_BOOL;
        v->boolean = pdf_to_bool(ctx, obj);
    } else if (pdf_is_int(ctx, obj)) {
        v->type = KW_V_INT;
        /* A double holds integers exactly up to 2 to the power 53; beyond that the lowest digits
           are rounded. */
        v->number = (double)pdf_to_int64(ctx, obj);
    } else if (pdf_is_real(ctx, obj)) {
        v->type = KW_V_REAL;
        v->number = pdf_to_real(ctx, obj);
    } else if (pdf_is_name(ctx, obj)) {
        v->type = KW_V_NAME;
        const char *name = pdf_to_name(ctx, obj);
        set_bytes(ctx, v, name, strlen(name));
    } else if (pdf_is_string(ctx, obj)) {
        v->type = KW_V_STRING;
        set_bytes(ctx, v, pdf_to_str_buf(ctx, obj), pdf_to_str_len(ctx, obj));
    } else if (pdf_is_array(ctx, obj)) {
        v->type = KW_V_ARRAY;
        int n = pdf_array_len(ctx, obj);
        /* Asks for at least one element, as calloc of zero may return NULL and pass for a lack of
           memory. The zeroing matters too: if an element throws halfway, those not yet filled hold
           NULL pointers and the whole tree can be freed from its root. */
        v->items = (kw_value *)calloc((size_t)(n > 0 ? n : 1), sizeof(kw_value));
        if (!v->items)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        v->count = n;
        for (int i = 0; i < n; ++i)
            to_value(ctx, pdf_array_get(ctx, obj, i), &v->items[i], depth + 1);
    } else if (pdf_is_dict(ctx, obj)) {
        v->type = KW_V_DICT;
        int n = pdf_dict_len(ctx, obj);
        v->items = (kw_value *)calloc((size_t)(n > 0 ? 2 * n : 1), sizeof(kw_value));
        if (!v->items)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        v->count = n;
        for (int i = 0; i < n; ++i) {
            to_value(ctx, pdf_dict_get_key(ctx, obj, i), &v->items[2 * i], depth + 1);
            to_value(ctx, pdf_dict_get_val(ctx, obj, i), &v->items[2 * i + 1], depth + 1);
        }
    } else {
        v->type = KW_V_NULL;
    }
}

/* Returns an object the caller must drop, or throws after releasing what it had built. A stream
   gives its dictionary alone; kw_obj_put adds the data. PDF_TRUE, PDF_FALSE and PDF_NULL are
   constants that are not counted, so dropping them does no harm. */
static pdf_obj *from_value(fz_context *ctx, pdf_document *doc, const kw_value *v, int depth)
{
    if (depth > MAX_DEPTH)
        fz_throw(ctx, FZ_ERROR_GENERIC, "objects nested too deep");
    switch (v->type) {
    case KW_V_BOOL: return v->boolean ? PDF_TRUE : PDF_FALSE;
    case KW_V_INT: return pdf_new_int(ctx, (int64_t)v->number);
    /* MuPDF keeps reals as floats, with about seven significant digits: 1234567.891 is stored as
       1234567.875. */
    case KW_V_REAL: return pdf_new_real(ctx, (float)v->number);
    case KW_V_NAME: return pdf_new_name(ctx, v->bytes ? v->bytes : "");
    case KW_V_STRING: return pdf_new_string(ctx, v->bytes ? v->bytes : "", v->len);
    case KW_V_REF:
        /* With a table of length 10, numbers 1 to 9 pass and 10 is refused. This checks the range,
           not whether the object is in use. */
        if (v->num <= 0 || v->num >= pdf_xref_len(ctx, doc))
            fz_throw(ctx, FZ_ERROR_GENERIC, "reference to a missing object %d", v->num);
        return pdf_new_indirect(ctx, doc, v->num, v->gen);
    case KW_V_ARRAY: {
        pdf_obj *arr = pdf_new_array(ctx, doc, v->count > 0 ? v->count : 1);
        /* pdf_array_push_drop takes over the element even when the push throws, so arr is the one
           thing left to release in the catch. */
        fz_try(ctx)
            for (int i = 0; i < v->count; ++i)
                pdf_array_push_drop(ctx, arr, from_value(ctx, doc, &v->items[i], depth + 1));
        fz_catch(ctx) {
            pdf_drop_obj(ctx, arr);
            fz_rethrow(ctx);
        }
        return arr;
    }
    case KW_V_DICT:
    case KW_V_STREAM: {
        pdf_obj *dict = pdf_new_dict(ctx, doc, v->count > 0 ? v->count : 1);
        fz_try(ctx)
            for (int i = 0; i < v->count; ++i) {
                const kw_value *key = &v->items[2 * i];
                /* A value built by the caller can hold anything in a key's place, and
                   pdf_dict_puts_drop needs a C string. */
                if (key->type != KW_V_NAME || !key->bytes)
                    fz_throw(ctx, FZ_ERROR_GENERIC, "dictionary key is not a name");
                pdf_dict_puts_drop(ctx, dict, key->bytes, from_value(ctx, doc, &v->items[2 * i + 1], depth + 1));
            }
        fz_catch(ctx) {
            pdf_drop_obj(ctx, dict);
            fz_rethrow(ctx);
        }
        return dict;
    }
    default: return PDF_NULL;
    }
}

pdf_obj *kw_value_to_obj(fz_context *ctx, pdf_document *doc, const kw_value *v)
{
    return from_value(ctx, doc, v, 0);
}

static kw_value *new_value(fz_context *ctx)
{
    kw_value *v = (kw_value *)calloc(1, sizeof(kw_value));
    if (!v)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    return v;
}

/* Object 0 heads the free list of a PDF's table and is no real object, hence the lower bound. It
   throws, so call it inside fz_try. */
void kw_check_num(fz_context *ctx, pdf_document *doc, int num)
{
    if (num <= 0 || num >= pdf_xref_len(ctx, doc))
        fz_throw(ctx, FZ_ERROR_GENERIC, "no object %d", num);
}

/* The value of object num, or (key not NULL) of the key in the object or its
 * ancestors (a page's inherited attribute). */
static kw_value *value_of(kw_doc *doc, int num, const char *key, int inherited, kw_status *st)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return NULL;
    kw_value *v = NULL;
    pdf_obj *obj = NULL;
    /* Both are assigned inside fz_try and read after it. An exception is a longjmp, after which a
       plain local may hold a stale value; fz_var makes sure the cleanup sees what was really made. */
    fz_var(v);
    fz_var(obj);
    fz_try(ctx) {
        kw_check_num(ctx, KW_DOC(doc), num);
        obj = pdf_load_object(ctx, KW_DOC(doc), num);
        v = new_value(ctx);
        if (key && !inherited) {
            /* pdf_dict_gets returns a borrowed object, so it is copied while obj is still held and
               is not dropped. */
            pdf_obj *found = pdf_is_dict(ctx, obj) ? pdf_dict_gets(ctx, obj, key) : NULL;
            if (found)
                to_value(ctx, found, v, 0);
            else
                v->type = 0;
        } else if (key) {
            pdf_obj *name = pdf_new_name(ctx, key);
            pdf_obj *found = pdf_dict_get_inheritable(ctx, obj, name);
            pdf_drop_obj(ctx, name);
            /* When no ancestor has the key, found is NULL and the value becomes KW_V_NULL, where
               the plain lookup above gives type 0. */
            to_value(ctx, found, v, 0);
        } else {
            to_value(ctx, obj, v, 0);
            /* A stream loads as its dictionary, and the table entry of its number is what tells
               the two apart. The type can be changed after the copy because both lay out items and
               count alike. */
            if (v->type == KW_V_DICT && pdf_obj_num_is_stream(ctx, KW_DOC(doc), num))
                v->type = KW_V_STREAM;
            v->num = num;
            v->gen = 0;
        }
        kw_ok(st);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, obj);
    fz_catch(ctx) {
        kw_value_free(v);
        v = NULL;
        kw_caught(ctx, st, KW_ERR_GENERIC);
    }
    return v;
}

kw_value *kw_obj_get(kw_doc *doc, int num, kw_status *st)
{
    return value_of(doc, num, NULL, 0, st);
}

/* page is the object number of the page, not its position in the document. */
kw_value *kw_page_inherited(kw_doc *doc, int page, const char *key, kw_status *st)
{
    if (!key) {
        kw_fail(st, KW_ERR_ARGUMENT, "no key");
        return NULL;
    }
    return value_of(doc, page, key, 1, st);
}

kw_value *kw_obj_dict_get(kw_doc *doc, int num, const char *key, kw_status *st)
{
    if (!key) {
        kw_fail(st, KW_ERR_ARGUMENT, "no key");
        return NULL;
    }
    return value_of(doc, num, key, 0, st);
}

/* The trailer, or (key not NULL) its dictionary under key, followed when
 * it is a reference: a value of type 0 when there is none. */
static kw_value *trailer_value(kw_doc *doc, pdf_obj *key, kw_status *st)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return NULL;
    kw_value *v = NULL;
    fz_var(v);
    fz_try(ctx) {
        pdf_obj *obj = pdf_trailer(ctx, KW_DOC(doc));
        if (key) {
            obj = pdf_dict_get(ctx, obj, key);
            /* pdf_is_dict looks through a reference, so it can be asked before resolving.
               Everything found here is borrowed from the document, which is why nothing is dropped
               below. */
            obj = pdf_is_dict(ctx, obj) ? pdf_resolve_indirect_chain(ctx, obj) : NULL;
        }
        v = new_value(ctx);
        if (obj)
            to_value(ctx, obj, v, 0);
        else
            v->type = 0;
        kw_ok(st);
    }
    fz_catch(ctx) {
        kw_value_free(v);
        v = NULL;
        kw_caught(ctx, st, KW_ERR_GENERIC);
    }
    return v;
}

kw_value *kw_doc_info_value(kw_doc *doc, kw_status *st)
{
    return trailer_value(doc, PDF_NAME(Info), st);
}

kw_value *kw_doc_trailer_value(kw_doc *doc, kw_status *st)
{
    return trailer_value(doc, NULL, st);
}

/* Writes v as object num, or as a new object when num is 0, and returns the number used, or -1 on
   failure. data and len count for a stream value alone, and a NULL data gives an empty stream
   whatever len says. */
int kw_obj_put(kw_doc *doc, int num, const kw_value *v, const unsigned char *data, size_t len, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, v != NULL, "no document or value", st);
    if (!ctx)
        return -1;
    pdf_obj *obj = NULL;
    fz_buffer *buf = NULL;
    fz_var(obj);
    fz_var(buf);
    /* A parameter needs this as much as a local does, since num is reassigned inside fz_try. */
    fz_var(num);
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(doc);
        if (num == 0)
            num = pdf_create_object(ctx, pdf);
        else
            kw_check_num(ctx, pdf, num);
        obj = from_value(ctx, pdf, v, 0);
        if (v->type == KW_V_STREAM) {
            /* Copied because the document holds on to the buffer after this call, while data stays
               the caller's. */
            buf = fz_new_buffer_from_copied_data(ctx, data ? data : (const unsigned char *)"", data ? len : 0);
            /* The object must be in place before pdf_update_stream attaches bytes to it and sets
               its Length. The final 1 there says the bytes are already encoded, so Filter is left
               alone and the caller's data has to match it. */
            pdf_update_object(ctx, pdf, num, obj);
            pdf_obj *ref = pdf_new_indirect(ctx, pdf, num, 0);
            fz_try(ctx)
                pdf_update_stream(ctx, pdf, ref, buf, 1);
            fz_always(ctx)
                pdf_drop_obj(ctx, ref);
            fz_catch(ctx)
                fz_rethrow(ctx);
        } else {
            pdf_update_object(ctx, pdf, num, obj);
        }
        kw_ok(st);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, obj);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        num = -1;
    }
    return num;
}

/* Sets key in the object's dictionary, or removes it when value is NULL. pdf_load_object returns
   the document's own object and not a copy, so the change is made in place. Returns 0, or -1 on
   failure. */
int kw_obj_dict_put(kw_doc *doc, int num, const char *key, const kw_value *value, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, key && *key, "no document or key", st);
    if (!ctx)
        return -1;
    pdf_obj *obj = NULL, *v = NULL;
    int rc = 0;
    fz_var(obj);
    fz_var(v);
    fz_var(rc);
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(doc);
        kw_check_num(ctx, pdf, num);
        obj = pdf_load_object(ctx, pdf, num);
        if (!pdf_is_dict(ctx, obj))
            fz_throw(ctx, FZ_ERROR_GENERIC, "object %d is no dictionary", num);
        if (value) {
            v = kw_value_to_obj(ctx, pdf, value);
            pdf_dict_puts(ctx, obj, key, v);
        } else {
            pdf_dict_dels(ctx, obj, key);
        }
        kw_ok(st);
    }
    fz_always(ctx) {
        /* pdf_dict_puts takes a hold of its own, unlike the _drop calls in from_value, so this one
           is released whether or not the put succeeded. */
        pdf_drop_obj(ctx, v);
        pdf_drop_obj(ctx, obj);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}

/* Returns the bytes after the stream's filters when decoded is set, else as they are stored. They
   are copied into a malloc block so that they outlive the fz_buffer. */
unsigned char *kw_stream_copy(fz_context *ctx, pdf_document *doc, int num, int decoded, size_t *len)
{
    fz_buffer *buf = decoded ? pdf_load_stream_number(ctx, doc, num) : pdf_load_raw_stream_number(ctx, doc, num);
    /* malloc of zero may return NULL, so an empty stream still gets one byte and NULL keeps
       meaning failure. */
    unsigned char *out = (unsigned char *)malloc(buf->len ? buf->len : 1);
    if (out) {
        memcpy(out, buf->data, buf->len);
        *len = buf->len;
    }
    fz_drop_buffer(ctx, buf);
    /* Thrown after the drop, since fz_throw does not return and buf would stay held. */
    if (!out)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    return out;
}

unsigned char *kw_stream_bytes(kw_doc *doc, int num, int decoded, size_t *len, kw_status *st)
{
    *len = 0;
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return NULL;
    unsigned char *out = NULL;
    fz_var(out);
    fz_try(ctx) {
        kw_check_num(ctx, KW_DOC(doc), num);
        if (!pdf_obj_num_is_stream(ctx, KW_DOC(doc), num))
            fz_throw(ctx, FZ_ERROR_GENERIC, "object %d is not a stream", num);
        out = kw_stream_copy(ctx, KW_DOC(doc), num, decoded, len);
        kw_ok(st);
    }
    fz_catch(ctx)
        kw_caught(ctx, st, KW_ERR_GENERIC);
    return out;
}

/* Gives the decoded bytes, or fails with KW_ERR_TOO_LARGE as soon as more than cap come out.
   Exactly cap bytes still pass. On failure nothing partial is returned. */
unsigned char *kw_stream_bytes_capped(kw_doc *doc, int num, size_t cap, size_t *len, kw_status *st)
{
    *len = 0;
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return NULL;
    fz_stream *stm = NULL;
    unsigned char *out = NULL;
    size_t size = 0, room = 0;
    fz_var(stm);
    fz_var(out);
    fz_var(size);
    fz_var(room);
    fz_try(ctx) {
        kw_check_num(ctx, KW_DOC(doc), num);
        if (!pdf_obj_num_is_stream(ctx, KW_DOC(doc), num))
            fz_throw(ctx, FZ_ERROR_GENERIC, "object %d is not a stream", num);
        stm = pdf_open_stream_number(ctx, KW_DOC(doc), num);
        /* Decoded a piece at a time, so a small stream that inflates
         * without end stops at the cap instead of filling memory. */
        for (;;) {
            /* Keeps room for a full read of 65536 bytes ahead of size. With a cap of 1000000, room
               grows to 262144, 524288, 1048576 and at last 1065536. From there a size within the
               cap leaves at least 65536 free, so the block stops growing. */
            if (room - size < 65536) {
                if (size >= cap + 1)
                    fz_throw(ctx, FZ_ERROR_GENERIC, "stream %d decodes to more than %zu bytes", num, cap);
                size_t grown = room ? room * 2 : 65536 * 4;
                if (grown > cap + 65536)
                    grown = cap + 65536;
                /* Held apart from out because a failed realloc leaves the old block valid, and the
                   catch must still free it. */
                unsigned char *bigger = (unsigned char *)realloc(out, grown);
                if (!bigger)
                    fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
                out = bigger;
                room = grown;
            }
            size_t got = fz_read(ctx, stm, out + size, room - size < 65536 ? room - size : 65536);
            if (got == 0)
                break;
            /* Added before the test because the catch reads size to tell a stream over the cap
               from other failures. */
            size += got;
            if (size > cap)
                fz_throw(ctx, FZ_ERROR_GENERIC, "stream %d decodes to more than %zu bytes", num, cap);
        }
        *len = size;
        if (!out)
            out = (unsigned char *)malloc(1);
        kw_ok(st);
    }
    fz_always(ctx)
        fz_drop_stream(ctx, stm);
    fz_catch(ctx) {
        free(out);
        out = NULL;
        *len = 0;
        kw_caught(ctx, st, KW_ERR_GENERIC);
        /* Set after kw_caught so that this code is the one that stands. */
        if (size > cap)
            st->code = KW_ERR_TOO_LARGE;
    }
    return out;
}

/* Returns 0 even when it has no range to give, with both values left at -1, so callers must look
   at offset as well as the result. A stream whose bytes are held in stm_buf has no range in the
   file. */
int kw_stream_range(kw_doc *doc, int num, long long *offset, long long *length, kw_status *st)
{
    *offset = *length = -1;
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return -1;
    int rc = 0;
    pdf_obj *obj = NULL;
    fz_var(obj);
    fz_try(ctx) {
        kw_check_num(ctx, KW_DOC(doc), num);
        pdf_xref_entry *entry = pdf_get_xref_entry(ctx, KW_DOC(doc), num);
        if (entry && entry->stm_ofs > 0 && !entry->stm_buf) {
            obj = pdf_load_object(ctx, KW_DOC(doc), num);
            *offset = entry->stm_ofs;
            *length = pdf_dict_get_int(ctx, obj, PDF_NAME(Length));
        }
        kw_ok(st);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, obj);
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}

/* skip ends with a NULL entry, or is NULL itself when no key is to be skipped. Names are compared
   whole, and case counts. */
int kw_key_skipped(fz_context *ctx, pdf_obj *key, const char *const *skip)
{
    const char *name = pdf_to_name(ctx, key);
    for (; skip && *skip; ++skip)
        if (strcmp(name, *skip) == 0)
            return 1;
    return 0;
}

/* Walks the direct parts of obj and records every reference it meets. */
typedef struct walk {
    int *seen;      /* by object number: 0 unseen, else 1 + order */
    /* Serves as the queue too: reach reads from the front while collect adds at the back. A number
       is entered once, so xref_len slots are enough. */
    int *order;
    int count;
    int xref_len;
} walk;

/* Stops at a reference, noting its number and leaving the object behind it to a later turn of
   reach. The recursion is therefore as deep as one object's own nesting, not as the whole graph. */
static void collect(fz_context *ctx, pdf_obj *obj, const char *const *skip, walk *w, int depth)
{
    if (depth > MAX_DEPTH)
        fz_throw(ctx, FZ_ERROR_GENERIC, "objects nested too deep");
    if (pdf_is_indirect(ctx, obj)) {
        int num = pdf_to_num(ctx, obj);
        /* A number outside the table would index past seen, so such a reference is passed over, as
           is one already listed. */
        if (num > 0 && num < w->xref_len && !w->seen[num]) {
            w->seen[num] = 1;
            w->order[w->count++] = num;
        }
        return;
    }
    if (pdf_is_array(ctx, obj)) {
        int n = pdf_array_len(ctx, obj);
        for (int i = 0; i < n; ++i)
            collect(ctx, pdf_array_get(ctx, obj, i), skip, w, depth + 1);
    } else if (pdf_is_dict(ctx, obj)) {
        int n = pdf_dict_len(ctx, obj);
        for (int i = 0; i < n; ++i)
            if (!kw_key_skipped(ctx, pdf_dict_get_key(ctx, obj, i), skip))
                collect(ctx, pdf_dict_get_val(ctx, obj, i), skip, w, depth + 1);
    }
}

static void collect_object(fz_context *ctx, pdf_document *doc, int num, const char *const *skip, walk *w)
{
    pdf_obj *obj = pdf_load_object(ctx, doc, num);
    fz_try(ctx)
        collect(ctx, obj, skip, w, 0);
    fz_always(ctx)
        pdf_drop_obj(ctx, obj);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

/* Breadth-first over the reference graph; every object visited once. The
 * loop keeps no fz_try of its own, so its counter is never live across one. */
static void reach(fz_context *ctx, pdf_document *doc, int num, const char *const *skip, walk *w)
{
    /* The start is marked first, or a reference back to it would list it twice. If 5 refers to 7
       and 9, and 9 back to 5, order becomes 5, 7, 9 and the loop ends when i reaches 3. */
    w->seen[num] = 1;
    w->order[w->count++] = num;
    for (int i = 0; i < w->count; ++i)
        collect_object(ctx, doc, w->order[i], skip, w);
}

/* The list starts with num itself, and the caller releases it with free. A skipped key cuts a
   path, not an object: what lies under it is still listed when another path leads there. */
int *kw_obj_reachable(kw_doc *doc, int num, const char *const *skip_keys, int *count, kw_status *st)
{
    *count = 0;
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return NULL;
    walk w;
    /* Zeroed ahead of fz_try, so a throw from kw_check_num leaves NULL pointers for the frees
       below. */
    memset(&w, 0, sizeof w);
    fz_var(w);
    fz_try(ctx) {
        kw_check_num(ctx, KW_DOC(doc), num);
        w.xref_len = pdf_xref_len(ctx, KW_DOC(doc));
        w.seen = (int *)calloc((size_t)w.xref_len, sizeof(int));
        w.order = (int *)calloc((size_t)w.xref_len, sizeof(int));
        if (!w.seen || !w.order)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        reach(ctx, KW_DOC(doc), num, skip_keys, &w);
        *count = w.count;
        kw_ok(st);
    }
    fz_always(ctx)
        free(w.seen);
    fz_catch(ctx) {
        /* order is the result, so unlike seen it is freed on failure alone. */
        free(w.order);
        w.order = NULL;
        *count = 0;
        kw_caught(ctx, st, KW_ERR_GENERIC);
    }
    return w.order;
}

/* Copies the direct parts of obj, replacing references by their copies. */
static pdf_obj *copy_mapped(fz_context *ctx, pdf_document *doc, pdf_obj *obj, const int *map,
                            const char *const *skip, int depth)
{
    if (depth > MAX_DEPTH)
        fz_throw(ctx, FZ_ERROR_GENERIC, "objects nested too deep");
    if (pdf_is_indirect(ctx, obj)) {
        int num = pdf_to_num(ctx, obj);
        int to = (num > 0 && num < pdf_xref_len(ctx, doc)) ? map[num] : 0;
        /* A map entry of 0 means the object has no copy, and the reference keeps pointing at the
           original. With map[9] at 14, a reference to 9 becomes one to 14. */
        return to ? pdf_new_indirect(ctx, doc, to, 0) : pdf_keep_obj(ctx, obj);
    }
    if (pdf_is_array(ctx, obj)) {
        int n = pdf_array_len(ctx, obj);
        pdf_obj *arr = pdf_new_array(ctx, doc, n > 0 ? n : 1);
        fz_try(ctx)
            for (int i = 0; i < n; ++i)
                pdf_array_push_drop(ctx, arr, copy_mapped(ctx, doc, pdf_array_get(ctx, obj, i), map, skip, depth + 1));
        fz_catch(ctx) {
            pdf_drop_obj(ctx, arr);
            fz_rethrow(ctx);
        }
        return arr;
    }
    if (pdf_is_dict(ctx, obj)) {
        int n = pdf_dict_len(ctx, obj);
        pdf_obj *dict = pdf_new_dict(ctx, doc, n > 0 ? n : 1);
        fz_try(ctx)
            for (int i = 0; i < n; ++i) {
                pdf_obj *key = pdf_dict_get_key(ctx, obj, i);
                pdf_obj *val = pdf_dict_get_val(ctx, obj, i);
                /* Skipped keys keep pointing at the originals. */
                pdf_dict_put_drop(ctx, dict, key,
                                  kw_key_skipped(ctx, key, skip) ? pdf_keep_obj(ctx, val)
                                                          : copy_mapped(ctx, doc, val, map, skip, depth + 1));
            }
        fz_catch(ctx) {
            pdf_drop_obj(ctx, dict);
            fz_rethrow(ctx);
        }
        return dict;
    }
    /* What is left holds no references, so the same object is shared, with a hold added for the
       caller to drop. */
    return pdf_keep_obj(ctx, obj);
}

/* Loads object from, has fn build its replacement and stores that under to, a number that must
   already exist in dst. src and dst may be one document, as in copy_all. */
void kw_copy_object(fz_context *ctx, pdf_document *src, int from, pdf_document *dst, int to, kw_copy_fn fn,
                    void *arg)
{
    pdf_obj *obj = NULL, *copy = NULL, *ref = NULL;
    fz_buffer *buf = NULL;
    fz_var(obj);
    fz_var(copy);
    fz_var(ref);
    fz_var(buf);
    fz_try(ctx) {
        obj = pdf_load_object(ctx, src, from);
        copy = fn(ctx, obj, arg);
        pdf_update_object(ctx, dst, to, copy);
        if (pdf_obj_num_is_stream(ctx, src, from)) {
            /* Taken undecoded, so the bytes still fit the Filter entry when fn carries it over,
               and the 1 below tells MuPDF to leave them so. */
            buf = pdf_load_raw_stream_number(ctx, src, from);
            ref = pdf_new_indirect(ctx, dst, to, 0);
            pdf_update_stream(ctx, dst, ref, buf, 1);
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, copy);
        pdf_drop_obj(ctx, obj);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

/* Carries what copy_mapped needs through the single arg of kw_copy_fn. It owns nothing and lives
   on the stack of copy_all while the loop runs. */
typedef struct mapping {
    pdf_document *doc;
    const int *map;
    const char *const *skip;
} mapping;

static pdf_obj *copy_with_map(fz_context *ctx, pdf_obj *obj, void *arg)
{
    const mapping *m = (const mapping *)arg;
    return copy_mapped(ctx, m->doc, obj, m->map, m->skip, 0);
}

static void copy_all(fz_context *ctx, pdf_document *pdf, const walk *w, int *map, const char *const *skip)
{
    /* Numbers are handed out before anything is copied, because references may run in circles: if
       5 and 9 refer to each other, copying 5 already needs the number of 9's copy. */
    for (int i = 0; i < w->count; ++i)
        map[w->order[i]] = pdf_create_object(ctx, pdf);
    mapping m = {pdf, map, skip};
    for (int i = 0; i < w->count; ++i)
        kw_copy_object(ctx, pdf, w->order[i], pdf, map[w->order[i]], copy_with_map, &m);
}

/* Returns the number of the copy of num, or -1. Objects reached through skipped keys alone are not
   copied: with Parent skipped, a page's copy refers to the original parent and does not pull in
   the page tree by that key. */
int kw_obj_deep_copy(kw_doc *doc, int num, const char *const *skip_keys, kw_status *st)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return -1;
    walk w;
    int *map = NULL;
    int result = -1;
    memset(&w, 0, sizeof w);
    fz_var(w);
    fz_var(map);
    fz_var(result);
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(doc);
        kw_check_num(ctx, pdf, num);
        w.xref_len = pdf_xref_len(ctx, pdf);
        w.seen = (int *)calloc((size_t)w.xref_len, sizeof(int));
        w.order = (int *)calloc((size_t)w.xref_len, sizeof(int));
        /* Zeroed by calloc, and 0 can stand for no copy because object 0 is not handed out. */
        map = (int *)calloc((size_t)w.xref_len, sizeof(int));
        if (!w.seen || !w.order || !map)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        reach(ctx, pdf, num, skip_keys, &w);
        copy_all(ctx, pdf, &w, map, skip_keys);
        result = map[num];
        kw_ok(st);
    }
    fz_always(ctx) {
        free(w.seen);
        free(w.order);
        free(map);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        result = -1;
    }
    return result;
}
