/*
 * Reads and edits single PDF pages through MuPDF and hands the results out as plain C structs,
 * malloc'd arrays and display-list handles. Page functions go through call_on_page, which gets the
 * page object or the loaded page, runs a callback on it and releases it on success and failure
 * alike; rotation folding and display lists hold their own try blocks because they juggle several
 * MuPDF objects. Text, font and display-list work needs a loaded page and gets it from
 * kw_load_page. A display list remembers the domain it was made in, and keeping, rendering or
 * dropping it re-enters that domain first. The last part scans content bytes for images or
 * artifact marks, with scanner and form lookup calling each other for nested forms.
 */
#include "kwshim_internal.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static kw_rect to_kw(fz_rect r)
{
    kw_rect k = {r.x0, r.y0, r.x1, r.y1};
    return k;
}

/* Answers an owned reference that the caller must drop. Throws instead of returning when the
   number is out of range or the object is no dictionary, so callers need no null check. Only the
   dictionary type is tested, not that its Type is Page. */
static pdf_obj *load_page_obj(fz_context *ctx, pdf_document *doc, int num)
{
    /* Object 0 heads the free list of a PDF and is never a real object, so valid numbers run from
       1 to the table length less one. */
    if (num <= 0 || num >= pdf_xref_len(ctx, doc))
        fz_throw(ctx, FZ_ERROR_GENERIC, "no page object %d", num);
    pdf_obj *obj = pdf_load_object(ctx, doc, num);
    if (!pdf_is_dict(ctx, obj)) {
        /* The throw below leaves the function at once, so the reference has to be given back
           before it. */
        pdf_drop_obj(ctx, obj);
        fz_throw(ctx, FZ_ERROR_GENERIC, "object %d is not a page", num);
    }
    return obj;
}

/* Runs a function on a page inside the shim's error handling: fn on the page
 * object (`page` its object number), or on_loaded instead on the page loaded
 * whole (`page` its index). Answers the function's result, or -1 with st
 * filled when MuPDF fails. */
typedef int (*page_fn)(fz_context *ctx, pdf_document *doc, pdf_obj *page, void *arg);
typedef int (*loaded_page_fn)(fz_context *ctx, pdf_page *page, void *arg);

/* One request for call_on_page. Exactly one of fn and on_loaded is set, and that choice also
   decides whether `page` is read as an object number or as an index. */
typedef struct page_call {
    int page;
    page_fn fn;
    loaded_page_fn on_loaded;
    void *arg;
} page_call;

/* The callback only borrows the page: whatever it wants to keep must be copied or given its own
   reference before it returns, because the page is released right after. */
static int call_on_page(fz_context *ctx, pdf_document *doc, void *arg)
{
    const page_call *call = (const page_call *)arg;
    /* Loading happens before the try block: if it throws there is nothing to release yet. `loaded`
       is not changed afterwards, so unlike obj and rc it needs no fz_var. */
    pdf_page *loaded = call->on_loaded ? kw_load_page(ctx, doc, call->page) : NULL;
    pdf_obj *obj = NULL;
    int rc = 0;
    fz_var(obj);
    fz_var(rc);
    fz_try(ctx) {
        if (loaded) {
            rc = call->on_loaded(ctx, loaded, call->arg);
        } else {
            obj = load_page_obj(ctx, doc, call->page);
            rc = call->fn(ctx, doc, obj, call->arg);
        }
    }
    fz_always(ctx) {
        /* Only one of the two was acquired; MuPDF's drop functions accept NULL for the other. */
        pdf_drop_obj(ctx, obj);
        fz_drop_page(ctx, (fz_page *)loaded);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return rc;
}

static int with_page(kw_doc *doc, int page, kw_status *st, page_fn fn, void *arg)
{
    page_call call = {page, fn, NULL, arg};
    return kw_run(doc, st, call_on_page, &call);
}

static int with_loaded_page(kw_doc *doc, int index, kw_status *st, loaded_page_fn fn, void *arg)
{
    page_call call = {index, NULL, fn, arg};
    return kw_run(doc, st, call_on_page, &call);
}

/* Fills info from the page object alone, without loading the page. MediaBox, CropBox, Resources
   and Rotate are the page entries PDF lets a page inherit, so the boxes and the rotation are
   looked up through the parents, while Group, Annots and Contents are read from the page itself. */
void kw_read_page_info(fz_context *ctx, pdf_obj *obj, kw_page_info *info)
{
    memset(info, 0, sizeof *info);
    fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(MediaBox)));
    /* A missing or degenerate MediaBox falls back to 612 by 792 units, which is 8.5 by 11 inches
       at 72 units an inch. */
    if (fz_is_empty_rect(media))
        media = fz_make_rect(0, 0, 612, 792);
    pdf_obj *cropobj = pdf_dict_get_inheritable(ctx, obj, PDF_NAME(CropBox));
    /* Without a CropBox array the crop equals the media box, so cropbox is filled either way and
       has_cropbox tells whether it came from the file. An inherited CropBox counts too. */
    fz_rect crop = media;
    if (pdf_is_array(ctx, cropobj)) {
        crop = pdf_to_rect(ctx, cropobj);
        info->has_cropbox = 1;
    }
    info->mediabox = to_kw(media);
    info->cropbox = to_kw(crop);
    pdf_obj *rot = pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Rotate));
    /* has_rotate separates an explicit Rotate of 0 from a missing one, since both give rotate 0.
       The number is passed on as written, so -90 or 450 can appear here. */
    info->has_rotate = pdf_is_number(ctx, rot);
    info->rotate = pdf_to_int(ctx, rot);
    pdf_obj *group = pdf_dict_get(ctx, obj, PDF_NAME(Group));
    info->has_group = pdf_name_eq(ctx, pdf_dict_get(ctx, group, PDF_NAME(S)), PDF_NAME(Transparency));
    info->has_annots = pdf_array_len(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Annots))) > 0;
    pdf_obj *contents = pdf_dict_get(ctx, obj, PDF_NAME(Contents));
    /* An array of three streams gives 3, a single stream gives 1 and a page without Contents gives
       0. */
    info->contents_parts = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : contents ? 1 : 0;
    fz_rect box;
    fz_matrix ctm;
    /* The matrix leads from PDF space to MuPDF's page space, which has its origin at the top left
       with y pointing down, and already includes the rotation. The box is not needed here. */
    pdf_page_obj_transform(ctx, obj, &box, &ctm);
    kw_matrix m = {ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f};
    info->ctm = m;
}

