/* Content-stream edits: new streams, swapping them into a page, encoding
 * text in a page's font and new image objects. */
#include "kwshim_content.h"
#include "kwshim_internal.h"

#include <stdlib.h>
#include <string.h>

/* Creates streams, forms and images in a document and ties them into pages through /Contents or
   the resource dictionaries. New objects are returned as object numbers, which the caller passes
   on to the functions that bind or swap them. Forms and raw images both start in
   kw_stream_new_flate and are then loaded again by number to complete their dictionaries. Changes
   to a page's resources go through own_resources, so that other pages sharing them keep theirs. A
   separate search turns Unicode text into the codes of a font. Failures are reported as -1 with
   the status filled in. */
int kw_stream_new_flate(kw_doc *doc, int like_num, const unsigned char *data, size_t len, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, data || len == 0, "no data", st);
    if (!ctx)
        return -1;
    pdf_document *pdf = KW_DOC(doc);
    pdf_obj *dict = NULL, *ref = NULL, *like = NULL;
    fz_buffer *buf = NULL;
    unsigned char *z = NULL;
    int num = -1;
    fz_var(dict);
    fz_var(ref);
    fz_var(like);
    fz_var(buf);
    fz_var(z);
    fz_var(num);
    fz_try(ctx) {
        if (like_num > 0) {
            kw_check_num(ctx, pdf, like_num);
            like = pdf_load_object(ctx, pdf, like_num);
        }
        /* The copy is shallow: a form's BBox, Matrix or Resources carry over, but nested objects
           remain shared with the model. Without a model, like is NULL and the stream starts from
           an empty dictionary. */
        dict = pdf_is_dict(ctx, like) ? pdf_copy_dict(ctx, like) : pdf_new_dict(ctx, pdf, 4);
        /* These four keys describe the model's bytes, not the new ones: the stored length, the
           filter with its parameters and the decoded length. */
        pdf_dict_del(ctx, dict, PDF_NAME(Length));
        pdf_dict_del(ctx, dict, PDF_NAME(DecodeParms));
        pdf_dict_del(ctx, dict, PDF_NAME(DL));
        pdf_dict_del(ctx, dict, PDF_NAME(Filter));
        size_t zlen = 0;
        /* Null data is accepted only with length 0, and the empty string then gives the compressor
           a valid pointer. */
        z = fz_new_deflated_data(ctx, &zlen, data ? data : (const unsigned char *)"", len, FZ_DEFLATE_DEFAULT);
        buf = fz_new_buffer_from_data(ctx, z, zlen);
        /* The buffer now owns the compressed bytes. Clearing z keeps the cleanup below from
           freeing them a second time. */
        z = NULL;
        pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
        ref = pdf_add_object(ctx, pdf, dict);
        /* The last argument says that the bytes are already compressed, so they are stored as they
           are and the FlateDecode filter set above stays. */
        pdf_update_stream(ctx, pdf, ref, buf, 1);
        num = pdf_to_num(ctx, ref);
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_free(ctx, z);
        fz_drop_buffer(ctx, buf);
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, dict);
        pdf_drop_obj(ctx, like);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        num = -1;
    }
    return num;
}

static int replace_in_contents(fz_context *ctx, pdf_document *pdf, pdf_obj *page, int old_num, pdf_obj *ref)
{
    pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    int done = 0;
    /* The array test sees through references, so it must come first: /Contents may itself be a
       reference to an array, whose number is not that of a stream. Every entry that matches is
       replaced, as a page may list one stream more than once. */
    if (pdf_is_array(ctx, contents)) {
        int n = pdf_array_len(ctx, contents);
        for (int i = 0; i < n; ++i)
            if (pdf_to_num(ctx, pdf_array_get(ctx, contents, i)) == old_num) {
                pdf_array_put(ctx, contents, i, ref);
                done = 1;
            }
    } else if (pdf_to_num(ctx, contents) == old_num) {
        pdf_dict_put(ctx, page, PDF_NAME(Contents), ref);
        done = 1;
    }
    (void)pdf;
    return done;
}

/* The page's own copy of subdictionary `key` of its resources, which may be
 * shared with other pages or inherited: both the resources and the
 * subdictionary are copied into the page first. Borrowed (the page holds it). */
