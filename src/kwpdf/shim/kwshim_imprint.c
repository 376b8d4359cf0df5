/* The application's page objects in the page content: recognising and
 * stripping the tagged stream at open, writing it back at save, and turning
 * Form XObjects into one-page documents and back. Also the object copier
 * that annotations and page objects use across documents. */
#include "kwshim_internal.h"

#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Limits on what a file can make this code allocate. A tagged stream with more than 100,000 draws
   is treated as ordinary content by parse_tagged, and copy_ref throws once 2,000,000 objects are
   queued in one copier. */
enum { MAX_IMPRINTS = 100000, MAX_COPIED = 2000000 };

/* parse_tagged expects this name, and kw_page_put_imprints spells the same name out in the text it
   writes. The two have to change together, or saved pages are no longer recognised at open. */
static const char TAG_NAME[] = "RZImprints";
/* The key is_our_xobject looks for in a form's /PieceInfo. A tagged stream naming a form without
   it is left alone as page content. */
static const char PIECE_KEY[] = "RZEditor";

/* Takes one more reference and answers the same pointer, so each successful call needs a matching
   drop. It reports no status: NULL means there was no context or no document. */
kw_doc *kw_doc_keep(kw_doc *doc)
{
    fz_context *ctx = kw_ctx();
    if (!ctx || !doc)
        return NULL;
    return (kw_doc *)pdf_keep_document(ctx, KW_DOC(doc));
}

/* Answers the catalog's object number. A catalog held directly in the trailer has no number, so it
   is first made an object of its own, which changes the document. */
static int root_num(fz_context *ctx, pdf_document *pdf, void *arg)
{
    (void)arg;
    pdf_obj *trailer = pdf_trailer(ctx, pdf);
    pdf_obj *root = pdf_dict_get(ctx, trailer, PDF_NAME(Root));
    if (!pdf_is_dict(ctx, root))
        fz_throw(ctx, FZ_ERROR_GENERIC, "no catalog");
    if (!pdf_is_indirect(ctx, root)) {
        pdf_obj *ref = pdf_add_object(ctx, pdf, root);
        /* Adding the object may open a section of changes with a trailer
         * of its own. */
        trailer = pdf_trailer(ctx, pdf);
        pdf_dict_put_drop(ctx, trailer, PDF_NAME(Root), ref);
        /* Read again, because `root` still points at the direct dictionary, whose number would be
           0. */
        root = pdf_dict_get(ctx, trailer, PDF_NAME(Root));
    }
    return pdf_to_num(ctx, root);
}

int kw_doc_root_num(kw_doc *doc, kw_status *st)
{
    return kw_run(doc, st, root_num, NULL);
}

/* ---- a tiny tokenizer for the tagged stream ---- */

typedef struct tok {
    /* The next unread byte and the end of the data. The data is not NUL-terminated, so each read
       is preceded by a test against `end`. */
    const unsigned char *p, *end;
    /* The token without a name's slash, cut at 127 bytes. It stays empty for a delimiter and at
       the end. */
    char text[128];
    int kind; /* 0 end, 1 number, 2 name, 3 operator, 4 other */
    /* Set for kind 1; for other kinds it keeps the value of an earlier number. */
    double number;
} tok;

/* Reads one token and moves p behind it. For "/RZImp3 Do" the first call gives kind 2 with
   "RZImp3", the second kind 3 with "Do". Once the data is used up, further calls keep answering
   kind 0. */
static void next_tok(tok *t)
{
    while (t->p < t->end && (isspace(*t->p) || *t->p == 0))
        ++t->p;
    t->text[0] = 0;
    if (t->p >= t->end) {
        t->kind = 0;
        return;
    }
    size_t n = 0;
    /* The slash is dropped and the rest is taken byte for byte, without decoding #xx escapes. A
       lone slash gives a name with empty text, which parse_tagged refuses. */
    if (*t->p == '/') {
        ++t->p;
        while (t->p < t->end && !isspace(*t->p) && !kw_pdf_is_delim(*t->p) && n + 1 < sizeof t->text)
            t->text[n++] = (char)*t->p++;
        t->text[n] = 0;
        t->kind = 2;
        return;
    }
    /* One delimiter is consumed so that the reader moves on. Nothing in the tagged stream uses one
       outside a name, so kind 4 makes parse_tagged give up. */
    if (kw_pdf_is_delim(*t->p)) {
        ++t->p;
        t->kind = 4;
        return;
    }
    while (t->p < t->end && !isspace(*t->p) && !kw_pdf_is_delim(*t->p) && n + 1 < sizeof t->text)
        t->text[n++] = (char)*t->p++;
    t->text[n] = 0;
    if (t->p < t->end && !isspace(*t->p) && !kw_pdf_is_delim(*t->p)) {
        t->kind = 4; /* runaway token */
        return;
    }
    char *endp = NULL;
    double v = strtod(t->text, &endp);
    /* strtod must use up the whole token, and the first character is tested because strtod also
       reads words such as "nan" and "inf". "-12.5" becomes a number, "12x" and "cm" become
       operators. */
    if (n > 0 && endp && *endp == 0 && (isdigit((unsigned char)t->text[0]) || t->text[0] == '-' || t->text[0] == '+' || t->text[0] == '.')) {
        t->kind = 1;
        t->number = v;
    } else {
        t->kind = 3;
    }
}

/* The kind has to match as well as the text, since next_tok strips the slash: the name /Q and the
   operator Q both have the text "Q". */
static int tok_is(const tok *t, int kind, const char *text)
{
    return t->kind == kind && strcmp(t->text, text) == 0;
}

/* Two arrays in step: names[i] is the resource name drawn by items[i]. They are apart because the
   items may go to the caller while the names are needed just for the lookup.
   kw_page_strip_imprints frees whatever is still held here, also after a throw. */
typedef struct parsed {
    kw_found_imprint *items;
    char (*names)[128];
    int count;
} parsed;

/* "Q /RZImprints BMC (q a b c d e f cm /Name Do Q)* EMC": 1 when the bytes are
 * exactly that, 0 otherwise. */
static int parse_tagged(fz_context *ctx, const unsigned char *data, size_t len, parsed *out)
{
    /* The leading Q closes the q that stands alone in the page's first content stream. "Q
       /RZImprints BMC q 1 0 0 1 50 60 cm /RZImp0 Do Q EMC" gives one item with the matrix 1 0 0 1
       50 60 and the name "RZImp0". */
    tok t = {data, data + len, {0}, 0, 0};
    next_tok(&t);
    if (!tok_is(&t, 3, "Q"))
        return 0;
    next_tok(&t);
    if (!tok_is(&t, 2, TAG_NAME))
        return 0;
    next_tok(&t);
    if (!tok_is(&t, 3, "BMC"))
        return 0;
    /* Room in both arrays. It starts at 0 here, so `out` has to come in empty. */
    int cap = 0;
    for (;;) {
        next_tok(&t);
        if (tok_is(&t, 3, "EMC"))
            break;
        if (!tok_is(&t, 3, "q"))
            return 0;
        float m[6];
        for (int i = 0; i < 6; ++i) {
            next_tok(&t);
            /* "-inf" passes next_tok as a number; it is refused here, before it can get into a
               matrix. */
            if (t.kind != 1 || !isfinite(t.number))
                return 0;
            m[i] = (float)t.number;
        }
        next_tok(&t);
        if (!tok_is(&t, 3, "cm"))
            return 0;
        next_tok(&t);
        if (t.kind != 2 || !t.text[0])
            return 0;
        char name[128];
        /* The name must be saved now, because the next next_tok overwrites t.text. */
        memcpy(name, t.text, sizeof name);
        next_tok(&t);
        if (!tok_is(&t, 3, "Do"))
            return 0;
        next_tok(&t);
        if (!tok_is(&t, 3, "Q"))
            return 0;
        if (out->count >= MAX_IMPRINTS)
            return 0;
        if (out->count == cap) {
            cap = cap ? cap * 2 : 8;
            kw_found_imprint *items = (kw_found_imprint *)realloc(out->items, sizeof(kw_found_imprint) * (size_t)cap);
            if (!items)
                fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
            /* Each grown block is stored in `out` at once. If the second realloc fails and throws,
               the caller then frees the new items block and not the pointer realloc has already
               released. */
            out->items = items;
            char (*names)[128] = (char (*)[128])realloc(out->names, sizeof(*names) * (size_t)cap);
            if (!names)
                fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
            out->names = names;
        }
        kw_found_imprint *it = &out->items[out->count];
        /* The stream gives just a name. The object number and the box are filled in by
           kw_page_strip_imprints, which has the page's resources. */
        it->xobj = 0;
        it->cm.a = m[0]; it->cm.b = m[1]; it->cm.c = m[2]; it->cm.d = m[3]; it->cm.e = m[4]; it->cm.f = m[5];
        memcpy(out->names[out->count], name, sizeof name);
        out->count++;
    }
    /* Anything after EMC means the stream holds more than our text, and removing it would lose
       content. */
    next_tok(&t);
    return t.kind == 0;
}

/* Whether the stream holds a single q and otherwise white space: " q\n" does, "q q" and an empty
   stream do not. This is the opening bracket kw_page_put_imprints places before the page's
   content. */
static int stream_is_q(fz_context *ctx, pdf_obj *ref)
{
    if (!pdf_is_indirect(ctx, ref) || !pdf_is_stream(ctx, ref))
        return 0;
    fz_buffer *buf = pdf_load_stream(ctx, ref);
    int yes = 0;
    const unsigned char *p = buf->data, *e = buf->data + buf->len;
    while (p < e && isspace(*p))
        ++p;
    while (e > p && isspace(e[-1]))
        --e;
    yes = (e - p == 1 && *p == 'q');
    fz_drop_buffer(ctx, buf);
    return yes;
}

