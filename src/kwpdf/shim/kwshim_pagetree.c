/* The page tree: its pages listed and checked, pages added and taken out. */
#include "kwshim_internal.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

static int compare_ints(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return (x > y) - (x < y);
}

/* A number `nums` holds twice (0 when none): sorted copies side by side
 * show a repeat. Throws when out of memory. */
static int first_repeated(fz_context *ctx, const int *nums, int n)
{
    if (n < 2)
        return 0;
    int *sorted = (int *)malloc(sizeof(int) * (size_t)n);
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
        kw_adopt_layers(ctx, KW_DOC(dst), page, KW_DOC(src), pdf_lookup_page_obj(ctx, KW_DOC(src), src_index));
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
