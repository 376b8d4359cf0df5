/* Whether a document's changes can be appended to its file as an update. */
#include "kwshim_internal.h"

#include <string.h>

/* Edits of a file read from bytes go into a section of their own; a
 * document made in memory, or whose table MuPDF rebuilt, has its edits
 * mixed with what it read. */
int kw_changes_recorded(pdf_document *doc)
{
    return doc->file != NULL && !doc->repair_attempted && !doc->disallow_new_increments;
}

int kw_changed_since_read(fz_context *ctx, pdf_document *doc, int num)
{
    if (!kw_changes_recorded(doc))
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
    if (!kw_changes_recorded(doc) || !pdf_can_be_saved_incrementally(ctx, doc) || pdf_has_unsaved_sigs(ctx, doc)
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
    pdf_obj *meta = kw_catalog_metadata(ctx, doc);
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
void kw_let_go_of_update_tables(fz_context *ctx, pdf_document *doc)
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
        if (kw_changes_recorded(pdf) && pdf->num_incremental_sections == 1 && num < own_table_size(ctx, pdf)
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