/* A Form XObject carrying our private dictionary. */
static int is_our_xobject(fz_context *ctx, pdf_obj *x)
{
    /* The form has to be an object of its own, since strip hands out its number. */
    if (!pdf_is_indirect(ctx, x) || !pdf_is_stream(ctx, x))
        return 0;
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Form)))
        return 0;
    /* Without /PieceInfo this is NULL, the lookup in it finds nothing, and the answer is 0. */
    pdf_obj *piece = pdf_dict_gets(ctx, x, "PieceInfo");
    return pdf_is_dict(ctx, pdf_dict_gets(ctx, piece, PIECE_KEY));
}

/* The form's box where it is drawn; 0 when it is empty or not finite. */
static int form_box(fz_context *ctx, pdf_obj *x, fz_rect *box)
{
    *box = fz_transform_rect(pdf_to_rect(ctx, pdf_dict_get(ctx, x, PDF_NAME(BBox))),
                             pdf_to_matrix(ctx, pdf_dict_get(ctx, x, PDF_NAME(Matrix))));
    /* The box is the /BBox moved by the form's /Matrix: 0 0 10 20 under a shift by (5, 5) gives 5
       5 15 25. Infinite or NaN corners are refused so that later arithmetic on the box stays
       finite. */
    return !fz_is_empty_rect(*box) && isfinite(box->x0) && isfinite(box->y0) && isfinite(box->x1)
           && isfinite(box->y1);
}

/* The page's own resources, copied down from the tree or from a shared
 * dictionary, so that editing them touches this page only. */
static pdf_obj *private_resources(fz_context *ctx, pdf_document *doc, pdf_obj *page)
{
    pdf_obj *res = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
    /* The copy is made before the put below, which may release the old dictionary. It is one level
       deep: fonts and other entries still refer to the same objects as before. */
    pdf_obj *copy = pdf_is_dict(ctx, res) ? pdf_copy_dict(ctx, res) : pdf_new_dict(ctx, doc, 4);
    pdf_dict_put_drop(ctx, page, PDF_NAME(Resources), copy);
    pdf_obj *xobjs = pdf_dict_get(ctx, copy, PDF_NAME(XObject));
    /* /XObject needs a copy of its own, because after the shallow copy above it would still be the
       dictionary that other pages may use. */
    pdf_obj *xcopy = pdf_is_dict(ctx, xobjs) ? pdf_copy_dict(ctx, xobjs) : pdf_new_dict(ctx, doc, 4);
    pdf_dict_put_drop(ctx, copy, PDF_NAME(XObject), xcopy);
    return copy;
}

/* Takes the imprints off a page. Answers 1 when the page carried our stream, 0 when it did not and
   stays unchanged, -1 on failure. After a 1 the caller owns *found and frees it; a tagged stream
   without draws gives 1 with NULL and a count of 0. */
int kw_page_strip_imprints(kw_doc *doc, int page, kw_found_imprint **found, int *count, kw_status *st)
{
    *found = NULL;
    *count = 0;
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return -1;
    pdf_obj *obj = NULL, *keep = NULL;
    fz_buffer *buf = NULL;
    parsed p = {NULL, NULL, 0};
    int rc = 0;
    fz_var(obj);
    fz_var(keep);
    fz_var(buf);
    fz_var(p);
    fz_var(rc);
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(doc);
        if (page <= 0 || page >= pdf_xref_len(ctx, pdf))
            fz_throw(ctx, FZ_ERROR_GENERIC, "no page object %d", page);
        obj = pdf_load_object(ctx, pdf, page);
        pdf_obj *contents = pdf_dict_get(ctx, obj, PDF_NAME(Contents));
        int n = pdf_array_len(ctx, contents);
        /* The brackets are the first and the last of at least two streams. The cheap test of the
           first stream spares parsing the last one on other pages. */
        if (pdf_is_array(ctx, contents) && n >= 2 && stream_is_q(ctx, pdf_array_get(ctx, contents, 0))) {
            pdf_obj *last = pdf_array_get(ctx, contents, n - 1);
            if (pdf_is_indirect(ctx, last) && pdf_is_stream(ctx, last)) {
                buf = pdf_load_stream(ctx, last);
                if (parse_tagged(ctx, buf->data, buf->len, &p)) {
                    pdf_obj *res = pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Resources));
                    pdf_obj *xobjs = pdf_dict_get(ctx, res, PDF_NAME(XObject));
                    /* The page is touched only after every name has led to one of our forms with a
                       usable box. One stranger among them leaves the content as it was. */
                    int ok = 1;
                    for (int i = 0; i < p.count && ok; ++i) {
                        pdf_obj *x = pdf_dict_gets(ctx, xobjs, p.names[i]);
                        if (!is_our_xobject(ctx, x)) {
                            ok = 0;
                        } else {
                            fz_rect box;
                            if (!form_box(ctx, x, &box))
                                ok = 0;
                            p.items[i].xobj = pdf_to_num(ctx, x);
                            p.items[i].box.x0 = box.x0;
                            p.items[i].box.y0 = box.y0;
                            p.items[i].box.x1 = box.x1;
                            p.items[i].box.y1 = box.y1;
                        }
                    }
                    if (ok) {
                        /* The original content without our brackets. */
                        keep = pdf_new_array(ctx, pdf, n);
                        /* The array without its first and last entry: [q A B tagged] becomes [A
                           B]. With n = 2 it ends up empty. */
                        for (int i = 1; i < n - 1; ++i)
                            pdf_array_push(ctx, keep, pdf_array_get(ctx, contents, i));
                        pdf_dict_put(ctx, obj, PDF_NAME(Contents), keep);
                        pdf_obj *own = private_resources(ctx, pdf, obj);
                        /* The names go from this page's own dictionary, not from one it may share.
                           The form objects stay in the document, where the caller finds them by
                           the numbers in `found`. */
                        pdf_obj *ownx = pdf_dict_get(ctx, own, PDF_NAME(XObject));
                        for (int i = 0; i < p.count; ++i)
                            pdf_dict_dels(ctx, ownx, p.names[i]);
                        *found = p.items;
                        /* The items now belong to the caller. Clearing the pointer keeps the free
                           below from releasing them. */
                        p.items = NULL;
                        *count = p.count;
                        rc = 1;
                    }
                }
            }
        }
        kw_ok(st);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, keep);
        pdf_drop_obj(ctx, obj);
        fz_drop_buffer(ctx, buf);
        free(p.items);
        free(p.names);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}

/* ---- copying objects between documents ----
 * A breadth-first copy of everything an object reaches, except page objects
 * (which a copy must never drag along): a reference to a page stays as it is
 * within one document and becomes null in another. Each source object is
 * copied once per copier, so shared fonts and images stay shared. */

typedef struct copier {
    pdf_document *dst, *src;
    /* A value of -1 marks a page or page tree node, which is not copied. */
    int *map;      /* source number -> copy number (0 not yet) */
    /* The source's table length when the copier was made. Within one document, objects created
       later have numbers beyond it and are not taken for sources. */
    int map_len;
    /* Source numbers in the order they were met. Their copies already have numbers; copier_run
       fills them in. */
    int *queue;
    /* Entries from `done` up to `qlen` still wait to be filled, so a later copier_run goes on
       where the last one stopped. */
    int qlen, qcap, done;
    unsigned char *shown; /* source forms whose copies hold what is shown (lazily made) */
    int hiding;           /* copies leave layers and what they hide behind */
} copier;

static void copier_init(fz_context *ctx, copier *c, pdf_document *dst, pdf_document *src)
{
    /* Cleared before the allocation, so that copier_fin may run even when calloc fails. */
    memset(c, 0, sizeof *c);
    c->dst = dst;
    c->src = src;
    c->map_len = pdf_xref_len(ctx, src);
    c->map = (int *)calloc((size_t)(c->map_len > 0 ? c->map_len : 1), sizeof(int));
    if (!c->map)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
}

/* Works on a zeroed copier too, which the callers rely on: they clear theirs before fz_try and
   come here from fz_always whether or not copier_init got through. */
static void copier_fin(copier *c)
{
    free(c->map);
    free(c->queue);
    free(c->shown);
    c->map = c->queue = NULL;
    c->shown = NULL;
}

/* Page tree nodes count as well, for their /Kids would lead to every page below them. */
static int is_page_like(fz_context *ctx, pdf_obj *obj)
{
    pdf_obj *type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
    return pdf_name_eq(ctx, type, PDF_NAME(Page)) || pdf_name_eq(ctx, type, PDF_NAME(Pages));
}

/* Declared ahead because copy_shown_entries and copy_value call each other. */
static pdf_obj *copy_value(fz_context *ctx, copier *c, pdf_obj *obj, const char *const *skip, int depth);

/* Answers a reference the caller must drop. The object behind it may still be empty: it is just
   numbered and queued here, so copier_run has to follow before the document is used. */
static pdf_obj *copy_ref(fz_context *ctx, copier *c, pdf_obj *ref)
{
    int num = pdf_to_num(ctx, ref);
    if (num <= 0 || num >= c->map_len)
        return PDF_NULL;
    /* Met before: the same copy is named again. If source object 12 became 40, each later
       reference to 12 becomes 40 0 R. */
    if (c->map[num] > 0)
        return pdf_new_indirect(ctx, c->dst, c->map[num], 0);
    if (c->map[num] < 0)
        return c->dst == c->src ? pdf_keep_obj(ctx, ref) : PDF_NULL;
    if (is_page_like(ctx, ref)) {
        c->map[num] = -1;
        return c->dst == c->src ? pdf_keep_obj(ctx, ref) : PDF_NULL;
    }
    if (c->qlen >= MAX_COPIED)
        fz_throw(ctx, FZ_ERROR_GENERIC, "too many objects to copy");
    if (c->qlen == c->qcap) {
        int cap = c->qcap ? c->qcap * 2 : 64;
        int *q = (int *)realloc(c->queue, sizeof(int) * (size_t)cap);
        if (!q)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        c->queue = q;
        c->qcap = cap;
    }
    /* The number is entered before the contents are read, so objects that refer to each other in a
       circle find it and the walk ends. The queue was grown first, so running out of memory there
       leaves no empty object behind. */
    c->map[num] = pdf_create_object(ctx, c->dst);
    c->queue[c->qlen++] = num;
    return pdf_new_indirect(ctx, c->dst, c->map[num], 0);
}

