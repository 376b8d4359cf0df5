/* Composing one-page PDFs: other pages placed as Form XObjects, so that
 * existing PDF stays vector on its way into new PDF. */
#include "kwshim_compose.h"
#include "kwshim_internal.h"

#include <math.h>
#include <string.h>

/* Deals with page content in three ways: drawing a display list into a caller's pixel buffer,
   scanning a page's operators for one that paints, and building a page that draws existing Form
   XObjects. The public functions enter a MuPDF context first, report the outcome through st and
   turn a thrown error into a return value, so callers never need MuPDF's exception handling. A
   page is built layer by layer: a usable layer adds its names to one resource dictionary and its
   operators to one content buffer, and both go into the new page at the end. */
enum { MAX_LAYERS = 100000 };

/* The pixmap wraps rgba instead of copying it, so rows must be packed: a width of 100 needs a
   stride of exactly 400. Anything else is refused before drawing starts. */
static int render_transparent(kw_dlist *list, kw_matrix m, unsigned char *rgba, int w, int h, int stride,
                              kw_status *st)
{
    fz_context *ctx = kw_enter_checked(list, rgba && w > 0 && h > 0 && stride == w * 4, "bad render target", st);
    if (!ctx)
        return -1;
    fz_pixmap *pix = NULL;
    fz_device *dev = NULL;
    fz_path *box = NULL;
    int rc = 0;
    fz_var(pix);
    fz_var(dev);
    fz_var(box);
    fz_try(ctx) {
        pix = fz_new_pixmap_with_bbox_and_data(ctx, fz_device_rgb(ctx), fz_make_irect(0, 0, w, h), NULL, 1, rgba);
        /* The caller's buffer may hold old pixels; clearing zeroes colour and alpha alike, so what
           the list leaves untouched stays transparent. */
        fz_clear_pixmap(ctx, pix);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_matrix ctm = fz_make_matrix(m.a, m.b, m.c, m.d, m.e, m.f);
        fz_rect area = fz_make_rect(0, 0, (float)w, (float)h);
        /* Only what lies inside the page's box shows, whatever the matrix. */
        fz_rect bounds = fz_bound_display_list(ctx, list->list);
        box = fz_new_path(ctx);
        fz_rectto(ctx, box, bounds.x0, bounds.y0, bounds.x1, bounds.y1);
        fz_clip_path(ctx, dev, box, 0, ctm, area);
        fz_run_display_list(ctx, list->list, dev, ctm, area, NULL);
        fz_pop_clip(ctx, dev);
        fz_close_device(ctx, dev);
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_drop_path(ctx, box);
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}

/* The inner function catches its own errors and returns normally, so the previous domain is
   restored on failure too. A null list keeps the current domain and is refused inside. */
int kw_dlist_render_transparent(kw_dlist *list, kw_matrix m, unsigned char *rgba, int w, int h, int stride,
                                kw_status *st)
{
    const int previous = kw_domain_enter(list ? list->domain : kw_domain_current());
    const int rc = render_transparent(list, m, rgba, w, h, stride, st);
    kw_domain_leave(previous);
    return rc;
}

static int is_paint_operator(const char *op)
{
    static const char *const ops[] = {"S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "sh", "Do",
                                      "Tj", "TJ", "'", "\"", "BI", NULL};
    for (int i = 0; ops[i]; ++i)
        if (!strcmp(op, ops[i]))
            return 1;
    return 0;
}

/* Answers -1 only when the context cannot be entered. A read error answers 1 with the error in st,
   and a page without Contents answers 0. */
int kw_page_paints(kw_doc *doc, int page_index, kw_status *st)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return -1;
    fz_stream *stm = NULL;
    pdf_lexbuf buf;
    int paints = 0;
    pdf_lexbuf_init(ctx, &buf, PDF_LEXBUF_SMALL);
    fz_var(stm);
    fz_var(paints);
    fz_try(ctx) {
        pdf_obj *page = pdf_lookup_page_obj(ctx, KW_DOC(doc), page_index);
        pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
        if (contents) {
            stm = pdf_open_contents_stream(ctx, KW_DOC(doc), contents);
            /* The first painting operator settles the answer. As BI counts as one, the scan stops
               before an inline image's binary data, which would not lex as tokens. */
            for (;;) {
                pdf_token t = pdf_lex(ctx, stm, &buf);
                if (t == PDF_TOK_EOF)
                    break;
                if (t == PDF_TOK_KEYWORD && is_paint_operator(buf.scratch)) {
                    paints = 1;
                    break;
                }
            }
        }
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
        pdf_lexbuf_fin(ctx, &buf);
    }
    fz_catch(ctx) {
        /* Content we cannot read is kept: it may still show something. */
        kw_caught(ctx, st, KW_ERR_GENERIC);
        paints = 1;
    }
    return paints;
}

