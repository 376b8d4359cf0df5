/* Composing one-page PDFs from the pages of other documents, and drawing a
 * display list onto a transparent bitmap. Part of the C shim (see kwshim.h). */
#ifndef KWPDF_SHIM_COMPOSE_H
#define KWPDF_SHIM_COMPOSE_H

#include "kwshim.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Like kw_dlist_render, but the buffer starts fully transparent, so the
 * result is premultiplied RGBA with the page's own coverage. */
int kw_dlist_render_transparent(kw_dlist *list, kw_matrix ctm, unsigned char *rgba, int w, int h, int stride,
                                kw_status *st);

/* Blend modes of a composed layer. */
enum { KW_BLEND_NORMAL = 0, KW_BLEND_MULTIPLY = 1, KW_BLEND_DARKEN = 2 };

typedef struct kw_layer {
    int xobj;              /* a Form XObject of the composed document */
    kw_matrix cm;          /* the form's space -> the composed page */
    float alpha;           /* 0..1; below 1 the form is drawn as one group */
    int blend;             /* KW_BLEND_... */
    const char *clip;      /* a path and its clip operator (W or W*) in page space, or NULL */
} kw_layer;

/* 1 when the content of page page_index of doc paints anything (a fill,
 * stroke, shading, text, image or form), 0 when it only sets state. */
int kw_page_paints(kw_doc *doc, int page_index, kw_status *st);

/* Appends to doc a page of `mediabox` drawing the layers in order, each as
 * "q clip gs cm /Xn Do Q"; answers the page's object number. */
int kw_compose_page(kw_doc *doc, kw_rect mediabox, const kw_layer *layers, int count, kw_status *st);

#ifdef __cplusplus
}
#endif

#endif