/* Groups and membership dictionaries, the two things a /Properties entry can name to make content
   optional. */
static int is_layer(fz_context *ctx, pdf_obj *obj)
{
    pdf_obj *type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
    return pdf_name_eq(ctx, type, PDF_NAME(OCG)) || pdf_name_eq(ctx, type, PDF_NAME(OCMD));
}

/* A copy of resources of one kind (/XObject or /Properties) without the
 * XObjects a layer hides and without the layers themselves. */
static pdf_obj *copy_shown_entries(fz_context *ctx, copier *c, pdf_obj *entries, int xobjects, int depth)
{
    /* Anything but a dictionary is copied as usual. An indirect dictionary is resolved here and
       written in place: copied through the queue it would have lost the key it stands under, and
       its entries would not be filtered. */
    if (!pdf_is_dict(ctx, entries))
        return copy_value(ctx, c, entries, NULL, depth);
    const int n = pdf_dict_len(ctx, entries);
    pdf_obj *dict = pdf_new_dict(ctx, c->dst, n > 0 ? n : 1);
    fz_try(ctx)
        for (int i = 0; i < n; ++i) {
            pdf_obj *value = pdf_dict_get_val(ctx, entries, i);
            /* An XObject goes when its own /OC is hidden in the source. Among the properties each
               layer goes, visible or not, and other property lists stay. */
            if (xobjects ? kw_hidden_layer(ctx, c->src, pdf_dict_get(ctx, value, PDF_NAME(OC))) : is_layer(ctx, value))
                continue;
            pdf_dict_put_drop(ctx, dict, pdf_dict_get_key(ctx, entries, i), copy_value(ctx, c, value, NULL, depth + 1));
        }
    fz_catch(ctx) {
        pdf_drop_obj(ctx, dict);
        fz_rethrow(ctx);
    }
    return dict;
}

/* Answers a new reference to a copy that belongs to dst. Direct arrays and dictionaries are copied
   by recursion, references by copy_ref. `skip` holds for the keys of this dictionary alone, since
   the calls further down pass NULL. */
static pdf_obj *copy_value(fz_context *ctx, copier *c, pdf_obj *obj, const char *const *skip, int depth)
{
    /* Counts direct nesting only. Long chains of references cost no stack, because copy_ref queues
       them. */
    if (depth > 64)
        fz_throw(ctx, FZ_ERROR_GENERIC, "objects nested too deep");
    if (pdf_is_indirect(ctx, obj))
        return copy_ref(ctx, c, obj);
    if (pdf_is_array(ctx, obj)) {
        int n = pdf_array_len(ctx, obj);
        pdf_obj *arr = pdf_new_array(ctx, c->dst, n > 0 ? n : 1);
        fz_try(ctx)
            for (int i = 0; i < n; ++i)
                pdf_array_push_drop(ctx, arr, copy_value(ctx, c, pdf_array_get(ctx, obj, i), NULL, depth + 1));
        fz_catch(ctx) {
            pdf_drop_obj(ctx, arr);
            fz_rethrow(ctx);
        }
        return arr;
    }
    if (pdf_is_dict(ctx, obj)) {
        int n = pdf_dict_len(ctx, obj);
        pdf_obj *dict = pdf_new_dict(ctx, c->dst, n > 0 ? n : 1);
        fz_try(ctx)
            for (int i = 0; i < n; ++i) {
                pdf_obj *key = pdf_dict_get_key(ctx, obj, i);
                /* While hiding, /OC goes from each dictionary: what is still there is shown, and
                   the layer it names is not carried over. */
                if (kw_key_skipped(ctx, key, skip) || (c->hiding && pdf_name_eq(ctx, key, PDF_NAME(OC))))
                    continue;
                pdf_obj *value = pdf_dict_get_val(ctx, obj, i);
                const int xobjects = pdf_name_eq(ctx, key, PDF_NAME(XObject));
                if (c->hiding && (xobjects || pdf_name_eq(ctx, key, PDF_NAME(Properties))))
                    pdf_dict_put_drop(ctx, dict, key, copy_shown_entries(ctx, c, value, xobjects, depth + 1));
                else
                    pdf_dict_put_drop(ctx, dict, key, copy_value(ctx, c, value, NULL, depth + 1));
            }
        fz_catch(ctx) {
            pdf_drop_obj(ctx, dict);
            fz_rethrow(ctx);
        }
        return dict;
    }
    /* Names, strings, numbers and booleans belong to no document. */
    return pdf_keep_obj(ctx, obj);
}

/* Fits copy_value to the callback kw_copy_object takes. The depth starts at 0 again for each
   queued object. */
static pdf_obj *copy_queued(fz_context *ctx, pdf_obj *obj, void *c)
{
    return copy_value(ctx, (copier *)c, obj, NULL, 0);
}

/* Copies every queued object (and what it reaches) into dst. */
static void copier_run(fz_context *ctx, copier *c)
{
    /* Filling one object can queue more, so qlen is read anew on each round. If 12 refers to 15,
       then 15 joins the queue while 12 is copied and gets its turn later. */
    for (; c->done < c->qlen; ++c->done) {
        /* Copied out of the queue, which copy_ref may move when it grows. */
        int from = c->queue[c->done];
        kw_copy_object(ctx, c->src, from, c->dst, c->map[from], copy_queued, c);
    }
}

/* Copies one indirect object (itself always, even when src == dst). */
static int copy_object(fz_context *ctx, copier *c, int num)
{
    /* Both callers have checked that num is a stream, so copy_ref does not meet a page here and
       the map holds a real copy number at the end. */
    if (num <= 0 || num >= c->map_len)
        fz_throw(ctx, FZ_ERROR_GENERIC, "no object %d", num);
    /* A reference made just to be passed to copy_ref; the answer is read from the map, so both
       references can be dropped. */
    pdf_obj *ref = pdf_new_indirect(ctx, c->src, num, 0);
    pdf_obj *copy = NULL;
    fz_try(ctx) {
        copy = copy_ref(ctx, c, ref);
        copier_run(ctx, c);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, copy);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return c->map[num];
}

/* Makes one copy with a copier from src to dst; answers the copy's number. */
typedef int (*copy_fn)(fz_context *ctx, copier *c, int num);

/* Runs fn inside the shim's error handling; -1 with st filled when MuPDF fails. */
static int copy_with(kw_doc *dst, kw_doc *src, int num, copy_fn fn, kw_status *st)
{
    fz_context *ctx = kw_enter(dst && src ? dst : NULL, st);
    if (!ctx)
        return -1;
    copier c;
    int to = -1;
    /* Must come before fz_try, because copier_fin also runs when copier_init throws. */
    memset(&c, 0, sizeof c);
    fz_var(c);
    fz_var(to);
    fz_try(ctx) {
        copier_init(ctx, &c, KW_DOC(dst), KW_DOC(src));
        to = fn(ctx, &c, num);
        kw_ok(st);
    }
    fz_always(ctx)
        copier_fin(&c);
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        to = -1;
    }
    return to;
}

/* Copies the form's dictionary one level deep, so the references in it lead to the same fonts and
   images as before. */
static pdf_obj *shallow_copy(fz_context *ctx, pdf_obj *obj, void *arg)
{
    (void)arg;
    return pdf_copy_dict(ctx, obj);
}

static int clone_form(fz_context *ctx, copier *c, int xobj)
{
    if (xobj <= 0 || xobj >= c->map_len || !pdf_obj_num_is_stream(ctx, c->src, xobj))
        fz_throw(ctx, FZ_ERROR_GENERIC, "object %d is no form", xobj);
    /* Within one document only the form itself is new: what it uses stays shared. */
    if (c->dst == c->src) {
        /* Only the stream object is new. Changing an entry of the clone's dictionary leaves the
           original alone, but changing a font or image it refers to affects both. */
        int num = pdf_create_object(ctx, c->dst);
        kw_copy_object(ctx, c->src, xobj, c->dst, num, shallow_copy, NULL);
        return num;
    }
    return copy_object(ctx, c, xobj);
}

int kw_xobject_clone(kw_doc *dst, kw_doc *src, int xobj, kw_status *st)
{
    return copy_with(dst, src, xobj, clone_form, st);
}

/* Makes a form that draws the form `inner` as /A and answers its number. *resources goes in and
   out: with 0 a resource dictionary naming `inner` is made and its number stored there, and
   passing that number again lets further wraps of the same form share it. */