/* NULL stands for normal blending and for unknown values alike; the caller then writes no BM
   entry. */
static const char *blend_name(int blend)
{
    switch (blend) {
    case KW_BLEND_MULTIPLY: return "Multiply";
    case KW_BLEND_DARKEN: return "Darken";
    default: return NULL;
    }
}

/* PDF has no notation for NaN or infinity, so such a matrix must not reach the printed cm
   operator. */
static int finite_matrix(kw_matrix m)
{
    return isfinite(m.a) && isfinite(m.b) && isfinite(m.c) && isfinite(m.d) && isfinite(m.e) && isfinite(m.f);
}

/* A layer that cannot be drawn is skipped rather than failing the page, and a count of 0 gives an
   empty page, the one case where layers may be NULL. */
int kw_compose_page(kw_doc *doc, kw_rect mediabox, const kw_layer *layers, int count, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, count >= 0 && count <= MAX_LAYERS && (count == 0 || layers), "no document", st);
    if (!ctx)
        return -1;
    pdf_obj *res = NULL;
    fz_buffer *buf = NULL;
    int num = -1;
    fz_var(res);
    fz_var(buf);
    fz_var(num);
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(doc);
        res = pdf_new_dict(ctx, pdf, 2);
        pdf_obj *xobjs = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), count > 0 ? count : 1);
        pdf_obj *states = pdf_dict_put_dict(ctx, res, PDF_NAME(ExtGState), 1);
        buf = fz_new_buffer(ctx, 256);
        for (int i = 0; i < count; ++i) {
            const kw_layer *l = &layers[i];
            if (l->xobj <= 0 || !pdf_obj_num_is_stream(ctx, pdf, l->xobj) || !finite_matrix(l->cm))
                continue;
            char name[32];
            pdf_obj *ref = pdf_new_indirect(ctx, pdf, l->xobj, 0);
            /* Names come from the layer's index, so they stay unique when layers are skipped: with
               layer 1 unusable, the page has X0 and X2. */
            fz_snprintf(name, sizeof name, "X%d", i);
            pdf_dict_puts_drop(ctx, xobjs, name, ref);
            fz_append_string(ctx, buf, "q\n");
            /* The clip is in page space, so it has to be written before cm changes the
               coordinates; n then ends the path without painting it. */
            if (l->clip && l->clip[0]) {
                fz_append_string(ctx, buf, l->clip);
                fz_append_string(ctx, buf, " n\n");
            }
            /* Out-of-range opacity is clamped and a non-finite one counts as opaque: 1.5 gives 1,
               -0.2 gives 0, NaN gives 1. */
            float alpha = isfinite(l->alpha) ? fminf(fmaxf(l->alpha, 0.f), 1.f) : 1.f;
            const char *blend = blend_name(l->blend);
            if (alpha < 1 || blend) {
                char gsname[32];
                fz_snprintf(gsname, sizeof gsname, "G%d", i);
                pdf_obj *gs = pdf_dict_puts_dict(ctx, states, gsname, 3);
                if (alpha < 1) {
                    pdf_dict_put_real(ctx, gs, PDF_NAME(CA), alpha);
                    pdf_dict_put_real(ctx, gs, PDF_NAME(ca), alpha);
                    /* A form drawn at less than full opacity blends as one
                     * picture, not object by object. */
                    pdf_obj *form = pdf_load_object(ctx, pdf, l->xobj);
                    /* The group is added to the form object itself, so other uses of the same form
                       in this document see it too. A group already there is kept. */
                    if (!pdf_is_dict(ctx, pdf_dict_get(ctx, form, PDF_NAME(Group)))) {
                        pdf_obj *group = pdf_dict_put_dict(ctx, form, PDF_NAME(Group), 2);
                        pdf_dict_put(ctx, group, PDF_NAME(S), PDF_NAME(Transparency));
                    }
                    pdf_drop_obj(ctx, form);
                }
                if (blend)
                    pdf_dict_put_name(ctx, gs, PDF_NAME(BM), blend);
                fz_append_printf(ctx, buf, "/%s gs\n", gsname);
            }
            fz_append_printf(ctx, buf, "%g %g %g %g %g %g cm\n/%s Do\nQ\n", l->cm.a, l->cm.b, l->cm.c, l->cm.d,
                             l->cm.e, l->cm.f, name);
        }
        fz_rect box = fz_make_rect(mediabox.x0, mediabox.y0, mediabox.x1, mediabox.y1);
        num = kw_insert_new_page(ctx, pdf, -1, box, 0, res, buf);
        kw_ok(st);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, res);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        num = -1;
    }
    return num;
}
