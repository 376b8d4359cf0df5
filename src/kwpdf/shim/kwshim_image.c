/* Images drawn by page content, outside the page: an inline image as an
 * image object of a one-page document, and an image object's pixels. */
#include "kwshim_content.h"
#include "kwshim_internal.h"

#include <stdlib.h>
#include <string.h>

/* Bitmaps made here stay below this many pixels: the sizes are read from
 * the file. */
#define MAX_PIXELS (64 * 1024 * 1024)

/* The resources the inline image's colour space names are looked up in:
 * the form's own, else the page's (inherited from its ancestors). */
static pdf_obj *image_resources(fz_context *ctx, pdf_document *src, pdf_obj *page, int form)
{
    /* A form of 0 or less means the image stands in the page's own content. A form without a
       /Resources dictionary falls through to the page's, so names in it still resolve. */
    if (form > 0) {
        /* The document's table keeps the form: what it holds stays valid. */
        pdf_obj *obj = pdf_load_object(ctx, src, form);
        pdf_obj *res = pdf_dict_get(ctx, obj, PDF_NAME(Resources));
        pdf_drop_obj(ctx, obj);
        if (pdf_is_dict(ctx, res))
            return res;
    }
    return pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
}

/* Reads `bytes` from BI on as an inline image of src, stores it in dst as an image object and adds
   a page of w x h points that it fills. Page and form are object numbers in src. Answers the new
   page's number, or -1 with st filled. */
int kw_doc_page_from_inline_image(kw_doc *dst, kw_doc *src, int page, int form, const unsigned char *bytes,
                                  size_t len, float w, float h, kw_status *st)
{
    /* The size tests are written so that a NaN fails them too. Asking for more than two bytes
       leaves something to read after BI. */
    fz_context *ctx = kw_enter_checked(dst && src ? dst : NULL,
                                       bytes && len > 2 && !memcmp(bytes, "BI", 2) && w > 0 && h > 0 && w < 1e6f &&
                                           h < 1e6f,
                                       "not an inline image", st);
    if (!ctx)
        return -1;
    pdf_document *d = KW_DOC(dst), *s = KW_DOC(src);
    pdf_lexbuf lexbuf;
    pdf_lexbuf_init(ctx, &lexbuf, PDF_LEXBUF_SMALL);
    fz_stream *stm = NULL;
    pdf_obj *dict = NULL, *pageobj = NULL, *ref = NULL, *res = NULL;
    fz_image *image = NULL;
    fz_buffer *contents = NULL;
    int num = -1;
    fz_var(stm);
    fz_var(dict);
    fz_var(pageobj);
    fz_var(ref);
    fz_var(res);
    fz_var(image);
    fz_var(contents);
    fz_var(num);
    fz_try(ctx) {
        kw_check_num(ctx, s, page);
        if (form > 0)
            kw_check_num(ctx, s, form);
        pageobj = pdf_load_object(ctx, s, page);
        stm = fz_open_memory(ctx, bytes + 2, len - 2);
        /* The parser starts behind BI, so no opening << is expected. MuPDF ends such a dictionary
           at the ID keyword, which leaves the stream just before the white space in front of the
           image data. */
        dict = pdf_parse_dict(ctx, s, stm, &lexbuf);
        /* One white-space byte (or CR LF) ends ID. */
        int c = fz_read_byte(ctx, stm);
        /* A byte too many or too few here would shift the whole image data. After "ID\r\n" both
           bytes go; after "ID\n" the line feed was read above and nothing more is taken. */
        if (c == '\r' && fz_peek_byte(ctx, stm) == '\n')
            fz_read_byte(ctx, stm);
        image = pdf_load_inline_image(ctx, s, image_resources(ctx, s, pageobj, form), dict, stm);
        /* The product is taken in double, because two large int sides could overflow before the
           comparison. */
        if (image->w <= 0 || image->h <= 0 || (double)image->w * image->h > MAX_PIXELS)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the image has no usable size");
        ref = pdf_add_image(ctx, d, image);
        res = pdf_new_dict(ctx, d, 1);
        pdf_dict_puts(ctx, pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1), "X0", ref);
        contents = fz_new_buffer(ctx, 64);
        /* An image is drawn in the unit square, so the matrix scales it to the page: with w 200
           and h 100 its corner (1, 1) lands on (200, 100). */
        fz_append_printf(ctx, contents, "q %g 0 0 %g 0 0 cm /X0 Do Q\n", w, h);
        num = kw_insert_new_page(ctx, d, -1, fz_make_rect(0, 0, w, h), 0, res, contents);
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, contents);
        pdf_drop_obj(ctx, res);
        pdf_drop_obj(ctx, ref);
        fz_drop_image(ctx, image);
        pdf_drop_obj(ctx, dict);
        pdf_drop_obj(ctx, pageobj);
        fz_drop_stream(ctx, stm);
        pdf_lexbuf_fin(ctx, &lexbuf);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        num = -1;
    }
    return num;
}