int kw_xobject_wrap(kw_doc *doc, int inner, kw_rect box, int unit, int *resources, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, resources != NULL, "no document", st);
    if (!ctx)
        return -1;
    pdf_obj *res = NULL, *xobj = NULL;
    fz_buffer *buf = NULL;
    int num = -1;
    fz_var(res);
    fz_var(xobj);
    fz_var(buf);
    fz_var(num);
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(doc);
        if (inner <= 0 || inner >= pdf_xref_len(ctx, pdf) || !pdf_obj_num_is_stream(ctx, pdf, inner))
            fz_throw(ctx, FZ_ERROR_GENERIC, "object %d is no form", inner);
        /* A given dictionary is used as it is. It must already name `inner` as /A, because that is
           the name the content draws. */
        if (*resources > 0 && *resources < pdf_xref_len(ctx, pdf)) {
            res = pdf_new_indirect(ctx, pdf, *resources, 0);
        } else {
            pdf_obj *dict = pdf_new_dict(ctx, pdf, 1);
            /* An inner fz_try, so that `dict` is dropped here whether or not the object could be
               added. */
            fz_try(ctx) {
                pdf_obj *forms = pdf_dict_put_dict(ctx, dict, PDF_NAME(XObject), 1);
                pdf_dict_puts_drop(ctx, forms, "A", pdf_new_indirect(ctx, pdf, inner, 0));
                res = pdf_add_object(ctx, pdf, dict);
            }
            fz_always(ctx)
                pdf_drop_obj(ctx, dict);
            fz_catch(ctx)
                fz_rethrow(ctx);
        }
        fz_rect bbox = fz_make_rect(box.x0, box.y0, box.x1, box.y1);
        if (unit) {
            const float w = box.x1 - box.x0, h = box.y1 - box.y0;
            /* Written with a negation so that a NaN side is refused too; the sides are divisors
               below. */
            if (!(w > 0 && h > 0) || !isfinite(w) || !isfinite(h))
                fz_throw(ctx, FZ_ERROR_GENERIC, "no box to draw");
            buf = fz_new_buffer(ctx, 64);
            /* Maps the box onto the unit square. For the box 10 20 60 120 the sides are 50 and 100
               and the matrix is 0.02 0 0 0.01 -0.2 -0.2, which takes (10, 20) to (0, 0) and (60,
               120) to (1, 1). */
            fz_append_printf(ctx, buf, "q %g 0 0 %g %g %g cm /A Do Q\n", 1 / w, 1 / h, -box.x0 / w, -box.y0 / h);
            bbox = fz_unit_rect;
        } else {
            static const char draw[] = "/A Do\n";
            /* The size without the terminating zero, which has no place in a content stream. */
            buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)draw, sizeof draw - 1);
        }
        xobj = pdf_new_xobject(ctx, pdf, bbox, fz_identity, res, buf);
        *resources = pdf_to_num(ctx, res);
        num = pdf_to_num(ctx, xobj);
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buf);
        pdf_drop_obj(ctx, res);
        pdf_drop_obj(ctx, xobj);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        num = -1;
    }
    return num;
}

/* The page's box as an appearance: the crop box within the media box. */
static fz_rect page_box(fz_context *ctx, pdf_obj *page)
{
    /* Both boxes may be inherited from the page tree. A missing or empty media box counts as 612 x
       792 points, US Letter, and /Rotate plays no part. */
    fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
    if (fz_is_empty_rect(media))
        media = fz_make_rect(0, 0, 612, 792);
    pdf_obj *crop = pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox));
    if (pdf_is_array(ctx, crop)) {
        /* A crop box reaching outside is cut: media 0 0 600 800 with crop 50 50 700 700 gives 50
           50 600 700. One that misses the media box altogether is ignored. */
        fz_rect box = fz_intersect_rect(pdf_to_rect(ctx, crop), media);
        if (!fz_is_empty_rect(box))
            return box;
    }
    return media;
}

/* The copies of the forms `res` names (and those they name) hold only what
 * their source shows. */
static void show_forms(fz_context *ctx, copier *c, pdf_obj *res, int depth)
{
    /* Runs after copier_run, since it replaces the streams of copies that must already be there.
       The walk goes through the source's resources and uses the map to find each copy. */
    pdf_obj *xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
    const int n = pdf_dict_len(ctx, xobjects);
    if (n > 0 && !c->shown) {
        c->shown = (unsigned char *)calloc((size_t)c->map_len, 1);
        if (!c->shown)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    }
    for (int i = 0; i < n; ++i) {
        pdf_obj *form = pdf_dict_get_val(ctx, xobjects, i);
        const int num = pdf_to_num(ctx, form);
        /* Passed over: direct entries, objects not copied (such as a form copy_shown_entries left
           out), forms already done, and XObjects of another kind. */
        if (!pdf_is_indirect(ctx, form) || num <= 0 || num >= c->map_len || c->map[num] <= 0 || c->shown[num]
            || !pdf_name_eq(ctx, pdf_dict_get(ctx, form, PDF_NAME(Subtype)), PDF_NAME(Form)))
            continue;
        /* Marked before the walk goes deeper, so forms that name each other do not loop. */
        c->shown[num] = 1;
        pdf_obj *own = pdf_dict_get(ctx, form, PDF_NAME(Resources));
        /* A form without resources of its own uses those of the content that draws it. They are
           needed both to read its content and to find the forms it draws. */
        pdf_obj *used = pdf_is_dict(ctx, own) ? own : res;
        fz_buffer *shown = kw_shown_content(ctx, c->src, form, used);
        pdf_obj *copy = NULL;
        fz_var(copy);
        fz_try(ctx) {
            copy = pdf_new_indirect(ctx, c->dst, c->map[num], 0);
            pdf_update_stream(ctx, c->dst, copy, shown, 0);
        }
        fz_always(ctx) {
            pdf_drop_obj(ctx, copy);
            fz_drop_buffer(ctx, shown);
        }
        fz_catch(ctx)
            fz_rethrow(ctx);
        if (depth < 32)
            show_forms(ctx, c, used, depth + 1);
    }
}

/* A form in the copier's document holding page page_index of its source;
 * with `shown`, only what the source shows of it. */
static int form_from_page(fz_context *ctx, copier *c, int page_index, kw_rect *bbox, int shown)
{
    /* Builds the form in three steps: the page's content in one buffer, its resources through the
       copier, then the form around both. It answers the form's number, and errors pass on to the
       caller. */
    fz_buffer *buf = NULL, *part = NULL;
    pdf_obj *res = NULL, *xobj = NULL;
    int num = -1;
    fz_var(buf);
    fz_var(part);
    fz_var(res);
    fz_var(xobj);
    fz_var(num);
    fz_try(ctx) {
        pdf_obj *page = pdf_lookup_page_obj(ctx, c->src, page_index);
        fz_rect box = page_box(ctx, page);
        pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
        pdf_obj *pres = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
        /* A document without layers hides nothing, so its streams can be joined as they are. */
        const int hiding = shown && kw_doc_has_layers(ctx, c->src);
        /* The page's content streams, one after the other. */
        buf = hiding ? kw_shown_content(ctx, c->src, contents, pres) : fz_new_buffer(ctx, 1024);
        /* With hiding, the buffer already holds the filtered content and the loop has nothing to
           add. A page without /Contents counts as one entry, is skipped as no stream, and gives an
           empty form. */
        int n = hiding ? 0 : pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 1;
        for (int i = 0; i < n; ++i) {
            pdf_obj *one = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, i) : contents;
            if (!pdf_is_stream(ctx, one))
                continue;
            part = pdf_load_stream(ctx, one);
            fz_append_buffer(ctx, buf, part);
            /* Keeps the last token of one stream and the first of the next apart: "Q" followed by
               "q" would otherwise read as "Qq". */
            fz_append_byte(ctx, buf, '\n');
            fz_drop_buffer(ctx, part);
            /* Cleared so that a later throw does not drop the same buffer again in fz_always. */
            part = NULL;
        }
        /* Has to be set before the first copy_value, which decides by it what to leave out. */
        c->hiding = hiding;
        res = pdf_is_dict(ctx, pres) ? copy_value(ctx, c, pres, NULL, 0) : pdf_new_dict(ctx, c->dst, 1);
        copier_run(ctx, c);
        /* Copying has left out hidden XObjects and layers, but the copied forms still have their
           full content. This rewrites it. */
        if (hiding)
            show_forms(ctx, c, pres, 0);
        xobj = pdf_new_xobject(ctx, c->dst, box, fz_identity, res, buf);
        pdf_obj *group = pdf_dict_get(ctx, page, PDF_NAME(Group));
        /* The page's transparency group, without which its blending could come out differently as
           a form. It can refer to objects of its own, so the queue is run a second time. */
        if (pdf_is_dict(ctx, group)) {
            pdf_dict_put_drop(ctx, xobj, PDF_NAME(Group), copy_value(ctx, c, group, NULL, 0));
            copier_run(ctx, c);
        }
        num = pdf_to_num(ctx, xobj);
        if (bbox) {
            bbox->x0 = box.x0; bbox->y0 = box.y0; bbox->x1 = box.x1; bbox->y1 = box.y1;
        }
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buf);
        fz_drop_buffer(ctx, part);
        pdf_drop_obj(ctx, res);
        pdf_drop_obj(ctx, xobj);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return num;
}

/* Makes one form in dst for each page of src. `pages` holds page indexes, not object numbers;
   forms[i], and bboxes[i] when bboxes is given, belong to pages[i]. Answers 0, or -1 when a page
   fails, and then `forms` should not be relied on. */
static int xobjects_from_pages(kw_doc *dst, kw_doc *src, const int *pages, int n, int *forms, kw_rect *bboxes,
                               int shown, kw_status *st)
{
    fz_context *ctx = kw_enter(dst && src && pages && forms && n >= 0 ? dst : NULL, st);
    if (!ctx)
        return -1;
    copier c;
    int rc = -1;
    memset(&c, 0, sizeof c);
    fz_var(c);
    fz_var(rc);
    fz_try(ctx) {
        /* One copier for all the pages: each source object is copied once. */
        copier_init(ctx, &c, KW_DOC(dst), KW_DOC(src));
        for (int i = 0; i < n; ++i)
            forms[i] = form_from_page(ctx, &c, pages[i], bboxes ? &bboxes[i] : NULL, shown);
        rc = 0;
        kw_ok(st);
    }
    fz_always(ctx)
        copier_fin(&c);
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}

int kw_xobjects_from_pages(kw_doc *dst, kw_doc *src, const int *pages, int n, int *forms, kw_rect *bboxes,
                           kw_status *st)
{
    return xobjects_from_pages(dst, src, pages, n, forms, bboxes, 0, st);
}

