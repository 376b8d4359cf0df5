/* Image filters applied to a document before it is written: grey
 * conversion and downsampling of the images its pages show. */
#include "kwshim_internal.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

typedef struct filter_state {
    int grey;
    int max_ppi;
    /* Images already replaced: old object number -> new reference, found
     * through `slots` (one for each number the table held at the start,
     * 1 + the index of its new reference there, 0 when none). */
    int *slots;
    int slot_count;
    pdf_obj **new_refs;
    int count;
    int cap;
    int changed;
    /* The forms met on the page being filtered, marked until the page is
     * done: a form met again there is not read again. Marked only along
     * the path walked, forms naming the next one twice doubled the work at
     * every level. */
    kw_marks forms;
} filter_state;

static pdf_obj *replaced(filter_state *s, int num)
{
    return num > 0 && num < s->slot_count && s->slots[num] ? s->new_refs[s->slots[num] - 1] : NULL;
}

static void remember(fz_context *ctx, filter_state *s, int num, pdf_obj *ref)
{
    if (num <= 0)
        return;
    if (num >= s->slot_count) {
        /* An image this filter added, met again. */
        const int grown = num + 1 > 2 * s->slot_count ? num + 1 : 2 * s->slot_count;
        s->slots = fz_realloc_array(ctx, s->slots, grown, int);
        memset(s->slots + s->slot_count, 0, sizeof(int) * (size_t)(grown - s->slot_count));
        s->slot_count = grown;
    }
    if (s->count == s->cap) {
        int cap = s->cap ? s->cap * 2 : 16;
        s->new_refs = fz_realloc_array(ctx, s->new_refs, cap, pdf_obj *);
        s->cap = cap;
    }
    s->new_refs[s->count] = pdf_keep_obj(ctx, ref);
    s->count++;
    s->slots[num] = s->count;
}

/* Area average of src into a w x h pixmap of the same colour space. */
static fz_pixmap *downsample(fz_context *ctx, fz_pixmap *src, int w, int h)
{
    const int sw = fz_pixmap_width(ctx, src), sh = fz_pixmap_height(ctx, src);
    const int n = fz_pixmap_components(ctx, src);
    const int alpha = fz_pixmap_alpha(ctx, src);
    const ptrdiff_t sstride = fz_pixmap_stride(ctx, src);
    const unsigned char *ss = fz_pixmap_samples(ctx, src);
    fz_pixmap *dst = fz_new_pixmap(ctx, fz_pixmap_colorspace(ctx, src), w, h, NULL, alpha);
    const ptrdiff_t dstride = fz_pixmap_stride(ctx, dst);
    unsigned char *ds = fz_pixmap_samples(ctx, dst);
    unsigned int sum[FZ_MAX_COLORS + 1];
    for (int y = 0; y < h; ++y) {
        const int y0 = (int)((long long)y * sh / h), y1 = (int)((long long)(y + 1) * sh / h);
        for (int x = 0; x < w; ++x) {
            const int x0 = (int)((long long)x * sw / w), x1 = (int)((long long)(x + 1) * sw / w);
            unsigned int cells = 0;
            for (int k = 0; k < n; ++k)
                sum[k] = 0;
            for (int yy = y0; yy < (y1 > y0 ? y1 : y0 + 1); ++yy) {
                const unsigned char *row = ss + yy * sstride;
                for (int xx = x0; xx < (x1 > x0 ? x1 : x0 + 1); ++xx) {
                    for (int k = 0; k < n; ++k)
                        sum[k] += row[xx * n + k];
                    cells++;
                }
            }
            unsigned char *out = ds + y * dstride + x * n;
            for (int k = 0; k < n; ++k)
                out[k] = (unsigned char)((sum[k] + cells / 2) / cells);
        }
    }
    return dst;
}

/* The filtered copy of an image object, or NULL when it needs no change. */
static pdf_obj *filter_image(fz_context *ctx, pdf_document *doc, pdf_obj *obj, float page_pts, filter_state *s)
{
    if (pdf_dict_get_bool(ctx, obj, PDF_NAME(ImageMask)))
        return NULL; /* a stencil has no colours and no resolution of its own */
    fz_image *image = NULL, *mask = NULL, *result = NULL;
    fz_pixmap *pix = NULL, *tmp = NULL;
    pdf_obj *ref = NULL;
    fz_var(image);
    fz_var(mask);
    fz_var(result);
    fz_var(pix);
    fz_var(tmp);
    fz_var(ref);
    fz_try(ctx)
    {
        image = pdf_load_image(ctx, doc, obj);
        const int w = image->w, h = image->h;
        const int colored = image->colorspace && fz_colorspace_n(ctx, image->colorspace) > 1;
        const int to_grey = s->grey && colored;
        int nw = w, nh = h;
        if (s->max_ppi > 0 && page_pts > 0) {
            /* The most pixels the image needs: the page's larger side at
             * the filter's resolution. */
            const double limit = s->max_ppi * page_pts / 72.0;
            const int longest = w > h ? w : h;
            if (longest > limit) {
                const double scale = limit / longest;
                nw = (int)fmax(1, floor(w * scale + 0.5));
                nh = (int)fmax(1, floor(h * scale + 0.5));
            }
        }
        if (to_grey || nw != w || nh != h) {
            pix = fz_get_unscaled_pixmap_from_image(ctx, image);
            if (to_grey || fz_colorspace_type(ctx, fz_pixmap_colorspace(ctx, pix)) == FZ_COLORSPACE_INDEXED) {
                fz_colorspace *target = to_grey ? fz_device_gray(ctx) : fz_device_rgb(ctx);
                tmp = fz_convert_pixmap(ctx, pix, target, NULL, NULL, fz_default_color_params, 1);
                fz_drop_pixmap(ctx, pix);
                pix = tmp;
                tmp = NULL;
            }
            if (nw != fz_pixmap_width(ctx, pix) || nh != fz_pixmap_height(ctx, pix)) {
                tmp = downsample(ctx, pix, nw, nh);
                fz_drop_pixmap(ctx, pix);
                pix = tmp;
                tmp = NULL;
            }
            mask = image->mask ? fz_keep_image(ctx, image->mask) : NULL;
            result = fz_new_image_from_pixmap(ctx, pix, mask);
            ref = pdf_add_image(ctx, doc, result);
        }
    }
    fz_always(ctx)
    {
        fz_drop_image(ctx, result);
        fz_drop_image(ctx, mask);
        fz_drop_pixmap(ctx, tmp);
        fz_drop_pixmap(ctx, pix);
        fz_drop_image(ctx, image);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, ref);
        /* An image that cannot be decoded is written as it is. */
        fz_warn(ctx, "image filter skipped an image");
        return NULL;
    }
    return ref;
}