static int read_info(fz_context *ctx, pdf_document *doc, pdf_obj *obj, void *arg)
{
    (void)doc;
    kw_read_page_info(ctx, obj, (kw_page_info *)arg);
    return 0;
}

/* Clears info before anything can fail, so the caller reads zeros rather than leftovers when the
   page cannot be reached. */
int kw_page_info_get(kw_doc *doc, int page, kw_page_info *info, kw_status *st)
{
    memset(info, 0, sizeof *info);
    return with_page(doc, page, st, read_info, info);
}

/* Writes Rotate on the page itself, which overrides an inherited value without touching sibling
   pages. */
static int put_rotate(fz_context *ctx, pdf_document *doc, pdf_obj *obj, void *arg)
{
    (void)doc;
    pdf_dict_put_int(ctx, obj, PDF_NAME(Rotate), *(const int *)arg);
    return 0;
}

/* The address of the parameter may be handed down because the callback has finished by the time
   with_page returns. The angle is stored as given, neither normalised nor checked for a multiple
   of 90. */
int kw_page_set_rotate(kw_doc *doc, int page, int rotate, kw_status *st)
{
    return with_page(doc, page, st, put_rotate, &rotate);
}

typedef struct box_arg {
    const char *which;
    kw_rect r;
} box_arg;

/* The new rectangle is owned by nobody else, so the _drop form of the put hands its reference to
   the dictionary. */
static int put_box(fz_context *ctx, pdf_document *doc, pdf_obj *obj, void *arg)
{
    const box_arg *b = (const box_arg *)arg;
    pdf_dict_puts_drop(ctx, obj, b->which, pdf_new_rect(ctx, doc, fz_make_rect(b->r.x0, b->r.y0, b->r.x1, b->r.y1)));
    return 0;
}

int kw_page_set_box(kw_doc *doc, int page, const char *which, kw_rect r, kw_status *st)
{
    /* `which` is used directly as the dictionary key, so only these two names are let through;
       anything else, NULL included, fails before the document is touched. */
    if (!which || (strcmp(which, "MediaBox") != 0 && strcmp(which, "CropBox") != 0)) {
        kw_fail(st, KW_ERR_ARGUMENT, "unknown box");
        return -1;
    }
    box_arg b = {which, r};
    return with_page(doc, page, st, put_box, &b);
}

/* Answers an owned reference to a new indirect stream object. The text ends at its first NUL and
   is stored as it stands, without a filter. */
pdf_obj *kw_new_content_stream(fz_context *ctx, pdf_document *doc, const char *text)
{
    /* Made before the try block, so a failure here leaves nothing to release; from then on the
       buffer is dropped on both paths. */
    fz_buffer *buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)text, strlen(text));
    pdf_obj *ref = NULL;
    fz_try(ctx)
        ref = pdf_add_stream(ctx, doc, buf, NULL, 0);
    fz_always(ctx)
        fz_drop_buffer(ctx, buf);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return ref;
}

/* Puts pre before and post after the page's content, so that [A B] becomes [pre A B post], a
   single stream A becomes [pre A post] and an empty page gets [pre post]. The caller keeps its own
   references to pre and post. */
void kw_bracket_contents(fz_context *ctx, pdf_document *doc, pdf_obj *page, pdf_obj *pre, pdf_obj *post)
{
    pdf_obj *old = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    /* A new array is built rather than the old one changed, since an array object could be shared
       with another page. The 4 is only the initial capacity. */
    pdf_obj *contents = pdf_new_array(ctx, doc, 4);
    fz_try(ctx) {
        pdf_array_push(ctx, contents, pre);
        if (pdf_is_array(ctx, old)) {
            int n = pdf_array_len(ctx, old);
            for (int i = 0; i < n; ++i)
                pdf_array_push(ctx, contents, pdf_array_get(ctx, old, i));
        } else if (old) {
            pdf_array_push(ctx, contents, old);
        }
        pdf_array_push(ctx, contents, post);
        /* The page is changed in this last step only, so a failure while collecting the parts
           leaves its Contents as they were. The dictionary takes its own reference, which is why
           the array is dropped below on success too. */
        pdf_dict_put(ctx, page, PDF_NAME(Contents), contents);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, contents);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

/* Turns the page's content and boxes by its Rotate value and then sets Rotate to 0, so the page
   looks the same without needing the entry. Answers 1 when it changed the page, 0 when there was
   nothing to fold or the page has to keep its rotation, and -1 with st filled on failure. */
int kw_page_fold_rotation(kw_doc *doc, int page, kw_status *st)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return -1;
    pdf_obj *obj = NULL, *pre = NULL, *post = NULL;
    int done = 0;
    /* These are assigned inside the try block and read after a possible longjmp, so fz_var keeps
       their values from being lost in registers. */
    fz_var(obj);
    fz_var(pre);
    fz_var(post);
    fz_var(done);
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(doc);
        obj = load_page_obj(ctx, pdf, page);
        int rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Rotate)));
        /* The remainder of a negative number is negative in C, hence the added turn: -90 becomes
           -90 + 360 = 270, and 450 becomes 90. */
        rotate = ((rotate % 360) + 360) % 360;
        /* A page with annotations keeps its rotation: the page model turns
         * the annotations with the page and relies on the rotation staying. */
        int annots = pdf_array_len(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Annots)));
        /* An angle that is no multiple of 90 is left alone: the turned boxes would no longer be
           upright rectangles. */
        if (rotate != 0 && rotate % 90 == 0 && annots == 0) {
            fz_rect box;
            fz_matrix ctm;
            pdf_page_obj_transform(ctx, obj, &box, &ctm);
            fz_rect shown = fz_transform_rect(box, ctm);
            /* fz page space is y-down from the top-left: flip it back to PDF space. */
            fz_matrix m = fz_concat(ctm, fz_make_matrix(1, 0, 0, -1, 0, shown.y1 - shown.y0));
            fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(MediaBox)));
            char text[256];
            /* The q opened here is closed by the Q in post, so the matrix covers the old content
               and does not leak into anything appended to the page later. The line breaks keep
               these operators apart from the neighbouring streams. */
            snprintf(text, sizeof text, "q %g %g %g %g %g %g cm\n", m.a, m.b, m.c, m.d, m.e, m.f);
            pre = kw_new_content_stream(ctx, pdf, text);
            post = kw_new_content_stream(ctx, pdf, "\nQ\n");
            /* Resources may be inherited from the tree: copy them down first. */
            pdf_obj *res = pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Resources));
            /* Only a page without its own Resources gets the entry, and it refers to the same
               object as the parent instead of cloning it. */
            if (res && !pdf_dict_get(ctx, obj, PDF_NAME(Resources)))
                pdf_dict_put(ctx, obj, PDF_NAME(Resources), res);
            kw_bracket_contents(ctx, pdf, obj, pre, post);
            /* Both boxes are read before this point and written on the page itself, so inherited
               boxes of other pages stay as they are. They go through the same matrix as the
               content, which keeps them lined up with it. */
            pdf_dict_put_drop(ctx, obj, PDF_NAME(MediaBox), pdf_new_rect(ctx, pdf, fz_transform_rect(media, m)));
            pdf_dict_put_drop(ctx, obj, PDF_NAME(CropBox), pdf_new_rect(ctx, pdf, fz_transform_rect(box, m)));
            pdf_obj *keys[] = {PDF_NAME(BleedBox), PDF_NAME(TrimBox), PDF_NAME(ArtBox)};
            for (int i = 0; i < 3; ++i) {
                /* These boxes are not inheritable, so only those the page has are turned; a
                   missing one stays missing and keeps its default. */
                pdf_obj *b = pdf_dict_get(ctx, obj, keys[i]);
                if (pdf_is_array(ctx, b))
                    pdf_dict_put_drop(ctx, obj, keys[i], pdf_new_rect(ctx, pdf, fz_transform_rect(pdf_to_rect(ctx, b), m)));
            }
            /* Written as an explicit 0 rather than removed, because removing it could let a Rotate
               inherited from the tree show through and turn the page a second time. */
            pdf_dict_put_int(ctx, obj, PDF_NAME(Rotate), 0);
            done = 1;
        }
        kw_ok(st);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, pre);
        pdf_drop_obj(ctx, post);
        pdf_drop_obj(ctx, obj);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        done = -1;
    }
    return done;
}