int kw_xobject_from_page(kw_doc *dst, kw_doc *src, int page_index, kw_rect *bbox, kw_status *st)
{
    int form = -1;
    /* The inner call answers just success or failure, so the form's number comes back through
       `form`. */
    return xobjects_from_pages(dst, src, &page_index, 1, &form, bbox, 0, st) == 0 ? form : -1;
}

int kw_shown_xobject_from_page(kw_doc *dst, kw_doc *src, int page_index, kw_rect *bbox, kw_status *st)
{
    int form = -1;
    /* The 1 asks for the content without what hidden layers hold; the other two entry points pass
       0 and copy a page whole. */
    return xobjects_from_pages(dst, src, &page_index, 1, &form, bbox, 1, st) == 0 ? form : -1;
}

/* Appends to dst a page showing stream object num of src as /X0: a form in
 * its own box when size is NULL, else an image filling a page of size[0] x
 * size[1] points. */
static int page_showing(kw_doc *dst, kw_doc *src, int num, const float *size, kw_status *st)
{
    fz_context *ctx = kw_enter(dst && src ? dst : NULL, st);
    if (!ctx)
        return -1;
    copier c;
    pdf_obj *res = NULL, *ref = NULL;
    fz_buffer *contents = NULL;
    int page = -1;
    memset(&c, 0, sizeof c);
    fz_var(c);
    fz_var(res);
    fz_var(ref);
    fz_var(contents);
    fz_var(page);
    fz_try(ctx) {
        pdf_document *d = KW_DOC(dst);
        copier_init(ctx, &c, d, KW_DOC(src));
        /* Checked before the copy, so a wrong number adds nothing to dst. */
        if (num <= 0 || num >= c.map_len || !pdf_obj_num_is_stream(ctx, KW_DOC(src), num))
            fz_throw(ctx, FZ_ERROR_GENERIC, "object %d is no stream", num);
        pdf_obj *x = pdf_new_indirect(ctx, KW_DOC(src), num, 0);
        fz_rect box = fz_empty_rect;
        /* An image needs the right subtype and sides between 0 and a million points, which NaN
           also fails. A form needs a box that is finite and not empty, and that box becomes the
           page's. */
        int usable = size ? pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Image))
                                && size[0] > 0 && size[1] > 0 && size[0] < 1e6f && size[1] < 1e6f
                          : form_box(ctx, x, &box);
        pdf_drop_obj(ctx, x);
        if (!usable)
            fz_throw(ctx, FZ_ERROR_GENERIC, "object %d cannot be shown", num);
        int copy = copy_object(ctx, &c, num);
        ref = pdf_new_indirect(ctx, d, copy, 0);
        res = pdf_new_dict(ctx, d, 1);
        pdf_obj *xobjs = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1);
        /* The contents below draw this name. */
        pdf_dict_puts(ctx, xobjs, "X0", ref);
        contents = fz_new_buffer(ctx, 64);
        if (size) {
            /* The image's unit square is scaled to the page's size. A form needs no matrix,
               because the page takes over the box the form is drawn in. */
            box = fz_make_rect(0, 0, size[0], size[1]);
            fz_append_printf(ctx, contents, "q %g 0 0 %g 0 0 cm /X0 Do Q\n", size[0], size[1]);
        } else {
            /* The form keeps nothing of ours once it is an appearance of its own. */
            pdf_dict_dels(ctx, ref, "PieceInfo");
            fz_append_string(ctx, contents, "/X0 Do\n");
        }
        page = kw_insert_new_page(ctx, d, -1, box, 0, res, contents);
        kw_ok(st);
    }
    fz_always(ctx) {
        copier_fin(&c);
        pdf_drop_obj(ctx, res);
        pdf_drop_obj(ctx, ref);
        fz_drop_buffer(ctx, contents);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        page = -1;
    }
    return page;
}

int kw_doc_page_from_xobject(kw_doc *dst, kw_doc *src, int xobj, kw_status *st)
{
    return page_showing(dst, src, xobj, NULL, st);
}

int kw_doc_page_from_image(kw_doc *dst, kw_doc *src, int image, float w, float h, kw_status *st)
{
    /* Passing a size is what tells page_showing to expect an image; kw_doc_page_from_xobject
       passes NULL. */
    const float size[2] = {w, h};
    return page_showing(dst, src, image, size, st);
}

/* The counterpart of kw_page_strip_imprints: draws form xobjs[i] with matrix cms[i], in the order
   given, so later ones lie on top. A count of 0 leaves the page as it is. Answers 0, or -1 on
   failure. */
int kw_page_put_imprints(kw_doc *doc, int page, const int *xobjs, const kw_matrix *cms, int count, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, count >= 0 && (count == 0 || (xobjs && cms)), "no document", st);
    if (!ctx)
        return -1;
    pdf_obj *obj = NULL, *pre = NULL, *post = NULL;
    fz_buffer *buf = NULL;
    int rc = 0;
    fz_var(obj);
    fz_var(pre);
    fz_var(post);
    fz_var(buf);
    fz_var(rc);
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(doc);
        if (page <= 0 || page >= pdf_xref_len(ctx, pdf))
            fz_throw(ctx, FZ_ERROR_GENERIC, "no page object %d", page);
        obj = pdf_load_object(ctx, pdf, page);
        if (count > 0) {
            /* The names below are entered in a dictionary of this page alone; in a shared one they
               would turn up on other pages. */
            pdf_obj *res = private_resources(ctx, pdf, obj);
            pdf_obj *xdict = pdf_dict_get(ctx, res, PDF_NAME(XObject));
            buf = fz_new_buffer(ctx, 64 + 96 * (size_t)count);
            /* This has to stay in the form parse_tagged accepts, token by token, or the page opens
               with its imprints as fixed content. The first Q undoes what the page's content did
               to the graphics state since the q put before it. */
            fz_append_string(ctx, buf, "Q\n/RZImprints BMC\n");
            /* A form drawn at several places is named once: the last few
             * named are remembered. */
            enum { REMEMBERED = 16 };
            int named[REMEMBERED], numbers[REMEMBERED], remembered = 0;
            int next = 0;
            for (int i = 0; i < count; ++i) {
                char name[32];
                int known = -1;
                for (int k = 0; k < remembered && known < 0; ++k)
                    if (named[k] == xobjs[i])
                        known = numbers[k];
                if (known >= 0) {
                    fz_snprintf(name, sizeof name, "RZImp%d", known);
                } else {
                    /* Names the page already uses are passed over: when RZImp0 is taken, the form
                       becomes RZImp1. */
                    do
                        fz_snprintf(name, sizeof name, "RZImp%d", next++);
                    while (pdf_dict_gets(ctx, xdict, name));
                    pdf_obj *ref = pdf_new_indirect(ctx, pdf, xobjs[i], 0);
                    pdf_dict_puts_drop(ctx, xdict, name, ref);
                    /* Once 16 forms are remembered, older ones are overwritten: i = 20 takes slot
                       4. A form that was forgotten and comes again just gets a second name for the
                       same object. */
                    const int slot = remembered < REMEMBERED ? remembered++ : i % REMEMBERED;
                    named[slot] = xobjs[i];
                    /* `next` has already moved on, so the number in the name is one less. */
                    numbers[slot] = next - 1;
                }
                const kw_matrix *m = &cms[i];
                fz_append_printf(ctx, buf, "q %g %g %g %g %g %g cm /%s Do Q\n", m->a, m->b, m->c, m->d, m->e, m->f, name);
            }
            fz_append_string(ctx, buf, "EMC\n");
            post = pdf_add_stream(ctx, pdf, buf, NULL, 0);
            /* A stream holding q alone, which is what stream_is_q looks for at open. */
            pre = kw_new_content_stream(ctx, pdf, "q\n");
            kw_bracket_contents(ctx, pdf, obj, pre, post);
        }
        kw_ok(st);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, pre);
        pdf_drop_obj(ctx, post);
        pdf_drop_obj(ctx, obj);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}

/* ---- annotations ---- */

/* Finds or places the page object number `page` in the tree; -1 when not there. */
static int page_index_of(fz_context *ctx, pdf_document *doc, int page)
{
    int count = 0;
    /* The numbers come in page order, so the position found is the page's index, which
       pdf_load_page needs. */
    int *nums = kw_tree_page_nums(ctx, doc, &count);
    int index = -1;
    for (int i = 0; i < count && index < 0; ++i)
        if (nums[i] == page)
            index = i;
    free(nums);
    return index;
}

/* The page object numbered `page` (kept: drop it). */
static pdf_obj *page_object(fz_context *ctx, pdf_document *pdf, int page)
{
    if (page <= 0 || page >= pdf_xref_len(ctx, pdf))
        fz_throw(ctx, FZ_ERROR_GENERIC, "no page object %d", page);
    return pdf_load_object(ctx, pdf, page);
}

/* Answers the numbers of the page's annotations in their order, each once, in a malloc'ed array
   the caller frees. A page without annotations gives an array with a count of 0; NULL means
   failure. Annotations held directly in the array become objects on the way, which changes the
   document. */