/* Throws unless object num is an image XObject. */
static void check_image(fz_context *ctx, pdf_document *pdf, int num)
{
    kw_check_num(ctx, pdf, num);
    pdf_obj *ref = pdf_new_indirect(ctx, pdf, num, 0);
    /* The stream test comes first, since a plain dictionary can also carry /Subtype /Image but has
       no pixels to load. */
    int image = pdf_obj_num_is_stream(ctx, pdf, num) &&
                pdf_name_eq(ctx, pdf_dict_get(ctx, ref, PDF_NAME(Subtype)), PDF_NAME(Image));
    pdf_drop_obj(ctx, ref);
    if (!image)
        fz_throw(ctx, FZ_ERROR_GENERIC, "object %d is no image", num);
}

typedef struct image_query {
    int num;
    kw_image_facts *out;
} image_query;

static int image_facts(fz_context *ctx, pdf_document *pdf, void *arg)
{
    image_query *q = arg;
    check_image(ctx, pdf, q->num);
    pdf_obj *ref = pdf_new_indirect(ctx, pdf, q->num, 0);
    kw_cimage_facts(ctx, ref, q->out);   /* reads a loaded dictionary: throws nothing */
    pdf_drop_obj(ctx, ref);
    return 0;
}

int kw_image_info(kw_doc *doc, int num, kw_image_facts *out, kw_status *st)
{
    /* Cleared before anything can fail, so a caller that overlooks the status reads zeros. `out`
       must not be NULL. */
    memset(out, 0, sizeof *out);
    image_query q = {num, out};
    return kw_run(doc, st, image_facts, &q);
}

/* Answers the image as RGBA, four bytes a pixel and rows packed without padding, in a malloc'ed
   block the caller frees. On failure the answer is NULL and both sizes are 0. */
unsigned char *kw_image_rgba(kw_doc *doc, int num, int *w, int *h, kw_status *st)
{
    *w = *h = 0;
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return NULL;
    pdf_obj *ref = NULL;
    fz_image *image = NULL;
    fz_pixmap *pix = NULL, *rgb = NULL;
    unsigned char *out = NULL;
    fz_var(ref);
    fz_var(image);
    fz_var(pix);
    fz_var(rgb);
    fz_var(out);
    fz_try(ctx) {
        check_image(ctx, KW_DOC(doc), num);
        ref = pdf_new_indirect(ctx, KW_DOC(doc), num, 0);
        image = pdf_load_image(ctx, KW_DOC(doc), ref);
        if (image->w <= 0 || image->h <= 0 || (double)image->w * image->h > MAX_PIXELS)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the image has no usable size");
        /* Without a subarea or a matrix MuPDF decodes the whole image at its full size. */
        pix = fz_get_pixmap_from_image(ctx, image, NULL, NULL, NULL, NULL);
        /* A stencil mask is alpha alone: paint it black. */
        if (!pix->colorspace) {
            rgb = fz_new_pixmap(ctx, fz_device_rgb(ctx), pix->w, pix->h, NULL, 1);
            for (int y = 0; y < pix->h; ++y)
                for (int x = 0; x < pix->w; ++x) {
                    unsigned char *q = rgb->samples + (size_t)y * rgb->stride + (size_t)x * 4;
                    q[0] = q[1] = q[2] = 0;
                    /* The mask's sample becomes the alpha, and each pixmap is stepped by its own
                       stride. */
                    q[3] = pix->samples[(size_t)y * pix->stride + (size_t)x * (size_t)pix->n];
                }
        } else {
            rgb = fz_convert_pixmap(ctx, pix, fz_device_rgb(ctx), NULL, NULL, fz_default_color_params, 1);
        }
        /* Components for each pixel: 3 for plain RGB, 4 when the source had alpha, which the
           conversion keeps. */
        const int n = rgb->n;
        out = malloc((size_t)rgb->w * (size_t)rgb->h * 4);
        if (!out)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        for (int y = 0; y < rgb->h; ++y) {
            const unsigned char *p = rgb->samples + (size_t)y * rgb->stride;
            /* Rows are copied one by one because a pixmap's stride may be wider than its pixels,
               while the answer has exactly w * 4 bytes a row. */
            unsigned char *q = out + (size_t)y * (size_t)rgb->w * 4;
            for (int x = 0; x < rgb->w; ++x, p += n, q += 4) {
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
                q[3] = n > 3 ? p[3] : 255;
            }
        }
        *w = rgb->w;
        *h = rgb->h;
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, rgb);
        fz_drop_pixmap(ctx, pix);
        fz_drop_image(ctx, image);
        pdf_drop_obj(ctx, ref);
    }
    fz_catch(ctx) {
        free(out);
        out = NULL;
        *w = *h = 0;
        kw_caught(ctx, st, KW_ERR_GENERIC);
    }
    return out;
}