static pdf_obj *own_resources(fz_context *ctx, pdf_document *pdf, pdf_obj *page, pdf_obj *key)
{
    /* Both copies are shallow. Only the subdictionary under key becomes the page's own; the others
       in the copied resources are still the shared objects and must not be changed through this
       page. */
    pdf_obj *old_res = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
    pdf_obj *res = pdf_is_dict(ctx, old_res) ? pdf_copy_dict(ctx, old_res) : pdf_new_dict(ctx, pdf, 2);
    pdf_dict_put_drop(ctx, page, PDF_NAME(Resources), res);
    /* Read from the copy, since the put above may have released the old resources if the page held
       the last reference to them. */
    pdf_obj *old_sub = pdf_dict_get(ctx, res, key);
    pdf_obj *sub = pdf_is_dict(ctx, old_sub) ? pdf_copy_dict(ctx, old_sub) : pdf_new_dict(ctx, pdf, 2);
    pdf_dict_put_drop(ctx, res, key, sub);
    return sub;
}

int kw_page_swap_stream(kw_doc *doc, int page, const char *name, int old_num, int new_num, kw_status *st)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return -1;
    pdf_document *pdf = KW_DOC(doc);
    pdf_obj *obj = NULL, *ref = NULL;
    int rc = -1;
    fz_var(obj);
    fz_var(ref);
    fz_var(rc);
    fz_try(ctx) {
        kw_check_num(ctx, pdf, page);
        kw_check_num(ctx, pdf, new_num);
        obj = pdf_load_object(ctx, pdf, page);
        if (!pdf_is_dict(ctx, obj))
            fz_throw(ctx, FZ_ERROR_GENERIC, "not a page");
        ref = pdf_new_indirect(ctx, pdf, new_num, 0);
        /* Without a name the stream is swapped in /Contents, and the result is 1 when old_num was
           found there and 0 when it was not. With a name the XObject entry is set and the result
           is 1. */
        if (!name || !*name) {
            rc = replace_in_contents(ctx, pdf, obj, old_num, ref);
        } else {
            pdf_obj *old_x = pdf_dict_get(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Resources)),
                                          PDF_NAME(XObject));
            /* The check runs before own_resources, so a mismatch leaves the page as it was. An
               old_num of 0 or less skips it and binds the name whatever it held. */
            if (old_num > 0 && pdf_to_num(ctx, pdf_dict_gets(ctx, old_x, name)) != old_num)
                fz_throw(ctx, FZ_ERROR_GENERIC, "the name does not hold that object");
            pdf_dict_puts(ctx, own_resources(ctx, pdf, obj, PDF_NAME(XObject)), name, ref);
            rc = 1;
        }
        kw_ok(st);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, obj);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}

/* Binds names[i] to object nums[i] under `key` of dict `sub`. */
static void bind_names(fz_context *ctx, pdf_document *pdf, pdf_obj *sub, const char *const *names, const int *nums,
                       int count)
{
    for (int i = 0; i < count; ++i) {
        /* Each pair is checked just before it is bound, so when one fails, the pairs before it are
           already in the dictionary. A name that is already there now points to the new object. */
        kw_check_num(ctx, pdf, nums[i]);
        if (!names[i] || !*names[i])
            fz_throw(ctx, FZ_ERROR_GENERIC, "a resource without a name");
        pdf_dict_puts_drop(ctx, sub, names[i], pdf_new_indirect(ctx, pdf, nums[i], 0));
    }
}