/* A missing AA or a missing entry comes through the lookups as a null object, which is no
   dictionary, so the answer is then 0. */
static int find_action(fz_context *ctx, pdf_document *doc, pdf_obj *obj, void *arg)
{
    (void)doc;
    return pdf_is_dict(ctx, pdf_dict_gets(ctx, pdf_dict_get(ctx, obj, PDF_NAME(AA)), (const char *)arg));
}

int kw_page_has_action(kw_doc *doc, int page, const char *name, kw_status *st)
{
    /* The comparison turns the -1 of a failure into 0; only st tells a failure from a page without
       the action. */
    return with_page(doc, page, st, find_action, (void *)name) == 1;
}

/* ---- structured text ---- */

void kw_text_free(kw_text *t)
{
    if (!t)
        return;
    free(t->chars);
    free(t->codes);
    free(t->lines);
    free(t->fonts);
    memset(t, 0, sizeof *t);
}

enum { FONTS_REMEMBERED = 256 };

/* A font's name without the prefix of a subset ("ABCDEF+"). */
static const char *plain_font_name(fz_context *ctx, fz_font *font)
{
    const char *name = font ? fz_font_name(ctx, font) : "";
    const char *plus = strchr(name, '+');
    return plus && plus - name == 6 ? plus + 1 : name;
}

/* The index of a font in out->fonts, adding it when new. Pages with more
 * fonts than remembered share the last slot's lookup (names stay right). */
static int font_index(fz_context *ctx, kw_text *out, int *cap, fz_font *font, fz_font **seen)
{
    for (int i = 0; i < out->nfonts && i < FONTS_REMEMBERED; ++i)
        if (seen[i] == font)
            return i;
    const char *name = plain_font_name(ctx, font);
    /* Fonts past the remembered ones are matched by name. */
    for (int i = FONTS_REMEMBERED; i < out->nfonts; ++i)
        if (strcmp(out->fonts[i].name, name) == 0)
            return i;
    if (out->nfonts == *cap) {
        /* Growing doubles the capacity, so *cap must not start at 0; the caller starts at 16. When
           realloc fails the old block still belongs to out->fonts, and freeing the text releases
           it. */
        kw_font_info *more = realloc(out->fonts, (size_t)*cap * 2 * sizeof *more);
        if (!more)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        out->fonts = more;
        *cap *= 2;
    }
    /* The entry is counted before it is filled, and nothing between here and the return reads it
       as finished. */
    int i = out->nfonts++;
    kw_font_info *f = &out->fonts[i];
    snprintf(f->name, sizeof f->name, "%s", name);
    f->bold = font ? fz_font_is_bold(ctx, font) : 0;
    f->italic = font ? fz_font_is_italic(ctx, font) : 0;
    if (i < FONTS_REMEMBERED)
        seen[i] = font;
    return i;
}

#if KW_NUMBERED_PAGE_MAP
/* 1 when a link on the page may name its target page by index: loading the
 * page looks that page up through the map too, and its reference is never
 * given back. Follows destinations as MuPDF does when it loads the links;
 * answers 1 when unsure. */
static int links_by_index(fz_context *ctx, pdf_document *doc, pdf_obj *page)
{
    int found = 0;
    fz_var(found);
    fz_try(ctx) {
        pdf_obj *annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
        const int n = pdf_array_len(ctx, annots);
        for (int i = 0; i < n && !found; ++i) {
            pdf_obj *annot = pdf_array_get(ctx, annots, i);
            if (!pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Link)))
                continue;
            pdf_obj *dest = pdf_dict_get(ctx, annot, PDF_NAME(Dest));
            /* A link without Dest may carry a GoTo action instead, under A or, failing that, under
               U or D of its additional actions. Other kinds of action do not name a page of this
               document this way and are passed over. */
            if (!dest) {
                pdf_obj *action = pdf_dict_get(ctx, annot, PDF_NAME(A));
                if (!action)
                    action = pdf_dict_geta(ctx, pdf_dict_get(ctx, annot, PDF_NAME(AA)), PDF_NAME(U), PDF_NAME(D));
                if (!pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(GoTo)))
                    continue;
                dest = pdf_dict_get(ctx, action, PDF_NAME(D));
            }
            /* A destination can be a name or string to look up, or a dictionary holding the real
               one under D. The depth limit ends a chain that leads back to itself. */
            for (int depth = 0; depth <= 12 && dest && !pdf_is_array(ctx, dest); ++depth) {
                if (pdf_is_name(ctx, dest) || pdf_is_string(ctx, dest))
                    dest = pdf_lookup_dest(ctx, doc, dest);
                else
                    dest = pdf_dict_get(ctx, dest, PDF_NAME(D));
            }
            /* The first item of a destination array is the target: [3 /Fit] names a page by index
               and gives 1, [12 0 R /Fit] refers to the page object and gives 0. A destination that
               never became an array has no first item and gives 0. */
            found = pdf_is_int(ctx, pdf_array_get(ctx, dest, 0));
        }
    }
    fz_catch(ctx)
        found = 1;
    return found;
}
#endif