int *kw_page_annot_nums(kw_doc *doc, int page, int *count, kw_status *st)
{
    *count = 0;
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return NULL;
    pdf_obj *obj = NULL;
    int *nums = NULL;
    unsigned char *listed = NULL;
    fz_var(obj);
    fz_var(nums);
    fz_var(listed);
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(doc);
        obj = page_object(ctx, pdf, page);
        pdf_obj *annots = pdf_dict_get(ctx, obj, PDF_NAME(Annots));
        int n = pdf_array_len(ctx, annots);
        /* At least one element, as malloc(0) may answer NULL and would look like a failure. */
        nums = (int *)malloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
        /* The numbers listed so far, a bit each: looking each up among those
         * before it cost a page of 100,000 annotations minutes. Numbers
         * given to annotations held in place come after the table's end. */
        const int table = pdf_xref_len(ctx, pdf) + n;
        /* One bit for each possible number. A table of 50 objects and 3 annotations makes 53 bits,
           and 53 / 8 + 1 = 7 bytes hold them. */
        listed = (unsigned char *)calloc((size_t)table / 8 + 1, 1);
        if (!nums || !listed)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        int k = 0;
        for (int i = 0; i < n; ++i) {
            pdf_obj *a = pdf_array_get(ctx, annots, i);
            if (!pdf_is_dict(ctx, a))
                continue;
            if (!pdf_is_indirect(ctx, a)) {
                /* Every annotation gets a number of its own. */
                pdf_obj *ref = pdf_add_object(ctx, pdf, a);
                pdf_array_put_drop(ctx, annots, i, ref);
                a = pdf_array_get(ctx, annots, i);
            }
            int num = pdf_to_num(ctx, a);
            /* A list naming the page itself, or a number outside the bit table, is passed over.
               The range test also protects the access below. */
            if (num == page || num <= 0 || num >= table)
                continue;
            /* Number 21 is bit 5 of byte 2: 21 >> 3 = 2 and 21 & 7 = 5. */
            const unsigned char bit = (unsigned char)(1u << (num & 7));
            if (!(listed[num >> 3] & bit))
                nums[k++] = num;
            listed[num >> 3] |= bit;
        }
        *count = k;
        kw_ok(st);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, obj);
        free(listed);
    }
    fz_catch(ctx) {
        free(nums);
        nums = NULL;
        *count = 0;
        kw_caught(ctx, st, KW_ERR_GENERIC);
    }
    return nums;
}

/* Adds just what is missing and leaves present entries as they are, so it may be called for each
   widget. The dictionary it answers belongs to the document and must not be dropped. */
static pdf_obj *ensure_acroform(fz_context *ctx, pdf_document *doc)
{
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    pdf_obj *form = pdf_dict_get(ctx, root, PDF_NAME(AcroForm));
    if (!pdf_is_dict(ctx, form)) {
        form = pdf_add_new_dict(ctx, doc, 4);
        pdf_dict_put_drop(ctx, root, PDF_NAME(AcroForm), form);
        form = pdf_dict_get(ctx, root, PDF_NAME(AcroForm));
    }
    if (!pdf_is_array(ctx, pdf_dict_get(ctx, form, PDF_NAME(Fields))))
        pdf_dict_put_array(ctx, form, PDF_NAME(Fields), 4);
    /* The default appearance names the font Helv, which is why the font is entered under that name
       in /DR below. Size 0 lets the viewer choose one that fits. */
    if (!pdf_dict_get(ctx, form, PDF_NAME(DA)))
        pdf_dict_put_text_string(ctx, form, PDF_NAME(DA), "/Helv 0 Tf 0 g");
    pdf_obj *dr = pdf_dict_get(ctx, form, PDF_NAME(DR));
    if (!pdf_is_dict(ctx, dr))
        dr = pdf_dict_put_dict(ctx, form, PDF_NAME(DR), 1);
    pdf_obj *fonts = pdf_dict_get(ctx, dr, PDF_NAME(Font));
    if (!pdf_is_dict(ctx, fonts))
        fonts = pdf_dict_put_dict(ctx, dr, PDF_NAME(Font), 2);
    if (!pdf_dict_gets(ctx, fonts, "Helv")) {
        /* Added as an object of its own, so that widgets' appearances can refer to the same font. */
        pdf_obj *helv = pdf_add_new_dict(ctx, doc, 4);
        fz_try(ctx) {
            pdf_dict_put(ctx, helv, PDF_NAME(Type), PDF_NAME(Font));
            pdf_dict_put(ctx, helv, PDF_NAME(Subtype), PDF_NAME(Type1));
            pdf_dict_put_name(ctx, helv, PDF_NAME(BaseFont), "Helvetica");
            pdf_dict_put(ctx, helv, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
            pdf_dict_puts(ctx, fonts, "Helv", helv);
        }
        fz_always(ctx)
            pdf_drop_obj(ctx, helv);
        fz_catch(ctx)
            fz_rethrow(ctx);
    }
    return form;
}

/* Lists the widget's field in /AcroForm /Fields (and the widget among its
 * parent's kids), or takes it out; a parent left without kids goes too. */
static void attach_field(fz_context *ctx, pdf_document *doc, pdf_obj *widget, int attach)
{
    /* Other annotations have no field, so callers may pass any kind. */
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, widget, PDF_NAME(Subtype)), PDF_NAME(Widget)))
        return;
    if (attach) {
        pdf_obj *form = ensure_acroform(ctx, doc);
        pdf_obj *fields = pdf_dict_get(ctx, form, PDF_NAME(Fields));
        pdf_obj *child = widget;
        /* Climbs from the widget to its topmost field, entering each child in its parent's /Kids.
           If widget 30 has parent 20 and that has parent 10, then 20 gets the kid 30, 10 gets 20,
           and /Fields gets 10. The limit ends the climb when parents form a circle. */
        for (int i = 0; i < 32; ++i) {
            pdf_obj *parent = pdf_dict_get(ctx, child, PDF_NAME(Parent));
            if (!pdf_is_dict(ctx, parent) || parent == widget)
                break;
            pdf_obj *kids = pdf_dict_get(ctx, parent, PDF_NAME(Kids));
            if (!pdf_is_array(ctx, kids))
                kids = pdf_dict_put_array(ctx, parent, PDF_NAME(Kids), 2);
            /* Looked up first, so attaching the same widget twice does not list it twice. */
            if (pdf_array_find(ctx, kids, child) < 0)
                pdf_array_push(ctx, kids, child);
            child = parent;
        }
        if (pdf_array_find(ctx, fields, child) < 0)
            pdf_array_push(ctx, fields, child);
    } else {
        /* Only looked up, not made: taking a field out should not give a document a form it did
           not have. */
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        pdf_obj *fields = pdf_dict_get(ctx, pdf_dict_get(ctx, root, PDF_NAME(AcroForm)), PDF_NAME(Fields));
        pdf_obj *child = widget;
        for (int i = 0; i < 32; ++i) {
            pdf_obj *parent = pdf_dict_get(ctx, child, PDF_NAME(Parent));
            if (!pdf_is_dict(ctx, parent) || parent == widget) {
                int at = pdf_array_find(ctx, fields, child);
                if (at >= 0)
                    pdf_array_delete(ctx, fields, at);
                break;
            }
            pdf_obj *kids = pdf_dict_get(ctx, parent, PDF_NAME(Kids));
            int at = pdf_array_find(ctx, kids, child);
            if (at >= 0)
                pdf_array_delete(ctx, kids, at);
            /* The parent still has other kids and stays. If widget 30 is the only kid of 20, and
               20 one of two kids of 10, then 30 and 20 are taken out and the climb stops at 10. */
            if (pdf_array_len(ctx, kids) > 0)
                break;
            child = parent;
        }
    }
}

/* ---- a removed page's fields ---- */

/* Each removal from a field array, as (holder, index, object) triples: the
 * holder is the parent field's number, 0 for /AcroForm /Fields and -1 for
 * /AcroForm /CO. */
typedef struct field_log {
    /* Three ints for each removal. `count` and `cap` count removals, not ints. */
    int *items;
    int count, cap;
} field_log;

/* The order of the entries matters: each index holds for the array as it was at that moment, so
   put_back has to undo them from the last to the first. */
static void log_removal(fz_context *ctx, field_log *log, int holder, int at, int num)
{
    if (log->count == log->cap) {
        int cap = log->cap ? 2 * log->cap : 8;
        int *grown = (int *)realloc(log->items, sizeof(int) * 3 * (size_t)cap);
        if (!grown)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        log->items = grown;
        log->cap = cap;
    }
    int *t = log->items + 3 * log->count++;
    t[0] = holder;
    t[1] = at;
    t[2] = num;
}

/* The array of `holder` (see field_log); made when `make` and missing. */
static pdf_obj *holder_array(fz_context *ctx, pdf_document *doc, int holder, int make)
{
    /* Answers an array the document holds, so the caller does not drop it; NULL when there is
       none. With `make` a lost /Kids, /AcroForm or list is created, which put_back needs and the
       detaching code avoids. */
    if (holder > 0) {
        if (holder >= pdf_xref_len(ctx, doc))
            return NULL;
        pdf_obj *parent = pdf_load_object(ctx, doc, holder);
        pdf_obj *kids = NULL;
        fz_try(ctx) {
            kids = pdf_dict_get(ctx, parent, PDF_NAME(Kids));
            if (!pdf_is_array(ctx, kids))
                kids = make && pdf_is_dict(ctx, parent) ? pdf_dict_put_array(ctx, parent, PDF_NAME(Kids), 1) : NULL;
        }
        fz_always(ctx)
            pdf_drop_obj(ctx, parent); /* the document keeps the object */
        fz_catch(ctx)
            fz_rethrow(ctx);
        return kids;
    }
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    pdf_obj *form = pdf_dict_get(ctx, root, PDF_NAME(AcroForm));
    if (!pdf_is_dict(ctx, form)) {
        if (!make || !pdf_is_dict(ctx, root))
            return NULL;
        form = pdf_dict_put_dict(ctx, root, PDF_NAME(AcroForm), 2);
    }
    /* 1.21 has no PDF_NAME for /CO. */
    const char *key = holder == 0 ? "Fields" : "CO";
    pdf_obj *array = pdf_dict_gets(ctx, form, key);
    if (!pdf_is_array(ctx, array)) {
        if (!make)
            return NULL;
        array = pdf_new_array(ctx, doc, 1);
        pdf_dict_puts_drop(ctx, form, key, array); /* the form keeps it */
    }
    return array;
}