static int page_bind(kw_doc *doc, int page, pdf_obj *key, const char *const *names, const int *nums, int count,
                     kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, count >= 0 && (count == 0 || (names && nums)), "bad arguments", st);
    if (!ctx)
        return -1;
    pdf_document *pdf = KW_DOC(doc);
    pdf_obj *obj = NULL;
    int rc = -1;
    fz_var(obj);
    fz_var(rc);
    fz_try(ctx) {
        kw_check_num(ctx, pdf, page);
        obj = pdf_load_object(ctx, pdf, page);
        if (!pdf_is_dict(ctx, obj))
            fz_throw(ctx, FZ_ERROR_GENERIC, "not a page");
        /* own_resources runs before the names are looked at, so the page has its own copy of the
           subdictionary even when count is 0. */
        bind_names(ctx, pdf, own_resources(ctx, pdf, obj, key), names, nums, count);
        rc = 0;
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

int kw_page_add_fonts(kw_doc *doc, int page, const char *const *names, const int *nums, int count, kw_status *st)
{
    return page_bind(doc, page, PDF_NAME(Font), names, nums, count, st);
}

int kw_page_bind_xobjects(kw_doc *doc, int page, const char *const *names, const int *nums, int count, kw_status *st)
{
    return page_bind(doc, page, PDF_NAME(XObject), names, nums, count, st);
}

/* The resources that apply in a stream: form `owner`'s own, or the page's
 * (inherited from its ancestors) when owner is 0. Borrowed. */
static pdf_obj *resources_of(fz_context *ctx, pdf_document *pdf, int page, int owner)
{
    /* The callers check both numbers first. A form without Resources gives NULL here; the page's
       are not used in its place. */
    pdf_obj *obj = pdf_load_object(ctx, pdf, owner > 0 ? owner : page);
    /* The document's table keeps the object: what it holds stays valid. */
    pdf_obj *res = owner > 0 ? pdf_dict_get(ctx, obj, PDF_NAME(Resources))
                             : pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Resources));
    pdf_drop_obj(ctx, obj);
    return res;
}

typedef struct name_query {
    int page, owner;
    const char *name;
} name_query;

static int has_xobject(fz_context *ctx, pdf_document *pdf, void *arg)
{
    const name_query *q = arg;
    /* Thrown rather than answered with 0, so that a missing argument comes back as -1 and not as
       "no such XObject". */
    if (!q->name)
        fz_throw(ctx, FZ_ERROR_GENERIC, "no name");
    kw_check_num(ctx, pdf, q->page);
    if (q->owner > 0)
        kw_check_num(ctx, pdf, q->owner);
    pdf_obj *xobjs = pdf_dict_get(ctx, resources_of(ctx, pdf, q->page, q->owner), PDF_NAME(XObject));
    return pdf_dict_gets(ctx, xobjs, q->name) != NULL;
}

int kw_resources_have_xobject(kw_doc *doc, int page, int owner, const char *name, kw_status *st)
{
    name_query q = {page, owner, name};
    return kw_run(doc, st, has_xobject, &q);
}

/* Input and output in one: page, form, alpha and stem are read, while name is the caller's buffer,
   which bind_alpha fills with the name it chose. */
typedef struct alpha_args {
    int page, form;
    double alpha;
    const char *stem;
    char *name;
    size_t name_len;
} alpha_args;

static int bind_alpha(fz_context *ctx, pdf_document *pdf, void *arg)
{
    alpha_args *a = arg;
    /* The range test is written as a negation so that NaN, for which both comparisons are false,
       is refused too. */
    if (!a->stem || !*a->stem || !a->name || a->name_len < 2 || !(a->alpha >= 0 && a->alpha <= 1))
        fz_throw(ctx, FZ_ERROR_GENERIC, "bad arguments");
    kw_check_num(ctx, pdf, a->page);
    kw_check_num(ctx, pdf, a->form);
    /* Looked up with inheritance, because the page's own copy made later starts with these same
       entries and the new name must not hide one of them. */
    pdf_obj *taken = pdf_dict_get(ctx, resources_of(ctx, pdf, a->page, 0), PDF_NAME(ExtGState));
    a->name[0] = 0;
    /* An empty name marks a candidate as taken and keeps the loop going. With stem "GS" and GS0
       and GS1 in use, the third pass writes GS2 and stops. */
    for (int serial = 0; serial < 100000 && !a->name[0]; ++serial) {
        fz_snprintf(a->name, a->name_len, "%s%d", a->stem, serial);
        if (pdf_dict_gets(ctx, taken, a->name))
            a->name[0] = 0;
    }
    if (!a->name[0])
        fz_throw(ctx, FZ_ERROR_GENERIC, "no free graphics state name");
    /* Made before the try block and not assigned inside it, so it needs no fz_var, and the cleanup
       can drop it in every case. */
    pdf_obj *gs = pdf_new_dict(ctx, pdf, 3);
    pdf_obj *ref = NULL, *page = NULL, *form = NULL;
    fz_var(ref);
    fz_var(page);
    fz_var(form);
    fz_try(ctx) {
        form = pdf_load_object(ctx, pdf, a->form);
        if (!pdf_name_eq(ctx, pdf_dict_get(ctx, form, PDF_NAME(Subtype)), PDF_NAME(Form)))
            fz_throw(ctx, FZ_ERROR_GENERIC, "not a form");
        /* As a transparency group the form is composed first and the alpha then applies to the
           result, so overlapping parts do not show through each other. This replaces any Group the
           form had and takes effect wherever the form is drawn. */
        pdf_obj *group = pdf_dict_put_dict(ctx, form, PDF_NAME(Group), 2);
        pdf_dict_put(ctx, group, PDF_NAME(S), PDF_NAME(Transparency));
        pdf_dict_put(ctx, gs, PDF_NAME(Type), PDF_NAME(ExtGState));
        /* ca is the alpha for fills and CA the one for strokes; both get the same value. */
        pdf_dict_put_real(ctx, gs, PDF_NAME(ca), a->alpha);
        pdf_dict_put_real(ctx, gs, PDF_NAME(CA), a->alpha);
        ref = pdf_add_object(ctx, pdf, gs);
        page = pdf_load_object(ctx, pdf, a->page);
        if (!pdf_is_dict(ctx, page))
            fz_throw(ctx, FZ_ERROR_GENERIC, "not a page");
        /* The page is changed last, after the form and the page have passed their checks. */
        pdf_dict_puts(ctx, own_resources(ctx, pdf, page, PDF_NAME(ExtGState)), a->name, ref);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, gs);
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, page);
        pdf_drop_obj(ctx, form);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return 0;
}