/* Answers a page the caller must drop with fz_drop_page. An index outside the map, or a document
   without a usable map, takes the plain load at the end, which reports a bad index itself. */
pdf_page *kw_load_page(fz_context *ctx, pdf_document *doc, int index)
{
#if KW_NUMBERED_PAGE_MAP
    if (doc->fwd_page_map && !doc->file_reading_linearly && index >= 0 && index < doc->map_page_count) {
        /* A page made now (not one still open, handed out again) is found
         * through the map, whose lookup keeps the page object once more for
         * good, also when the page then fails to load. That reference is
         * given back here, so the object goes when the file's and the
         * page's references do. */
        pdf_obj *obj = pdf_load_object(ctx, doc, doc->fwd_page_map[index]);
        int *map = doc->fwd_page_map;
        pdf_page *page = NULL;
        fz_var(page);
        fz_try(ctx) {
            /* Links to pages by index would keep their targets for good
             * as well, beyond counting: such a page walks the tree. */
            if (links_by_index(ctx, doc, obj)) {
                /* Hiding the map makes MuPDF find pages through the page tree, which leaves no
                   extra references. The array itself stays in `map` and is put back below whether
                   or not loading succeeds. */
                doc->fwd_page_map = NULL;
                page = pdf_load_page(ctx, doc, index);
            } else {
                /* Counted while this function already holds its own reference, so the later
                   comparisons see only what the load added. */
                const int held = pdf_obj_refs(ctx, obj);
                fz_try(ctx)
                    page = pdf_load_page(ctx, doc, index);
                fz_catch(ctx) {
                    /* A failed load leaves no page that could hold the object, so a higher count
                       can only be the lookup's reference. */
                    if (pdf_obj_refs(ctx, obj) > held)
                        pdf_drop_obj(ctx, obj);
                    fz_rethrow(ctx);
                }
                /* A new page adds one reference for page->obj and one for the lookup: from a count
                   of 2 the load goes to 4, and one is dropped to leave 3. A page that was already
                   open has more than one reference to itself and did not go through the map, so
                   nothing may be given back for it. */
                if (page->super.refs == 1 && page->obj == obj && pdf_obj_refs(ctx, obj) >= held + 2)
                    pdf_drop_obj(ctx, obj);
            }
        }
        fz_always(ctx) {
            /* Has to run on failure too, or the document would be left without its map. */
            doc->fwd_page_map = map;
            pdf_drop_obj(ctx, obj);
        }
        fz_catch(ctx)
            fz_rethrow(ctx);
        return page;
    }
#endif
    return pdf_load_page(ctx, doc, index);
}

typedef struct text_call {
    int full;
    kw_text *out;
} text_call;

/* The page's text as the window shows it: MuPDF reads hidden text that
 * shares its text object with shown text, which search and selection would
 * then find where nothing is drawn. */