static int take_out(fz_context *ctx, pdf_obj *array, int holder, pdf_obj *item, field_log *log)
{
    int at, found = 0;
    /* Takes out each occurrence. From [5 7 5] the item 5 is logged at index 0, which leaves [7 5],
       and then at 1. Put back in reverse, 5 goes to index 1 and then to 0, which gives [5 7 5]
       again. */
    while ((at = pdf_array_find(ctx, array, item)) >= 0) {
        /* Logged before the deletion: if the log cannot grow and throws, the array still holds the
           entry and no removal goes unrecorded. */
        log_removal(ctx, log, holder, at, pdf_to_num(ctx, item));
        pdf_array_delete(ctx, array, at);
        found = 1;
    }
    return found;
}

/* Takes the widget out of its parent's kids, and each field left without
 * kids out of its own parent's, up to /Fields; fields that go leave /CO. */
static void detach_widget(fz_context *ctx, pdf_document *doc, pdf_obj *widget, field_log *log)
{
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, widget, PDF_NAME(Subtype)), PDF_NAME(Widget)))
        return;
    /* The calculation order, which names fields directly. It is looked up without being made, so
       it may be NULL. */
    pdf_obj *order = holder_array(ctx, doc, -1, 0);
    pdf_obj *child = widget;
    for (int depth = 0; depth < 32; ++depth) {
        pdf_obj *parent = pdf_dict_get(ctx, child, PDF_NAME(Parent));
        if (order)
            take_out(ctx, order, -1, child, log);
        /* No parent above, or one that leads back to the widget: this is the topmost field, and it
           leaves /Fields. */
        if (!pdf_is_dict(ctx, parent) || pdf_objcmp(ctx, parent, widget) == 0) {
            pdf_obj *fields = holder_array(ctx, doc, 0, 0);
            if (fields)
                take_out(ctx, fields, 0, child, log);
            return;
        }
        /* A parent held in place has no number, so a removal from it could not be logged or
           undone. */
        if (!pdf_is_indirect(ctx, parent))
            return;
        pdf_obj *kids = pdf_dict_get(ctx, parent, PDF_NAME(Kids));
        /* Stops when the parent did not list the child or still has other kids. Otherwise the
           parent is empty and is taken out of its own parent on the next round. */
        if (!take_out(ctx, kids, pdf_to_num(ctx, parent), child, log) || pdf_array_len(ctx, kids) > 0)
            return;
        child = parent;
    }
}

static void insert_ref(fz_context *ctx, pdf_document *doc, pdf_obj *array, int num, int at)
{
    int len = pdf_array_len(ctx, array);
    pdf_obj *ref = pdf_new_indirect(ctx, doc, num, 0);
    /* An index outside the array means the end, since the array may have become shorter after the
       removal was logged. */
    fz_try(ctx)
        pdf_array_insert(ctx, array, ref, at < 0 || at > len ? len : at);
    fz_always(ctx)
        pdf_drop_obj(ctx, ref);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

/* The loop keeps no fz_try of its own, so its counter is never live across one. */
static void put_back(fz_context *ctx, pdf_document *doc, const int *items, int count)
{
    /* Last removal first, so that each index fits the array again. Entries whose number is not in
       the table, such as 0 for a widget held in place, are skipped. */
    for (int i = count - 1; i >= 0; --i) {
        const int *t = items + 3 * i;
        if (t[2] <= 0 || t[2] >= pdf_xref_len(ctx, doc))
            continue;
        pdf_obj *array = holder_array(ctx, doc, t[0], 1);
        if (array)
            insert_ref(ctx, doc, array, t[2], t[1]);
    }
}

/* Takes the fields of a page's widgets out of the form and answers the removals, three ints each,
   for kw_doc_restore_fields. `count` is the number of removals and the caller frees the array.
   NULL with a good status means there was nothing to remove. The page's own /Annots stays as it
   is. */
int *kw_doc_detach_page_fields(kw_doc *doc, int page, int *count, kw_status *st)
{
    *count = 0;
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return NULL;
    field_log log = {NULL, 0, 0};
    pdf_obj *obj = NULL;
    fz_var(log);
    fz_var(obj);
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(doc);
        obj = page_object(ctx, pdf, page);
        pdf_obj *annots = pdf_dict_get(ctx, obj, PDF_NAME(Annots));
        int n = pdf_array_len(ctx, annots);
        for (int i = 0; i < n; ++i)
            detach_widget(ctx, pdf, pdf_array_get(ctx, annots, i), &log);
        *count = log.count;
        kw_ok(st);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, obj);
    fz_catch(ctx) {
        /* The error is reported before put_back runs, as a failure in there could replace its
           message. */
        kw_caught(ctx, st, KW_ERR_GENERIC);
        /* All or nothing: what was taken out goes back. */
        fz_try(ctx)
            put_back(ctx, KW_DOC(doc), log.items, log.count);
        fz_catch(ctx) {
        }
        free(log.items);
        log.items = NULL;
        *count = 0;
    }
    return log.items;
}

/* Undoes kw_doc_detach_page_fields from the array and count it gave. The array stays the caller's. */
int kw_doc_restore_fields(kw_doc *doc, const int *removals, int count, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, count >= 0 && (removals || count == 0), "no removals", st);
    if (!ctx)
        return -1;
    int rc = 0;
    fz_var(rc);
    fz_try(ctx) {
        put_back(ctx, KW_DOC(doc), removals, count);
        kw_ok(st);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}

/* /P names the page object: the page's dictionary itself put there would be
 * written out as a second, inline copy of the page. */
static void put_page_link(fz_context *ctx, pdf_document *doc, pdf_obj *annot, int page_num)
{
    pdf_dict_put_drop(ctx, annot, PDF_NAME(P), pdf_new_indirect(ctx, doc, page_num, 0));
}

/* Arguments of one edit, packed because kw_run passes a single pointer. `page` and `annot` are
   object numbers; `at` counts when `insert` is set. */
typedef struct annot_edit {
    int page, at, annot, insert;
} annot_edit;

static int edit_annots(fz_context *ctx, pdf_document *doc, void *arg)
{
    const annot_edit *e = (const annot_edit *)arg;
    if (e->page <= 0 || e->page >= pdf_xref_len(ctx, doc) || e->annot <= 0 || e->annot >= pdf_xref_len(ctx, doc))
        fz_throw(ctx, FZ_ERROR_GENERIC, "no such object");
    pdf_obj *page = pdf_load_object(ctx, doc, e->page);
    pdf_obj *ref = NULL;
    fz_var(ref);
    fz_try(ctx) {
        ref = pdf_new_indirect(ctx, doc, e->annot, 0);
        if (!pdf_is_dict(ctx, ref))
            fz_throw(ctx, FZ_ERROR_GENERIC, "object %d is no annotation", e->annot);
        pdf_obj *annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
        if (e->insert) {
            if (!pdf_is_array(ctx, annots))
                annots = pdf_dict_put_array(ctx, page, PDF_NAME(Annots), 4);
            int n = pdf_array_len(ctx, annots);
            int found = pdf_array_find(ctx, annots, ref);
            /* An annotation already listed is moved, not doubled, and n is lowered so that `at`
               means a place in the list without it. With [4 9 6], moving 4 to index 2 leaves [9 6]
               and then gives [9 6 4]. */
            if (found >= 0) {
                pdf_array_delete(ctx, annots, found);
                --n;
            }
            /* A negative index or one past the end appends. */
            int at = e->at < 0 || e->at > n ? n : e->at;
            pdf_array_insert(ctx, annots, ref, at);
            put_page_link(ctx, doc, ref, e->page);
            attach_field(ctx, doc, ref, 1);
        } else {
            int found = pdf_array_find(ctx, annots, ref);
            if (found >= 0)
                pdf_array_delete(ctx, annots, found);
            /* Done even when the page did not list the annotation, so a field left over in the
               form goes as well. */
            attach_field(ctx, doc, ref, 0);
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, page);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return 0;
}

int kw_page_annot_insert(kw_doc *doc, int page, int at, int annot, kw_status *st)
{
    annot_edit e = {page, at, annot, 1};
    return kw_run(doc, st, edit_annots, &e);
}

int kw_page_annot_remove(kw_doc *doc, int page, int annot, kw_status *st)
{
    annot_edit e = {page, 0, annot, 0};
    return kw_run(doc, st, edit_annots, &e);
}

/* Has MuPDF draw the annotation's appearance anew. Answers 1 when that was done, 0 when MuPDF's
   lists for the page do not include the annotation, and -1 on failure. */
int kw_annot_update(kw_doc *doc, int page, int annot, kw_status *st)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return -1;
    pdf_page *p = NULL;
    pdf_obj *pageobj = NULL, *ref = NULL;
    int added = -1, rc = 0;
    fz_var(p);
    fz_var(pageobj);
    fz_var(ref);
    fz_var(added);
    fz_var(rc);
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(doc);
        if (page <= 0 || page >= pdf_xref_len(ctx, pdf) || annot <= 0 || annot >= pdf_xref_len(ctx, pdf))
            fz_throw(ctx, FZ_ERROR_GENERIC, "no such object");
        int index = page_index_of(ctx, pdf, page);
        if (index < 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "page %d is not in the page tree", page);
        pageobj = pdf_load_object(ctx, pdf, page);
        ref = pdf_new_indirect(ctx, pdf, annot, 0);
        pdf_obj *annots = pdf_dict_get(ctx, pageobj, PDF_NAME(Annots));
        if (pdf_array_find(ctx, annots, ref) < 0) {
            /* Not listed yet: listed for the moment the appearance is drawn. */
            if (!pdf_is_array(ctx, annots))
                annots = pdf_dict_put_array(ctx, pageobj, PDF_NAME(Annots), 1);
            pdf_array_push(ctx, annots, ref);
            /* Being 0 or more tells fz_always that the entry was put there for this call and has
               to go again. The place itself is looked up anew. */
            added = pdf_array_len(ctx, annots) - 1;
        }
        /* Loaded after the entry was added, because MuPDF builds its list of annotations from
           /Annots while loading the page. */
        p = pdf_load_page(ctx, pdf, index);
        pdf_annot *a = NULL;
        for (a = pdf_first_annot(ctx, p); a; a = pdf_next_annot(ctx, a))
            if (pdf_to_num(ctx, pdf_annot_obj(ctx, a)) == annot)
                break;
        /* MuPDF keeps widgets in a list apart from the other annotations. */
        if (!a)
            for (a = pdf_first_widget(ctx, p); a; a = pdf_next_widget(ctx, a))
                if (pdf_to_num(ctx, pdf_annot_obj(ctx, a)) == annot)
                    break;
        if (a) {
            /* Marked as changed, since otherwise the update may find nothing to do and keep the
               old appearance. */
            pdf_dirty_annot(ctx, a);
            pdf_update_annot(ctx, a);
            rc = 1;
        }
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_drop_page(ctx, (fz_page *)p);
        if (added >= 0) {
            /* A try of its own, so that a failure here does not skip the two drops that follow. */
            fz_try(ctx) {
                pdf_obj *annots = pdf_dict_get(ctx, pageobj, PDF_NAME(Annots));
                int at = pdf_array_find(ctx, annots, ref);
                if (at >= 0)
                    pdf_array_delete(ctx, annots, at);
            }
            fz_catch(ctx) {
                /* The page keeps the extra entry; the caller is told below. */
            }
        }
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, pageobj);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}