int kw_page_bind_alpha(kw_doc *doc, int page, int form, double alpha, const char *stem, char *name,
                       size_t name_len, kw_status *st)
{
    alpha_args a = {page, form, alpha, stem, name, name_len};
    return kw_run(doc, st, bind_alpha, &a);
}

int kw_form_new(kw_doc *doc, int like_num, const unsigned char *data, size_t len, int page, int res_owner,
                const char *const *names, const int *nums, int count, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, count >= 0 && (count == 0 || (names && nums)), "bad arguments", st);
    if (!ctx)
        return -1;
    int num = kw_stream_new_flate(doc, like_num, data, len, st);
    /* With nothing to bind, the form is finished: it keeps the Resources copied from like_num, if
       there were any, and page and res_owner are not looked at. */
    if (num <= 0 || count == 0)
        return num;
    pdf_document *pdf = KW_DOC(doc);
    pdf_obj *obj = NULL;
    fz_var(obj);
    fz_var(num);
    fz_try(ctx) {
        kw_check_num(ctx, pdf, page);
        if (res_owner > 0)
            kw_check_num(ctx, pdf, res_owner);
        /* The form's own copy of the resources it drew with, so that the
         * names bound here reach no other stream. */
        pdf_obj *old = resources_of(ctx, pdf, page, res_owner);
        obj = pdf_load_object(ctx, pdf, num);
        pdf_obj *res = pdf_is_dict(ctx, old) ? pdf_copy_dict(ctx, old) : pdf_new_dict(ctx, pdf, 1);
        /* The form holds res from here on, and res holds xobjs below, so neither needs a drop of
           its own in the cleanup. */
        pdf_dict_put_drop(ctx, obj, PDF_NAME(Resources), res);
        pdf_obj *old_x = pdf_dict_get(ctx, res, PDF_NAME(XObject));
        pdf_obj *xobjs = pdf_is_dict(ctx, old_x) ? pdf_copy_dict(ctx, old_x) : pdf_new_dict(ctx, pdf, 1);
        pdf_dict_put_drop(ctx, res, PDF_NAME(XObject), xobjs);
        bind_names(ctx, pdf, xobjs, names, nums, count);
        kw_ok(st);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, obj);
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        num = -1;
    }
    return num;
}

typedef struct prune_query {
    int holder, is_page, count;
    const char *const *keep;
} prune_query;

static int kept_name(const prune_query *q, const char *name)
{
    /* Null entries in keep are passed over, so they protect no name. */
    for (int k = 0; k < q->count; ++k)
        if (q->keep[k] && strcmp(q->keep[k], name) == 0)
            return 1;
    return 0;
}