static fz_stext_page *shown_text_of(fz_context *ctx, pdf_page *page, const fz_stext_options *opts)
{
    if (!kw_doc_has_layers(ctx, page->doc))
        return fz_new_stext_page_from_page(ctx, (fz_page *)page, opts);
    fz_stext_page *text = fz_new_stext_page(ctx, pdf_bound_page(ctx, page));
    fz_device *dev = NULL;
    fz_var(dev);
    fz_try(ctx) {
        dev = fz_new_stext_device(ctx, text, opts);
        kw_run_shown_page_contents(ctx, page, dev, fz_identity);
        /* Closing lets the device finish its pending text; dropping it without closing is meant
           for the failure path. */
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
        fz_drop_device(ctx, dev);
    fz_catch(ctx) {
        fz_drop_stext_page(ctx, text);
        fz_rethrow(ctx);
    }
    return text;
}

/* Copies the text page into flat arrays in two passes: the first counts characters and lines so
   that each array is allocated once, the second fills them. What has been allocated stays in out
   when it throws, and read_text frees it. */
static int read_text_of(fz_context *ctx, pdf_page *page, void *arg)
{
    const text_call *call = (const text_call *)arg;
    const int full = call->full;
    kw_text *out = call->out;
    fz_stext_options opts;
    memset(&opts, 0, sizeof opts);
    fz_stext_page *text = shown_text_of(ctx, page, &opts);
    fz_try(ctx) {
        fz_matrix ctm;
        pdf_page_transform(ctx, page, NULL, &ctm);
        /* Text positions come in MuPDF's page space. The inverse brings them back to PDF space, so
           they fit the page's boxes whatever its rotation. */
        fz_matrix inv = fz_invert_matrix(ctm);
        int nchars = 0, nlines = 0;
        for (fz_stext_block *b = text->first_block; b; b = b->next) {
            if (b->type != FZ_STEXT_BLOCK_TEXT)
                continue;
            for (fz_stext_line *l = b->u.t.first_line; l; l = l->next) {
                ++nlines;
                for (fz_stext_char *c = l->first_char; c; c = c->next)
                    ++nchars;
            }
        }
        /* The string alone needs each character's code: a few bytes a
         * character instead of the whole record, cleared for nothing. */
        if (full)
            out->chars = (kw_char *)calloc((size_t)(nchars ? nchars : 1), sizeof(kw_char));
        else
            out->codes = (int *)malloc((size_t)(nchars ? nchars : 1) * sizeof(int));
        out->lines = (kw_line *)calloc((size_t)(nlines ? nlines : 1), sizeof(kw_line));
        int font_cap = 16;
        if (full)
            out->fonts = (kw_font_info *)malloc((size_t)font_cap * sizeof(kw_font_info));
        if (!(full ? out->chars && out->fonts : out->codes != NULL) || !out->lines)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        int ci = 0, li = 0, bi = 0;
        fz_font *fonts_seen[FONTS_REMEMBERED] = {0};
        /* bi counts blocks of every type, so text, image, text gives the two text blocks the
           numbers 0 and 2. Line and character indexes run on across blocks. */
        for (fz_stext_block *b = text->first_block; b; b = b->next, ++bi) {
            if (b->type != FZ_STEXT_BLOCK_TEXT)
                continue;
            for (fz_stext_line *l = b->u.t.first_line; l; l = l->next, ++li) {
                kw_line *kl = &out->lines[li];
                kl->block = bi;
                /* A line owns the characters from first to first + count - 1; count is known once
                   the inner loop has moved ci past its last character. */
                kl->first = ci;
                if (!full) {
                    for (fz_stext_char *c = l->first_char; c; c = c->next, ++ci)
                        out->codes[ci] = c->c;
                    kl->count = ci - kl->first;
                    continue;
                }
                kl->bbox = to_kw(fz_transform_rect(l->bbox, inv));
                fz_point dir = fz_transform_vector(l->dir, inv);
                /* The inverse may scale, so the direction is brought back to length 1. A vector of
                   length 0 becomes (1, 0) instead of causing a division by zero. */
                float len = sqrtf(dir.x * dir.x + dir.y * dir.y);
                kl->dirx = len > 0 ? dir.x / len : 1;
                kl->diry = len > 0 ? dir.y / len : 0;
                kl->wmode = l->wmode;
                for (fz_stext_char *c = l->first_char; c; c = c->next, ++ci) {
                    kw_char *kc = &out->chars[ci];
                    kc->c = c->c;
                    fz_point o = fz_transform_point(c->origin, inv);
                    kc->ox = o.x;
                    kc->oy = o.y;
                    fz_quad q = fz_transform_quad(c->quad, inv);
                    /* The corners are stored as x, y pairs in the order upper left, upper right,
                       lower left, lower right, which is not the order of walking round the
                       outline. */
                    kc->quad[0] = q.ul.x; kc->quad[1] = q.ul.y;
                    kc->quad[2] = q.ur.x; kc->quad[3] = q.ur.y;
                    kc->quad[4] = q.ll.x; kc->quad[5] = q.ll.y;
                    kc->quad[6] = q.lr.x; kc->quad[7] = q.lr.y;
                    kc->size = c->size;
                    kc->line = li;
                    kc->color = c->color;
                    kc->font = font_index(ctx, out, &font_cap, c->font, fonts_seen);
                }
                kl->count = ci - kl->first;
            }
        }
        /* Set only after both arrays are filled, so the counts never cover unfilled entries. */
        out->nchars = nchars;
        out->nlines = nlines;
    }
    fz_always(ctx)
        fz_drop_stext_page(ctx, text);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return 0;
}

/* Clears out without freeing what it held, so a struct that is used again must go through
   kw_text_free first. After a failure out is empty again. */
static int read_text(kw_doc *doc, int index, int full, kw_text *out, kw_status *st)
{
    memset(out, 0, sizeof *out);
    text_call call = {full, out};
    const int rc = with_loaded_page(doc, index, st, read_text_of, &call);
    if (rc < 0)
        kw_text_free(out);
    return rc;
}

/* Fills the full record: characters with position, colour and font, lines and fonts. `codes` stays
   NULL. The caller releases it with kw_text_free. */
int kw_page_text(kw_doc *doc, int index, kw_text *out, kw_status *st)
{
    return read_text(doc, index, 1, out, st);
}

/* Fills codes and, for each line, only block, first and count; chars and fonts stay NULL and the
   geometry of the lines stays zero. */
int kw_page_text_codes(kw_doc *doc, int index, kw_text *out, kw_status *st)
{
    return read_text(doc, index, 0, out, st);
}

/* A device that only notes the fonts of the text drawn through it. */
typedef struct font_device {
    /* Has to be the first member: MuPDF passes an fz_device pointer to the hooks, and they cast it
       back to font_device. */
    fz_device super;
    kw_font_program *programs;
    int count, cap;
    /* Runs parallel to programs: seen[i] is the font whose file is in programs[i]. */
    fz_font **seen;
} font_device;

/* Adds a copy of each embedded font file not met before. A font without file data in its buffer is
   skipped, and fonts are told apart by pointer, not by name. */
static void note_fonts(fz_context *ctx, fz_device *dev, const fz_text *text)
{
    font_device *d = (font_device *)dev;
    for (const fz_text_span *span = text ? text->head : NULL; span; span = span->next) {
        fz_font *font = span->font;
        if (!font || !font->buffer || font->buffer->len == 0)
            continue;
        int known = 0;
        for (int i = 0; i < d->count && !known; ++i)
            known = d->seen[i] == font;
        if (known)
            continue;
        if (d->count == d->cap) {
            /* Capacity goes 8, 16, 32 and so on. Each array is stored as soon as its realloc
               succeeds, since the old block is gone by then, but cap rises only when both have
               grown; a failure between them leaves both pointers fit to be freed. */
            const int cap = d->cap ? d->cap * 2 : 8;
            kw_font_program *more = realloc(d->programs, (size_t)cap * sizeof *more);
            if (more)
                d->programs = more;
            fz_font **seen = more ? realloc(d->seen, (size_t)cap * sizeof *seen) : NULL;
            if (seen)
                d->seen = seen;
            if (!more || !seen)
                fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
            d->cap = cap;
        }
        kw_font_program *p = &d->programs[d->count];
        memset(p, 0, sizeof *p);
        snprintf(p->name, sizeof p->name, "%s", plain_font_name(ctx, font));
        /* The bytes are copied because the font may go away with the page, while the result
           outlives both. */
        p->data = (unsigned char *)malloc(font->buffer->len);
        if (!p->data)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        memcpy(p->data, font->buffer->data, font->buffer->len);
        p->size = font->buffer->len;
        /* Counted only once complete, so an entry whose allocation failed is not seen by the code
           that frees the array. */
        d->seen[d->count++] = font;
    }
}

static void fill_text_fonts(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
                            const float *color, float alpha, fz_color_params params)
{
    (void)ctm, (void)cs, (void)color, (void)alpha, (void)params;
    note_fonts(ctx, dev, text);
}

static void stroke_text_fonts(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                              fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha,
                              fz_color_params params)
{
    (void)stroke, (void)ctm, (void)cs, (void)color, (void)alpha, (void)params;
    note_fonts(ctx, dev, text);
}

static void clip_text_fonts(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    (void)ctm, (void)scissor;
    note_fonts(ctx, dev, text);
}

static void clip_stroke_text_fonts(fz_context *ctx, fz_device *dev, const fz_text *text,
                                   const fz_stroke_state *stroke, fz_matrix ctm, fz_rect scissor)
{
    (void)stroke, (void)ctm, (void)scissor;
    note_fonts(ctx, dev, text);
}

/* MuPDF reports invisible text through this hook, so a font used only for such text is collected
   as well. */
static void ignore_text_fonts(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    (void)ctm;
    note_fonts(ctx, dev, text);
}

/* Accepts NULL with any count, and frees both the font data and the array holding it. */
void kw_font_programs_free(kw_font_program *programs, int count)
{
    for (int i = 0; programs && i < count; ++i)
        free(programs[i].data);
    free(programs);
}

/* Runs when the last reference to the device is dropped, also after a failure halfway. MuPDF frees
   the device struct itself, so only the arrays are freed here. */
static void drop_font_device(fz_context *ctx, fz_device *dev)
{
    (void)ctx;
    font_device *d = (font_device *)dev;
    kw_font_programs_free(d->programs, d->count);
    free(d->seen);
}

typedef struct font_call {
    kw_font_program **out;
    int *count;
} font_call;

/* Runs the page's content through the device without drawing anything. Annotations are not run, so
   fonts used only by them are not in the result. */
static int collect_font_programs(fz_context *ctx, pdf_page *page, void *arg)
{
    const font_call *call = (const font_call *)arg;
    font_device *dev = fz_new_derived_device(ctx, font_device);
    dev->super.drop_device = drop_font_device;
    dev->super.fill_text = fill_text_fonts;
    dev->super.stroke_text = stroke_text_fonts;
    dev->super.clip_text = clip_text_fonts;
    dev->super.clip_stroke_text = clip_stroke_text_fonts;
    dev->super.ignore_text = ignore_text_fonts;
    fz_try(ctx) {
        pdf_run_page_contents(ctx, page, &dev->super, fz_identity, NULL);
        fz_close_device(ctx, &dev->super);
        *call->out = dev->programs;
        *call->count = dev->count;
        /* The array now belongs to the caller. Clearing the device's view of it keeps
           drop_font_device from freeing it; only `seen` is left to release. */
        dev->programs = NULL;
        dev->count = 0;
    }
    fz_always(ctx)
        fz_drop_device(ctx, &dev->super);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return 0;
}

int kw_page_font_programs(kw_doc *doc, int index, kw_font_program **out, int *count, kw_status *st)
{
    *out = NULL;
    *count = 0;
    /* The results were preset to NULL and 0, which is also what a page without embedded fonts
       answers, together with a return of 0. The caller frees the array with kw_font_programs_free. */
    font_call call = {out, count};
    return with_loaded_page(doc, index, st, collect_font_programs, &call);
}

/* ---- display lists ---- */

kw_dlist *kw_page_display_list(kw_doc *doc, int index, int with_annots, kw_rect *bounds, kw_status *st)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return NULL;
    /* Allocated before the try block, so a successful recording cannot be lost to a failed
       allocation afterwards. */
    kw_dlist *out = (kw_dlist *)malloc(sizeof *out);
    if (!out) {
        kw_fail(st, KW_ERR_MEMORY, "out of memory");
        return NULL;
    }
    pdf_page *page = NULL;
    fz_display_list *list = NULL;
    fz_device *dev = NULL;
    fz_var(page);
    fz_var(list);
    fz_var(dev);
    fz_try(ctx) {
        page = kw_load_page(ctx, KW_DOC(doc), index);
        fz_rect box = pdf_bound_page(ctx, page);
        if (bounds)
            *bounds = to_kw(box);
        list = fz_new_display_list(ctx, box);
        dev = fz_new_list_device(ctx, list);
        /* MuPDF draws hidden text that shares its text object with shown
         * text: with layers the content is drawn as it is shown. */
        if (kw_doc_has_layers(ctx, KW_DOC(doc)))
            kw_run_shown_page_contents(ctx, page, dev, fz_identity);
        else
            pdf_run_page_contents(ctx, page, dev, fz_identity, NULL);
        /* Annotations and form fields come after the content, since later items in the list are
           drawn on top of earlier ones. */
        if (with_annots) {
            pdf_run_page_annots(ctx, page, dev, fz_identity, NULL);
            pdf_run_page_widgets(ctx, page, dev, fz_identity, NULL);
        }
        fz_close_device(ctx, dev);
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_page(ctx, (fz_page *)page);
    }
    fz_catch(ctx) {
        fz_drop_display_list(ctx, list);
        /* The cleared pointer is how the code after the try block learns of the failure and frees
           the handle. */
        list = NULL;
        kw_caught(ctx, st, KW_ERR_GENERIC);
    }
    if (!list) {
        free(out);
        return NULL;
    }
    out->list = list;
    /* Remembered so that later calls can work on the list in the domain it was made in, whichever
       one is current for them. */
    out->domain = kw_domain_current();
    return out;
}

