/* A document's own facts: counts, page mode, information, metadata,
 * identifier. */
#include "kwshim_internal.h"

#include <stdlib.h>
#include <string.h>

/* Reads and changes facts that belong to the document as a whole: object counts, page mode, Info
   entries, the catalog's metadata stream and the trailer's ID. Most entry points hand a static
   callback to kw_run, with any arguments behind its void pointer. The functions that return bytes
   or hold a buffer enter the context themselves and do their work between fz_try and fz_catch.
   Strings and bytes handed out are heap copies that the caller must free, while the pdf_obj
   pointers passed between the helpers are borrowed from the document. */
typedef int (*count_fn)(fz_context *ctx, pdf_document *doc);

static int call_count(fz_context *ctx, pdf_document *doc, void *arg)
{
    /* arg points at the function pointer and not at the function, because C has no portable
       conversion between function pointers and void *. */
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
    /* The -1 of a failed call also differs from 1, so a failure reads as "not repaired" here; the
       status is what tells the two apart. */
    return count_with(doc, st, pdf_was_repaired) == 1;
}

static int make_portfolio(fz_context *ctx, pdf_document *doc, void *arg)
{
    (void)arg;
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    /* This stores a new dictionary, so a Collection the catalog already had is replaced together
       with its entries. View D below asks for the details view. */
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
    /* Object 0 is the head of the free list and never a real object, so counting starts at 1. Type
       'n' is an object stored directly in the file, 'o' one inside an object stream. */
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
    /* With 1000 live objects the limit is 4 * 1000 + 4096 = 8096, so the table must be longer than
       9096 entries. The constant keeps small documents from counting as sparse whatever their
       ratio. */
    return len - live > 4 * live + 4096;
}

static int unused_numbers(fz_context *ctx, pdf_document *doc, void *arg)
{
    (void)arg;
    /* The 1 taken off is entry 0, which is never usable: a table of 10 entries with 7 live objects
       has 2 unused numbers. */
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
    /* The position in this table is the value callers receive, so the order must not change. An
       unknown name gives 0, the same as UseNone, and so does a missing PageMode, which pdf_to_name
       turns into an empty string. */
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
    /* A failure is folded into mode 0, so the result is a valid mode number in either case. */
    return mode < 0 ? 0 : mode;
}

/* NULL means either that the entry is missing or is neither string nor name, with the status set
   to ok, or that the call failed, with the status set to the error. */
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
            /* The text belongs to the PDF object, so the caller gets a copy that outlives it. */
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

pdf_obj *kw_catalog_metadata(fz_context *ctx, pdf_document *doc)
{
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    pdf_obj *meta = pdf_dict_get(ctx, root, PDF_NAME(Metadata));
    /* The reference itself is returned, not the stream it resolves to, which is what lets
       metadata_num_of_doc read an object number from it. Borrowed. */
    return pdf_is_stream(ctx, meta) ? meta : NULL;
}

/* The stream is plain, unfiltered data: it gets the Identity crypt filter. */
void kw_mark_identity_crypt(fz_context *ctx, pdf_obj *stream)
{
    /* Replaces whatever Filter was there, so the stream's bytes must already be stored without
       one. */
    pdf_dict_put(ctx, stream, PDF_NAME(Filter), PDF_NAME(Crypt));
    pdf_obj *parms = pdf_dict_put_dict(ctx, stream, PDF_NAME(DecodeParms), 2);
    pdf_dict_put_name(ctx, parms, PDF_NAME(Type), "CryptFilterDecodeParms");
    pdf_dict_put(ctx, parms, PDF_NAME(Name), PDF_NAME(Identity));
}

static int metadata_num_of_doc(fz_context *ctx, pdf_document *doc, void *arg)
{
    (void)arg;
    pdf_obj *meta = kw_catalog_metadata(ctx, doc);
    /* 0 stands for a document without a metadata stream; a failure gives -1 through kw_run. */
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
        pdf_obj *meta = kw_catalog_metadata(ctx, KW_DOC(doc));
        /* An existing stream is rewritten in place and keeps its object number; none is created
           here. */
        if (!meta)
            fz_throw(ctx, FZ_ERROR_GENERIC, "no metadata stream");
        buf = fz_new_buffer_from_copied_data(ctx, data, len);
        pdf_dict_del(ctx, meta, PDF_NAME(Filter));
        pdf_dict_del(ctx, meta, PDF_NAME(DecodeParms));
        pdf_update_stream(ctx, KW_DOC(doc), meta, buf, 0);
        /* An encryption that leaves the metadata in the clear keeps it so. */
        pdf_crypt *crypt = KW_DOC(doc)->crypt;
        /* This has to follow the update: storing uncompressed data removes Filter and DecodeParms,
           and the mark would go with them. */
        if (crypt && !pdf_crypt_encrypt_metadata(ctx, crypt))
            kw_mark_identity_crypt(ctx, meta);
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
        /* The trailer now owns the only counted reference taken here, so the pointer is read back
           from it and returned as borrowed. */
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
    /* A null value deletes the entry, whereas an empty string is stored as an empty entry.
       ensure_info has run by then, so even a deletion leaves an Info dictionary behind. */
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
        /* which is 0 for the first half of the identifier and 1 for the second. A missing ID or
           half gives NULL and length 0 with an ok status. */
        pdf_obj *half = pdf_array_get(ctx, id, which);
        if (pdf_is_string(ctx, half)) {
            size_t n = pdf_to_str_len(ctx, half);
            /* At least one byte is requested, so that an empty half still gives a non-null pointer
               and differs from a missing one. */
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
    /* The trailer takes over the reference, and id stays usable below because the trailer keeps
       the array alive. */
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