static int prune_xobjects(fz_context *ctx, pdf_document *pdf, void *arg)
{
    const prune_query *q = arg;
    kw_check_num(ctx, pdf, q->holder);
    pdf_obj *obj = pdf_load_object(ctx, pdf, q->holder);
    /* The document's table keeps the object: what it holds stays valid. */
    pdf_drop_obj(ctx, obj);
    pdf_obj *res = q->is_page ? pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Resources))
                              : pdf_dict_get(ctx, obj, PDF_NAME(Resources));
    pdf_obj *xobjs = pdf_dict_get(ctx, res, PDF_NAME(XObject));
    if (!pdf_is_dict(ctx, xobjs))
        return 0;
    int undrawn = 0;
    /* Counted before anything is changed, so that a page with nothing to remove is not given
       copies of its resources. */
    for (int i = 0; i < pdf_dict_len(ctx, xobjs); ++i)
        undrawn += !kept_name(q, pdf_to_name(ctx, pdf_dict_get_key(ctx, xobjs, i)));
    if (undrawn == 0)
        return 0;
    /* The dictionary may be edited in place only if the holder has Resources of its own and
       neither these nor the XObject dictionary is a reference, because another page or form could
       point to the same object. */
    const int own = res == pdf_dict_get(ctx, obj, PDF_NAME(Resources)) && !pdf_is_indirect(ctx, res)
        && !pdf_is_indirect(ctx, xobjs);
    if (!own) {
        /* Shared or inherited: other pages keep them as they are, and the
         * page gets a copy of its own to take the names out of. A form's
         * may be another's too and stays. */
        if (!q->is_page)
            return 0;
        xobjs = own_resources(ctx, pdf, obj, PDF_NAME(XObject));
    }
    int removed = 0;
    /* Walking down from the end means that whatever a deletion moves into the gap has already been
       looked at. */
    for (int i = pdf_dict_len(ctx, xobjs) - 1; i >= 0; --i) {
        const char *name = pdf_to_name(ctx, pdf_dict_get_key(ctx, xobjs, i));
        if (!kept_name(q, name)) {
            /* The key's own string goes with the entry. */
            char copy[256];
            fz_strlcpy(copy, name, sizeof copy);
            pdf_dict_dels(ctx, xobjs, copy);
            ++removed;
        }
    }
    return removed;
}

int kw_prune_xobjects(kw_doc *doc, int holder, int is_page, const char *const *keep, int count, kw_status *st)
{
    prune_query q = {holder, is_page, count, keep};
    /* A count of 0 is valid and removes every XObject name, with or without a keep array. */
    if (count < 0 || (count > 0 && !keep)) {
        kw_fail(st, KW_ERR_ARGUMENT, "bad arguments");
        return -1;
    }
    return kw_run(doc, st, prune_xobjects, &q);
}

/* The Unicode of one code of the font, 0 when none. */
static int code_unicode(fz_context *ctx, pdf_font_desc *desc, unsigned int code, int *cid_out)
{
    /* A font without an encoding map uses the code itself as the character id. */
    int cid = desc->encoding ? pdf_lookup_cmap(desc->encoding, code) : (int)code;
    *cid_out = cid;
    if (cid < 0)
        return 0;
    int ucs[8];
    int n = desc->to_unicode ? pdf_lookup_cmap_full(desc->to_unicode, (unsigned int)cid, ucs) : 0;
    /* Only a mapping to exactly one character counts. A ligature code that stands for three
       characters gives n = 3, skips the fallback below as well and ends as 0. */
    if (n == 1)
        return ucs[0];
    /* The font's own table is asked only when the ToUnicode map has no entry for the id. */
    if (n <= 0 && (size_t)cid < desc->cid_to_ucs_len)
        return desc->cid_to_ucs[cid];
    (void)ctx;
    return 0;
}