/* Answers a second handle on the same list, not the same pointer with a higher count. Each handle
   therefore needs its own kw_dlist_drop. NULL in gives NULL out, and so does a failure, as there
   is no status to fill. */
kw_dlist *kw_dlist_keep(kw_dlist *list)
{
    if (!list)
        return NULL;
    kw_dlist *out = (kw_dlist *)malloc(sizeof *out);
    if (!out)
        return NULL;
    const int previous = kw_domain_enter(list->domain);
    fz_context *ctx = kw_ctx();
    out->list = ctx ? fz_keep_display_list(ctx, list->list) : NULL;
    out->domain = list->domain;
    kw_domain_leave(previous);
    if (!out->list) {
        free(out);
        return NULL;
    }
    return out;
}

void kw_dlist_drop(kw_dlist *list)
{
    if (!list)
        return;
    const int previous = kw_domain_enter(list->domain);
    fz_context *ctx = kw_ctx();
    if (ctx)
        fz_drop_display_list(ctx, list->list);
    kw_domain_leave(previous);
    /* Freed last, because the domain and the list are read from the handle until then. */
    free(list);
}

/* Draws into the caller's buffer directly. The rows must follow each other without padding, since
   the pixmap is built with four bytes a pixel and no separate stride: a width of 100 needs a
   stride of exactly 400. */