/* Field attributes a widget inherits, copied into a widget that leaves its
 * field hierarchy (the copy is a field of its own). */
static void flatten_field(fz_context *ctx, copier *c, pdf_obj *src_widget, pdf_obj *copy)
{
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, src_widget, PDF_NAME(Subtype)), PDF_NAME(Widget)))
        return;
    pdf_obj *parent = pdf_dict_get(ctx, src_widget, PDF_NAME(Parent));
    /* Without a parent there is nothing to inherit, and the copy already has what it needs. */
    if (!pdf_is_dict(ctx, parent))
        return;
    pdf_obj *keys[] = {PDF_NAME(FT), PDF_NAME(Ff), PDF_NAME(V), PDF_NAME(DV), PDF_NAME(DA), PDF_NAME(Q),
                       PDF_NAME(MaxLen), PDF_NAME(Opt), PDF_NAME(TU), PDF_NAME(TI), PDF_NAME(I)};
    for (size_t k = 0; k < sizeof keys / sizeof keys[0]; ++k) {
        /* The widget's own value wins over an inherited one, as it does in the field hierarchy. */
        if (pdf_dict_get(ctx, copy, keys[k]))
            continue;
        pdf_obj *v = pdf_dict_get_inheritable(ctx, src_widget, keys[k]);
        if (v)
            pdf_dict_put_drop(ctx, copy, keys[k], copy_value(ctx, c, v, NULL, 0));
    }
    /* The full name, with the parents' parts in it, replaces the widget's own /T: "city" under
       "address" becomes "address.city". */
    char *name = pdf_field_name(ctx, src_widget);
    fz_try(ctx)
        pdf_dict_put_text_string(ctx, copy, PDF_NAME(T), name);
    fz_always(ctx)
        fz_free(ctx, name);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

/* Keys left out at the top level of the annotation. Followed, they would lead to the source's
   page, field tree and other annotations. link_copy sets /P anew, and the other three where their
   target was copied too. */
static const char *const annot_skip[] = {"P", "Parent", "Popup", "IRT", NULL};

/* Copies annotation `num` of src into a new object of dst (links to the page,
 * the parent, the popup and the replied-to annotation left out). */
static int copy_annot(fz_context *ctx, copier *c, int num)
{
    if (num <= 0 || num >= c->map_len)
        fz_throw(ctx, FZ_ERROR_GENERIC, "no object %d", num);
    pdf_obj *obj = pdf_load_object(ctx, c->src, num);
    pdf_obj *copy = NULL;
    int to = -1;
    fz_var(copy);
    fz_try(ctx) {
        if (!pdf_is_dict(ctx, obj))
            fz_throw(ctx, FZ_ERROR_GENERIC, "object %d is no annotation", num);
        /* Goes through copy_value and not copy_ref, so the annotation is not entered in the map
           and each call makes a new copy. Fonts and other objects it refers to are entered and
           stay shared. */
        copy = copy_value(ctx, c, obj, annot_skip, 0);
        flatten_field(ctx, c, obj, copy);
        /* The copy is a field by itself and must not claim the source field's other widgets as its
           kids. */
        pdf_dict_del(ctx, copy, PDF_NAME(Kids));
        /* Comes after flatten_field, which may have queued objects of the inherited values. */
        copier_run(ctx, c);
        pdf_obj *ref = pdf_add_object(ctx, c->dst, copy);
        to = pdf_to_num(ctx, ref);
        pdf_drop_obj(ctx, ref);
        kw_adopt_layers(ctx, c->dst, copy, c->src, obj);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, copy);
        pdf_drop_obj(ctx, obj);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return to;
}

/* The copy is on no page yet; kw_page_annot_insert lists it and sets its /P. */
int kw_annot_copy(kw_doc *dst, kw_doc *src, int annot, kw_status *st)
{
    return copy_with(dst, src, annot, copy_annot, st);
}

/* Points copy j's popup, parent and reply links at the copies, puts it on
 * the new page and lists a widget's field. */
static void link_copy(fz_context *ctx, pdf_document *s, pdf_document *d, const int *pairs, int k, int j,
                      int dpage_num, pdf_obj *dannots)
{
    /* `pairs` holds k pairs of numbers: the source annotation at 2 * m, its copy at 2 * m + 1. */
    pdf_obj *sa = pdf_new_indirect(ctx, s, pairs[2 * j], 0);
    pdf_obj *da = NULL;
    fz_var(da);
    fz_try(ctx) {
        da = pdf_new_indirect(ctx, d, pairs[2 * j + 1], 0);
        pdf_obj *links[] = {PDF_NAME(Popup), PDF_NAME(Parent), PDF_NAME(IRT)};
        for (int l = 0; l < 3; ++l) {
            pdf_obj *target = pdf_dict_get(ctx, sa, links[l]);
            if (!pdf_is_indirect(ctx, target))
                continue;
            int tn = pdf_to_num(ctx, target);
            /* A target that was not copied is not found here, and the copy goes without that link. */
            for (int m = 0; m < k; ++m)
                if (pairs[2 * m] == tn) {
                    pdf_dict_put_drop(ctx, da, links[l], pdf_new_indirect(ctx, d, pairs[2 * m + 1], 0));
                    break;
                }
        }
        put_page_link(ctx, d, da, dpage_num);
        pdf_array_push(ctx, dannots, da);
        /* Has to follow the links above, because attach_field climbs the copy's /Parent. */
        attach_field(ctx, d, da, 1);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, sa);
        pdf_drop_obj(ctx, da);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

/* Copies a page's annotations to a page of dst, where they replace the list that was there. Both
   pages are given by object number. Answers *count pairs of source and copy numbers in an array
   the caller frees, or NULL on failure. */
int *kw_page_copy_annots(kw_doc *dst, int dst_page, kw_doc *src, int src_page, int *count, kw_status *st)
{
    *count = 0;
    fz_context *ctx = kw_enter(dst && src ? dst : NULL, st);
    if (!ctx)
        return NULL;
    copier c;
    int *pairs = NULL;
    pdf_obj *spage = NULL, *dpage = NULL;
    memset(&c, 0, sizeof c);
    fz_var(c);
    fz_var(pairs);
    fz_var(spage);
    fz_var(dpage);
    fz_try(ctx) {
        pdf_document *s = KW_DOC(src), *d = KW_DOC(dst);
        copier_init(ctx, &c, d, s);
        if (src_page <= 0 || src_page >= c.map_len || dst_page <= 0 || dst_page >= pdf_xref_len(ctx, d))
            fz_throw(ctx, FZ_ERROR_GENERIC, "no such page");
        spage = pdf_load_object(ctx, s, src_page);
        dpage = pdf_load_object(ctx, d, dst_page);
        pdf_obj *annots = pdf_dict_get(ctx, spage, PDF_NAME(Annots));
        int n = pdf_array_len(ctx, annots);
        pairs = (int *)calloc((size_t)(2 * (n > 0 ? n : 1)), sizeof(int));
        if (!pairs)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        pdf_obj *dannots = pdf_dict_put_array(ctx, dpage, PDF_NAME(Annots), n > 0 ? n : 1);
        int k = 0;
        for (int i = 0; i < n; ++i) {
            pdf_obj *a = pdf_array_get(ctx, annots, i);
            /* An annotation held in place has no number to pair with its copy, so it is passed
               over. */
            if (!pdf_is_indirect(ctx, a) || !pdf_is_dict(ctx, a))
                continue;
            int from = pdf_to_num(ctx, a);
            int dupe = 0;
            /* An annotation listed twice is copied once, at its first place. */
            for (int j = 0; j < k && !dupe; ++j)
                dupe = pairs[2 * j] == from;
            if (dupe)
                continue;
            /* Links are not set in this pass: an annotation may reply to one further down the
               list, whose copy has no number yet. */
            int to = copy_annot(ctx, &c, from);
            pairs[2 * k] = from;
            pairs[2 * k + 1] = to;
            ++k;
        }
        /* Links among the copied annotations follow them; the page link is the new page. */
        for (int j = 0; j < k; ++j)
            link_copy(ctx, s, d, pairs, k, j, dst_page, dannots);
        *count = k;
        kw_ok(st);
    }
    fz_always(ctx) {
        copier_fin(&c);
        pdf_drop_obj(ctx, spage);
        pdf_drop_obj(ctx, dpage);
    }
    fz_catch(ctx) {
        free(pairs);
        pairs = NULL;
        *count = 0;
        kw_caught(ctx, st, KW_ERR_GENERIC);
    }
    return pairs;
}