int kw_font_encode(kw_doc *doc, int font_num, const int *ucs, int n, unsigned int *codes, int *code_lens,
                   float *widths, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, n >= 0 && (n == 0 || (ucs && codes && code_lens && widths)),
                                       "bad arguments", st);
    if (!ctx)
        return -1;
    pdf_document *pdf = KW_DOC(doc);
    pdf_obj *font = NULL;
    pdf_font_desc *desc = NULL;
    int done = -1;
    fz_var(font);
    fz_var(desc);
    fz_var(done);
    fz_try(ctx) {
        kw_check_num(ctx, pdf, font_num);
        /* Through a reference: the font store keys on it (see kw_page_content). */
        font = pdf_new_indirect(ctx, pdf, font_num, 0);
        desc = pdf_load_font(ctx, pdf, NULL, font);
        /* The longest code space of the encoding sets the code length, and all the codes returned
           are given that one length. */
        int bytes = 1;
        if (desc->encoding)
            for (int i = 0; i < desc->encoding->codespace_len; ++i)
                if (desc->encoding->codespace[i].n > bytes)
                    bytes = desc->encoding->codespace[i].n;
        if (bytes > 2)
            bytes = 2;   /* wider code spaces are not searched */
        /* One byte allows codes 0 to 255, two bytes 0 to 65535. The search below runs through this
           range again for each character, so a long text in a two-byte font is costly. */
        unsigned int limit = bytes == 1 ? 256u : 65536u;
        done = 0;
        for (int k = 0; k < n; ++k) {
            int found = 0;
            /* The lowest code wins when several stand for the same character. */
            for (unsigned int code = 0; code < limit && !found; ++code) {
                int cid = 0;
                if (code_unicode(ctx, desc, code, &cid) == ucs[k]) {
                    codes[k] = code;
                    code_lens[k] = bytes;
                    /* The advance along the writing direction: horizontal metrics for mode 0,
                       vertical ones otherwise, both in thousandths of the font size. */
                    widths[k] = desc->wmode == 0 ? (float)pdf_lookup_hmtx(ctx, desc, cid).w
                                                 : (float)pdf_lookup_vmtx(ctx, desc, cid).w;
                    found = 1;
                }
            }
            /* Stops at the first character the font cannot show. The result is the length of the
               encoded prefix, so a result below n is also the index of that character, and the
               outputs from there on are not set. */
            if (!found)
                break;
            ++done;
        }
        kw_ok(st);
    }
    fz_always(ctx) {
        pdf_drop_font(ctx, desc);
        pdf_drop_obj(ctx, font);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        done = -1;
    }
    return done;
}

static int image_new(kw_doc *doc, const unsigned char *pixels, int w, int h, int comps, int bpc, kw_status *st)
{
    /* One bit per sample is allowed only with a single component. The caller must supply as many
       bytes as the length computed below, since the size of pixels cannot be checked. */
    fz_context *ctx = kw_enter_checked(doc, pixels && w > 0 && h > 0 && w <= 65536 && h <= 65536 &&
                                                (comps == 1 || comps == 3) && (bpc == 8 || (bpc == 1 && comps == 1)),
                                       "bad image", st);
    if (!ctx)
        return -1;
    /* Rows of one-bit pixels are padded to whole bytes: 10 pixels take 2 bytes, so 4 rows take 8.
       At 8 bits with 3 components the same image takes 10 * 4 * 3 = 120. The casts keep the
       products out of int. */
    size_t len = bpc == 1 ? ((size_t)w + 7) / 8 * (size_t)h : (size_t)w * (size_t)h * (size_t)comps;
    int num = kw_stream_new_flate(doc, 0, pixels, len, st);
    if (num <= 0)
        return -1;
    pdf_document *pdf = KW_DOC(doc);
    pdf_obj *obj = NULL;
    fz_var(obj);
    fz_try(ctx) {
        /* The stream exists with only its filter and length, so the keys that make it an image are
           added to the loaded object. */
        obj = pdf_load_object(ctx, pdf, num);
        pdf_dict_put(ctx, obj, PDF_NAME(Type), PDF_NAME(XObject));
        pdf_dict_put(ctx, obj, PDF_NAME(Subtype), PDF_NAME(Image));
        pdf_dict_put_int(ctx, obj, PDF_NAME(Width), w);
        pdf_dict_put_int(ctx, obj, PDF_NAME(Height), h);
        pdf_dict_put_int(ctx, obj, PDF_NAME(BitsPerComponent), bpc);
        pdf_dict_put(ctx, obj, PDF_NAME(ColorSpace), comps == 1 ? PDF_NAME(DeviceGray) : PDF_NAME(DeviceRGB));
        kw_ok(st);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, obj);
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        num = -1;
    }
    return num;
}