static int render_list(kw_dlist *list, kw_matrix m, unsigned char *rgba, int w, int h, int stride, int bgr, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(list, rgba && w > 0 && h > 0 && stride == w * 4, "bad render target", st);
    if (!ctx)
        return -1;
    fz_pixmap *pix = NULL;
    fz_device *dev = NULL;
    int rc = 0;
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx) {
        /* The pixmap only borrows the caller's memory, so dropping it below leaves the pixels in
           place. The colour space alone decides between RGBA and BGRA order. */
        pix = fz_new_pixmap_with_bbox_and_data(ctx, bgr ? fz_device_bgr(ctx) : fz_device_rgb(ctx),
                                               fz_make_irect(0, 0, w, h), NULL, 1, rgba);
        /* Sets every byte to 255, alpha included, so the page is drawn on opaque white. */
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_matrix ctm = fz_make_matrix(m.a, m.b, m.c, m.d, m.e, m.f);
        /* m goes from the page space of the list to pixels, and the rectangle lets items outside
           the target be skipped. */
        fz_run_display_list(ctx, list->list, dev, ctm, fz_make_rect(0, 0, (float)w, (float)h), NULL);
        fz_close_device(ctx, dev);
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}

int kw_dlist_render(kw_dlist *list, kw_matrix m, unsigned char *rgba, int w, int h, int stride, kw_status *st)
{
    /* The handle is read here, before render_list checks its arguments, so a NULL list has to be
       handled in this line too. */
    const int previous = kw_domain_enter(list ? list->domain : kw_domain_current());
    const int rc = render_list(list, m, rgba, w, h, stride, 0, st);
    kw_domain_leave(previous);
    return rc;
}

/* Same as kw_dlist_render except that blue comes first in each pixel. */
int kw_dlist_render_bgra(kw_dlist *list, kw_matrix m, unsigned char *bgra, int w, int h, int stride, kw_status *st)
{
    const int previous = kw_domain_enter(list ? list->domain : kw_domain_current());
    const int rc = render_list(list, m, bgra, w, h, stride, 1, st);
    kw_domain_leave(previous);
    return rc;
}

/* ---- what the page's content draws, without interpreting it ---- */

/* The content interpreter's bounds on forms, so that both find the same. */
enum { DRAWS_MAX_DEPTH = 12, DRAWS_MAX_FORMS = 4096, DRAWS_NAME = 128 };

/* What a walk looks for. */
enum { WANT_IMAGES, WANT_ARTIFACTS };

/* State shared by all streams of one page. nforms goes up and down with the nesting, while entered
   only grows: it limits the total work when forms draw many forms each, which the depth limit
   alone would let multiply at every level. */
typedef struct draws_walk {
    int want;
    int forms[DRAWS_MAX_DEPTH + 1];   /* the forms being read, outermost first */
    int nforms;
    int entered;
} draws_walk;

/* The scanned bytes have no NUL at the end, so the length is compared first and memcmp stays
   within the word. */
static int scan_is(const unsigned char *p, size_t len, const char *word)
{
    return strlen(word) == len && !memcmp(p, word, len);
}

/* Declared ahead because forms nest: xobject_draws reads a form through stream_draws, whose scan
   may call xobject_draws again. */
static int stream_draws(fz_context *ctx, pdf_obj *ref, pdf_obj *res, draws_walk *w);

/* What XObject `name` of res draws: 1 what the walk looks for (an image, or
 * a form drawing it). */
static int xobject_draws(fz_context *ctx, pdf_obj *res, const char *name, draws_walk *w)
{
    if (!res)
        return 0;
    pdf_obj *ref = pdf_dict_gets(ctx, pdf_dict_get(ctx, res, PDF_NAME(XObject)), name);
    pdf_obj *xobj = pdf_resolve_indirect(ctx, ref);
    if (!pdf_is_stream(ctx, ref) && !pdf_is_stream(ctx, xobj))
        return 0;
    pdf_obj *sub = pdf_dict_get(ctx, xobj, PDF_NAME(Subtype));
    /* An image settles the matter: it is a hit for the image walk, and cannot contain marks for
       the artifact walk. */
    if (pdf_name_eq(ctx, sub, PDF_NAME(Image)))
        return w->want == WANT_IMAGES;
    /* The object number identifies a form in the list of open ones. Forms past either limit count
       as drawing nothing. */
    const int num = pdf_to_num(ctx, ref);
    if (!pdf_name_eq(ctx, sub, PDF_NAME(Form)) || num <= 0 || w->nforms >= DRAWS_MAX_DEPTH ||
        w->entered >= DRAWS_MAX_FORMS)
        return 0;
    for (int i = 0; i < w->nforms; ++i)
        if (w->forms[i] == num)
            return 0;   /* a form drawing itself */
    ++w->entered;
    w->forms[w->nforms++] = num;
    pdf_obj *own = pdf_dict_get(ctx, xobj, PDF_NAME(Resources));
    int found = 0;
    fz_var(found);
    fz_try(ctx)
        found = stream_draws(ctx, ref, own ? own : res, w);
    /* A form without its own Resources looks names up in those of the stream that draws it. */
    fz_always(ctx)
        --w->nforms;
    fz_catch(ctx)
        fz_rethrow(ctx);
    return found;
}

/* Reads only the operators a walk asks about: inline images (BI ... ID),
 * the names given to Do and the tags of BDC; strings, arrays and comments
 * are stepped over, and nothing else is interpreted. */
