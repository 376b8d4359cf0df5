/* Shared by the shim's translation units only. */
#ifndef KWPDF_SHIM_INTERNAL_H
#define KWPDF_SHIM_INTERNAL_H

#include "kwshim.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

/* PDF's white-space and delimiter characters, and a hex digit's value (-1
 * for none): shared by the shim's content scanners. */
static inline int kw_pdf_is_ws(int c)
{
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

static inline int kw_pdf_is_delim(int c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

static inline int kw_pdf_hexval(int c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

/* A display list and the domain it was recorded in. */
struct kw_dlist {
    fz_display_list *list;
    int domain;
};

/* The calling thread's context in its current domain, or NULL when none can
 * be made. */
fz_context *kw_ctx(void);

/* The opening of every entry point that takes a document (or another shim
 * handle): the calling thread's context, or NULL with st filled when there is
 * no context, when doc is NULL, or when args_ok is 0 (st then says
 * `message`). The entry point then does its MuPDF work inside its own
 * fz_try, ending with kw_ok on success and kw_caught in fz_catch. */
fz_context *kw_enter_checked(const void *doc, int args_ok, const char *message, kw_status *st);
#define kw_enter(doc, st) kw_enter_checked((doc), 1, NULL, (st))

/* The whole of an entry point whose work needs no cleanup of its own: runs
 * fn inside fz_try and answers its result with st cleared, or -1 with st
 * filled when MuPDF throws (or when doc is NULL). */
typedef int (*kw_doc_fn)(fz_context *ctx, pdf_document *doc, void *arg);
int kw_run(kw_doc *doc, kw_status *st, kw_doc_fn fn, void *arg);
/* Fills st from the error just caught: KW_ERR_CANCELLED once the thread's
 * cancel check has stopped it, whatever MuPDF made of that. */
void kw_caught(fz_context *ctx, kw_status *st, int code);
/* Throws once the thread's cancel check (kw_cancel_begin) answers nonzero. */
void kw_check_cancel(fz_context *ctx);
/* 1 once the thread's cancel check stopped a step since it was set. */
int kw_cancel_seen(void);
void kw_fail(kw_status *st, int code, const char *message);
void kw_ok(kw_status *st);

/* 1 when `oc` (an /OC entry: a layer or a membership of layers) is hidden
 * by the document's layer configuration. */
int kw_hidden_layer(fz_context *ctx, pdf_document *doc, pdf_obj *oc);
/* 1 when the document has layers (optional content groups). */
int kw_doc_has_layers(fz_context *ctx, pdf_document *doc);
/* The content stream (or array of streams) `contents` drawn with `res`, as
 * the window shows it: what the document's layer configuration hides is
 * left out, the text position moving on past hidden text as it would have,
 * and the brackets of layers go. Forms it draws are left as they are. */
fz_buffer *kw_shown_content(fz_context *ctx, pdf_document *doc, pdf_obj *contents, pdf_obj *res);
/* Lists in dst's layer configuration the layers `copy` names, copies of
 * those `original` (in src) names, each shown or hidden as in src. */
void kw_adopt_layers(fz_context *ctx, pdf_document *dst, pdf_obj *copy, pdf_document *src, pdf_obj *original);
/* Draws the page's content as the window shows it: as pdf_run_page_contents,
 * hidden text that shares its text object with shown text left out too, the
 * text after it staying in its place. */
void kw_run_shown_page_contents(fz_context *ctx, pdf_page *page, fz_device *dev, fz_matrix ctm);

/* What a file's bytes hold (kwshim_scan.c), looked for in the data of
 * `data`: its `runs`, or all of it when runs is NULL, the holes between
 * runs never read. */
/* 1 when the data holds `needle`. */
int kw_bytes_contain(const unsigned char *data, size_t len, const kw_data_runs *runs, const char *needle);
/* The first `needle` at or after offset `from`, or NULL. */
const unsigned char *kw_find_in_data(const unsigned char *data, size_t len, const kw_data_runs *runs, size_t from,
                                     const char *needle);
/* The first of `count` runs that ends past `at` (count when none does). */
size_t kw_run_after(const kw_data_run *runs, size_t count, size_t at);
/* Fills st and answers 1 when the file asks for more cross-reference entries
 * than its size can hold. `known`, when given and not negative, is what the
 * scan found in these bytes before; otherwise they are scanned and it
 * receives the count. */
int kw_refuse_oversized_xref(const unsigned char *data, size_t len, long long *known, kw_status *st);

/* The catalog's /Metadata stream, or NULL. */
pdf_obj *kw_catalog_metadata(fz_context *ctx, pdf_document *doc);
/* Gives a plain, unfiltered stream the Identity crypt filter: an
 * encryption then leaves it in the clear. */
void kw_mark_identity_crypt(fz_context *ctx, pdf_obj *stream);
/* The /Encrypt dictionary of a new AES encryption (`method` 3: AES-128, 4:
 * AES-256) that leaves the metadata in the clear (kwshim_crypt.c). */
pdf_obj *kw_clear_metadata_encryption(fz_context *ctx, pdf_document *doc, int method, const char *upw,
                                      const char *opw, int permissions, pdf_obj *id0);

/* 1 when the document keeps the edits made since its file was read in a
 * section of their own (kwshim_update.c). */
int kw_changes_recorded(pdf_document *doc);
/* Deletes the tables earlier appended updates wrote as objects. */
void kw_let_go_of_update_tables(fz_context *ctx, pdf_document *doc);

/* 1 when object num was changed or added since the file was read, as far
 * as the document tells: a document made in memory or rebuilt from a
 * damaged file keeps no such record, and answers 1 for every object. */
int kw_changed_since_read(fz_context *ctx, pdf_document *doc, int num);

/* A new pdf_obj from a value tree (references must name existing objects). */
pdf_obj *kw_value_to_obj(fz_context *ctx, pdf_document *doc, const kw_value *v);

/* Throws unless num names an object of doc. */
void kw_check_num(fz_context *ctx, pdf_document *doc, int num);
/* A malloc'd copy of stream num's bytes, decoded or as stored, its size in
 * *len (left alone when it throws). */
unsigned char *kw_stream_copy(fz_context *ctx, pdf_document *doc, int num, int decoded, size_t *len);
/* 1 when the name key is one of skip (a NULL-ended list, or NULL). */
int kw_key_skipped(fz_context *ctx, pdf_obj *key, const char *const *skip);

/* Makes the copy of an object's value for kw_copy_object. */
typedef pdf_obj *(*kw_copy_fn)(fz_context *ctx, pdf_obj *obj, void *arg);
/* Writes fn's copy of src's object `from` under dst's number `to`, with a
 * stream's bytes as they are stored. */
void kw_copy_object(fz_context *ctx, pdf_document *src, int from, pdf_document *dst, int to, kw_copy_fn fn,
                    void *arg);

/* A new content stream holding text. */
pdf_obj *kw_new_content_stream(fz_context *ctx, pdf_document *doc, const char *text);
/* What kw_page_info_get answers, read from a page dictionary at hand. */
void kw_read_page_info(fz_context *ctx, pdf_obj *page, kw_page_info *info);
/* Puts the streams pre and post around the page's content. */
void kw_bracket_contents(fz_context *ctx, pdf_document *doc, pdf_obj *page, pdf_obj *pre, pdf_obj *post);
/* Adds a page built from res and contents to the page tree at `at`; answers its number. */
int kw_insert_new_page(fz_context *ctx, pdf_document *doc, int at, fz_rect box, int rotate, pdf_obj *res,
                       fz_buffer *contents);

/* The facts of image XObject dict (kwshim_content.h). */
struct kw_image_facts;
void kw_cimage_facts(fz_context *ctx, pdf_obj *dict, struct kw_image_facts *out);

/* Objects a walk has met, each marked (pdf_mark_obj) and held until
 * kw_unmark_all: met again, however it is named, an object is told at once. */
typedef struct kw_marks {
    pdf_obj **objs;
    int count, room;
} kw_marks;
/* Marks what `obj` resolves to; 0 when it is marked already (1 for null). */
int kw_mark(fz_context *ctx, kw_marks *marks, pdf_obj *obj);
void kw_unmark_all(fz_context *ctx, kw_marks *marks);

/* The object numbers of the pages in page order, as the page list reads the
 * tree (each node once, every kid that is no node a page) but changing
 * nothing; a page held as a dictionary is 0 there. For the shim's passes
 * over every page: a lookup by index walks the tree up to that page, so a
 * lookup for each page costs a flat tree's length squared. In *count; free
 * the answer. */
int *kw_tree_page_nums(fz_context *ctx, pdf_document *doc, int *count);

#define KW_DOC(d) ((pdf_document *)(d))

/* MuPDF 1.21's page map holds object numbers, and a page loaded through it
 * keeps its object once more than the page ever drops (the lookup's own
 * reference is never given back). kw_load_page makes up for it; other
 * versions of the map are not used. */
#define KW_NUMBERED_PAGE_MAP (FZ_VERSION_MAJOR == 1 && FZ_VERSION_MINOR == 21)
/* pdf_load_page, through the document's page map when it has one. */
pdf_page *kw_load_page(fz_context *ctx, pdf_document *doc, int index);

#endif