int kw_image_new_dct(kw_doc *doc, const unsigned char *jpeg, size_t len, int w, int h, int comps, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, jpeg && len > 0 && w > 0 && h > 0 && w <= 65536 && h <= 65536 &&
                                                (comps == 1 || comps == 3),
                                       "bad image", st);
    if (!ctx)
        return -1;
    pdf_document *pdf = KW_DOC(doc);
    pdf_obj *dict = NULL, *ref = NULL;
    fz_buffer *buf = NULL;
    int num = -1;
    fz_var(dict);
    fz_var(ref);
    fz_var(buf);
    fz_var(num);
    fz_try(ctx) {
        dict = pdf_new_dict(ctx, pdf, 7);
        pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
        pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Image));
        /* The JPEG data is not parsed here. Width, height and component count are written as
           given, so the caller must take them from the same data. */
        pdf_dict_put_int(ctx, dict, PDF_NAME(Width), w);
        pdf_dict_put_int(ctx, dict, PDF_NAME(Height), h);
        pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerComponent), 8);
        pdf_dict_put(ctx, dict, PDF_NAME(ColorSpace), comps == 1 ? PDF_NAME(DeviceGray) : PDF_NAME(DeviceRGB));
        pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(DCTDecode));
        buf = fz_new_buffer_from_copied_data(ctx, jpeg, len);
        /* Already compressed: written as it is. */
        ref = pdf_add_stream(ctx, pdf, buf, dict, 1);
        num = pdf_to_num(ctx, ref);
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buf);
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, dict);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        num = -1;
    }
    return num;
}

int kw_image_new(kw_doc *doc, const unsigned char *pixels, int w, int h, int comps, kw_status *st)
{
    return image_new(doc, pixels, w, h, comps, 8, st);
}

int kw_image_new_bilevel(kw_doc *doc, const unsigned char *rows, int w, int h, kw_status *st)
{
    /* Rows start on byte boundaries with the leftmost pixel in the highest bit. In DeviceGray a 0
       bit is black and a 1 bit white. */
    return image_new(doc, rows, w, h, 1, 1, st);
}

int kw_page_add_contents(kw_doc *doc, int page, int num, int at_start, int pre, kw_status *st)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return -1;
    pdf_document *pdf = KW_DOC(doc);
    pdf_obj *obj = NULL, *contents = NULL, *ref = NULL, *pre_ref = NULL;
    int rc = -1;
    fz_var(obj);
    fz_var(contents);
    fz_var(ref);
    fz_var(pre_ref);
    fz_var(rc);
    fz_try(ctx) {
        kw_check_num(ctx, pdf, page);
        kw_check_num(ctx, pdf, num);
        if (pre > 0)
            kw_check_num(ctx, pdf, pre);
        obj = pdf_load_object(ctx, pdf, page);
        if (!pdf_is_dict(ctx, obj))
            fz_throw(ctx, FZ_ERROR_GENERIC, "not a page");
        pdf_obj *old = pdf_dict_get(ctx, obj, PDF_NAME(Contents));
        /* /Contents may be an array, a single stream or missing, which gives n as the array
           length, 1 or 0. */
        int n = pdf_is_array(ctx, old) ? pdf_array_len(ctx, old) : old ? 1 : 0;
        /* Readers skip what is no stream; content written after it would
         * stand on damage nobody can see. */
        for (int i = 0; i < n; ++i)
            if (!pdf_is_stream(ctx, pdf_is_array(ctx, old) ? pdf_array_get(ctx, old, i) : old))
                fz_throw(ctx, FZ_ERROR_GENERIC, "the page's content is damaged: an entry of /Contents is no stream");
        ref = pdf_new_indirect(ctx, pdf, num, 0);
        pre_ref = pre > 0 ? pdf_new_indirect(ctx, pdf, pre, 0) : NULL;
        /* A new array is built instead of extending the old one, which may be an object that other
           pages refer to as well. The entries are references, so the streams themselves are not
           copied. */
        contents = pdf_new_array(ctx, pdf, n + 2);
        /* pre comes first wherever num goes. With old contents 5 and 6, num 9 and pre 8, the order
           is 8 9 5 6 at the start and 8 5 6 9 at the end. */
        if (pre_ref)
            pdf_array_push(ctx, contents, pre_ref);
        if (at_start)
            pdf_array_push(ctx, contents, ref);
        for (int i = 0; i < n; ++i)
            pdf_array_push(ctx, contents, pdf_is_array(ctx, old) ? pdf_array_get(ctx, old, i) : old);
        if (!at_start)
            pdf_array_push(ctx, contents, ref);
        /* The page changes only here, after all the checks, so a failure before this leaves its
           content as it was. */
        pdf_dict_put(ctx, obj, PDF_NAME(Contents), contents);
        rc = 0;
        kw_ok(st);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, pre_ref);
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, contents);
        pdf_drop_obj(ctx, obj);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}