static int bytes_draw(fz_context *ctx, const unsigned char *p, size_t n, pdf_obj *res, draws_walk *w)
{
    char name[DRAWS_NAME];
    int operands = 0;       /* since the last operator */
    int last_is_name = 0;   /* the last operand is the name in `name` */
    int artifact_tag = 0;   /* the first operand is /Artifact */
    int in_bi = 0;
    size_t i = 0;
    while (i < n) {
        const int c = p[i];
        if (kw_pdf_is_ws(c)) {
            ++i;
            continue;
        }
        if (c == '%') {
            while (i < n && p[i] != '\n' && p[i] != '\r')
                ++i;
            continue;
        }
        /* Closing marks are stepped over without being counted, as the opening one already was.
           Items inside an array or dictionary do count, which does no harm because BDC only asks
           for at least two operands. */
        if (c == ')' || c == '{' || c == '}' || c == ']' || c == '>') {
            i += c == '>' && i + 1 < n && p[i + 1] == '>' ? 2 : 1;
            continue;
        }
        const size_t start = i;
        if (c == '(') {
            /* The opening parenthesis raises the depth to 1, so (a(b)c) ends at its last byte. A
               backslash skips the next byte, which keeps an escaped parenthesis from counting. */
            int depth = 0;
            for (; i < n; ++i) {
                if (p[i] == '\\')
                    ++i;
                else if (p[i] == '(')
                    ++depth;
                else if (p[i] == ')' && --depth == 0)
                    break;
            }
            /* Steps past the closing parenthesis. In an unfinished string i goes beyond n, which
               ends the outer loop just as well. */
            ++i;
        } else if (c == '<' || c == '[') {
            if (c == '[' || (i + 1 < n && p[i + 1] == '<')) {
                /* Only the opening mark is passed here, so the contents of arrays and dictionaries
                   are scanned as ordinary tokens. A hex string is skipped whole instead. */
                i += c == '[' ? 1 : 2;
            } else {
                while (i < n && p[i] != '>')
                    ++i;
                ++i;
            }
        } else if (c == '/') {
            size_t k = 0;
            for (++i; i < n && !kw_pdf_is_ws(p[i]) && !kw_pdf_is_delim(p[i]); ++i) {
                int ch = p[i];
                if (ch == '#' && i + 2 < n && kw_pdf_hexval(p[i + 1]) >= 0 && kw_pdf_hexval(p[i + 2]) >= 0) {
                    /* Two hex digits after # stand for one byte, so /Im#31 is compared as Im1, the
                       way the resource dictionary knows it. */
                    ch = kw_pdf_hexval(p[i + 1]) * 16 + kw_pdf_hexval(p[i + 2]);
                    i += 2;
                }
                /* Keeps at most 127 bytes and the final NUL; the rest of a longer name is still
                   read so that the scan goes on after it. */
                if (k < sizeof name - 1)
                    name[k++] = (char)ch;
            }
            name[k] = 0;
            /* Only the first operand can be the tag: /Artifact /P1 BDC sets the flag, while the
               name in /Span <</X /Artifact>> BDC comes later and does not. */
            if (operands == 0)
                artifact_tag = !strcmp(name, "Artifact");
            ++operands;
            last_is_name = 1;
            continue;
        } else {
            while (i < n && !kw_pdf_is_ws(p[i]) && !kw_pdf_is_delim(p[i]))
                ++i;
            const size_t len = i - start;
            if (len == 0) {
                ++i;   /* a stray byte */
                continue;
            }
            const unsigned char *word = p + start;
            /* A word starting like a number, or one of the three constants below, is an operand;
               any other word is taken for an operator. */
            const int number = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
            if (!number && !scan_is(word, len, "true") && !scan_is(word, len, "false") && !scan_is(word, len, "null")) {
                /* An operator. */
                if (scan_is(word, len, "BI")) {
                    /* Past ID the data is binary: an artifact walk cannot
                     * read on and answers "maybe". */
                    if (w->want == WANT_ARTIFACTS)
                        return 1;
                    /* Not yet a hit: the image counts once ID follows. The flag needs no clearing,
                       since the walk ends at that ID. */
                    in_bi = 1;
                } else if (scan_is(word, len, "ID") && in_bi) {
                    return 1;
                } else if (scan_is(word, len, "Do") && last_is_name && !in_bi) {
                    /* `name` still holds the operand of this Do, because any other operand in
                       between would have cleared last_is_name. */
                    if (xobject_draws(ctx, res, name, w))
                        return 1;
                } else if (scan_is(word, len, "BDC") && artifact_tag && operands >= 2 && w->want == WANT_ARTIFACTS) {
                    return 1;
                }
                operands = 0;
                artifact_tag = 0;
                last_is_name = 0;
                continue;
            }
        }
        /* Any other operand. */
        if (operands == 0)
            artifact_tag = 0;
        /* Reached by strings, numbers, constants and the opening marks of arrays and dictionaries;
           names and operators went back to the top of the loop before. */
        ++operands;
        last_is_name = 0;
    }
    return 0;
}

/* A stream that cannot be decoded draws nothing, as in the interpreter. */
static int stream_draws(fz_context *ctx, pdf_obj *ref, pdf_obj *res, draws_walk *w)
{
    fz_buffer *buf = NULL;
    int found = 0;
    fz_var(buf);
    fz_var(found);
    fz_try(ctx) {
        buf = pdf_load_stream(ctx, ref);
        unsigned char *data = NULL;
        const size_t len = fz_buffer_storage(ctx, buf, &data);
        /* If the scan throws, this assignment does not happen and found stays 0. */
        found = bytes_draw(ctx, data, len, res, w);
    }
    fz_always(ctx)
        fz_drop_buffer(ctx, buf);
    fz_catch(ctx) {
        /* Running out of memory says nothing about the stream, so it goes up to the caller as a
           failure instead of passing for "draws nothing". */
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
    }
    return found;
}

/* Goes through the content streams in order and stops at the first hit. The walk state is shared
   by all of them, so the limit on forms holds for the page as a whole. */
static int page_draws(fz_context *ctx, pdf_document *doc, pdf_obj *page, void *arg)
{
    (void)doc;
    draws_walk w;
    memset(&w, 0, sizeof w);
    w.want = *(const int *)arg;
    pdf_obj *res = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
    pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    /* A Contents entry that is no array is treated as a list of one; when it is missing, the
       stream test below fails and the answer is 0. */
    const int n = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 1;
    for (int i = 0; i < n && i < 10000; ++i) {
        pdf_obj *ref = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, i) : contents;
        if (pdf_is_stream(ctx, ref) && stream_draws(ctx, ref, res, &w))
            return 1;
    }
    return 0;
}

/* Answers 1 when an image is reached, directly, inline or through nested forms, 0 when none is
   found and -1 on failure, so a caller must not take any nonzero value as yes. */
int kw_page_draws_images(kw_doc *doc, int page, kw_status *st)
{
    int want = WANT_IMAGES;
    return with_page(doc, page, st, page_draws, &want);
}

/* A 1 means "maybe": an inline image met before any mark also gives it, because the scan cannot go
   on behind the image data. Answers -1 on failure, like the image query. */
int kw_page_may_mark_artifacts(kw_doc *doc, int page, kw_status *st)
{
    int want = WANT_ARTIFACTS;
    return with_page(doc, page, st, page_draws, &want);
}