static void filter_resources(fz_context *ctx, pdf_document *doc, pdf_obj *res, float page_pts, filter_state *s)
{
    pdf_obj *xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
    const int n = pdf_dict_len(ctx, xobjects);
    for (int i = 0; i < n; ++i) {
        pdf_obj *key = pdf_dict_get_key(ctx, xobjects, i);
        pdf_obj *value = pdf_dict_get_val(ctx, xobjects, i);
        pdf_obj *subtype = pdf_dict_get(ctx, value, PDF_NAME(Subtype));
        if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) {
            const int num = pdf_to_num(ctx, value);
            pdf_obj *done = num > 0 ? replaced(s, num) : NULL;
            if (!done) {
                pdf_obj *ref = filter_image(ctx, doc, value, page_pts, s);
                if (!ref)
                    continue;
                fz_try(ctx)
                    if (num > 0)
                        remember(ctx, s, num, ref);
                fz_always(ctx)
                    pdf_drop_obj(ctx, ref);
                fz_catch(ctx)
                    fz_rethrow(ctx);
                done = num > 0 ? replaced(s, num) : NULL;
                if (!done) {
                    /* A direct image object (not allowed, but seen). */
                    continue;
                }
            }
            pdf_dict_put(ctx, xobjects, key, done);
            s->changed = 1;
        } else if (pdf_name_eq(ctx, subtype, PDF_NAME(Form))) {
            /* Forms may be shared and may nest; each is visited once on
             * each page, and a loop is cut. */
            if (pdf_is_dict(ctx, value) && kw_mark(ctx, &s->forms, value))
                filter_resources(ctx, doc, pdf_dict_get(ctx, value, PDF_NAME(Resources)), page_pts, s);
        }
    }
}

typedef struct filter_arg {
    int grey;
    int max_ppi;
    int changed;
} filter_arg;

static int run_filter(fz_context *ctx, pdf_document *doc, void *arg)
{
    filter_arg *a = (filter_arg *)arg;
    filter_state s;
    memset(&s, 0, sizeof s);
    s.grey = a->grey;
    s.max_ppi = a->max_ppi;
    int *nums = NULL;
    pdf_obj *page = NULL;
    fz_var(s);
    fz_var(nums);
    fz_var(page);
    fz_try(ctx)
    {
        s.slot_count = pdf_xref_len(ctx, doc);
        s.slots = fz_calloc(ctx, (size_t)s.slot_count, sizeof(int));
        /* The pages by their numbers, from one walk of the tree: each
         * looked up by its index walked the tree again. */
        int pages = 0;
        nums = kw_tree_page_nums(ctx, doc, &pages);
        for (int i = 0; i < pages; ++i) {
            page = nums[i] > 0 ? pdf_load_object(ctx, doc, nums[i])
                               : pdf_keep_obj(ctx, pdf_lookup_page_obj(ctx, doc, i));
            fz_rect box = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
            const float w = box.x1 - box.x0, h = box.y1 - box.y0;
            const float longest = fabsf(w) > fabsf(h) ? fabsf(w) : fabsf(h);
            filter_resources(ctx, doc, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources)),
                             longest > 0 ? longest : 792, &s);
            kw_unmark_all(ctx, &s.forms);
            pdf_drop_obj(ctx, page);
            page = NULL;
        }
    }
    fz_always(ctx)
    {
        kw_unmark_all(ctx, &s.forms);
        pdf_drop_obj(ctx, page);
        free(nums);
        for (int i = 0; i < s.count; ++i)
            pdf_drop_obj(ctx, s.new_refs[i]);
        fz_free(ctx, s.slots);
        fz_free(ctx, s.new_refs);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    a->changed = s.changed;
    return s.changed;
}

int kw_doc_filter_images(kw_doc *doc, int grey, int max_ppi, kw_status *st)
{
    filter_arg a = {grey, max_ppi, 0};
    return kw_run(doc, st, run_filter, &a);
}
