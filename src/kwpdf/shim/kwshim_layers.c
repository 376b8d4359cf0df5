/* Layers that follow copied content. A page or an annotation copied into
 * another document takes copies of the layers it names, but a layer the
 * document's /OCProperties does not list counts as shown: hidden content
 * would come into sight. The copies are listed there, each as its source's
 * configuration has it; a copy that looks like a layer listed there and set
 * the same gives way to it, as MuPDF tells layers apart by their contents. */
#include "kwshim_internal.h"

#include <stdlib.h>

enum { ADOPT_DEPTH = 64 };

typedef struct adopter {
    pdf_document *dst, *src;
    unsigned char *seen; /* source objects walked */
    int seen_len;
} adopter;

static pdf_obj *ensure_dict(fz_context *ctx, pdf_obj *holder, pdf_obj *key)
{
    pdf_obj *dict = pdf_dict_get(ctx, holder, key);
    return pdf_is_dict(ctx, dict) ? dict : pdf_dict_put_dict(ctx, holder, key, 4);
}

static pdf_obj *ensure_array(fz_context *ctx, pdf_obj *holder, pdf_obj *key)
{
    pdf_obj *array = pdf_dict_get(ctx, holder, key);
    return pdf_is_array(ctx, array) ? array : pdf_dict_put_array(ctx, holder, key, 4);
}

/* The first layer `layers` lists that MuPDF takes for `layer`: it matches
 * the layers of a configuration by their contents. */
static pdf_obj *listed_like(fz_context *ctx, pdf_obj *layers, pdf_obj *layer)
{
    const int n = pdf_array_len(ctx, layers);
    for (int i = 0; i < n; ++i) {
        pdf_obj *listed = pdf_array_get(ctx, layers, i);
        if (!pdf_objcmp_resolve(ctx, listed, layer))
            return listed;
    }
    return NULL;
}

/* The copy `copy` of the source's layer `layer`, listed in dst's layer
 * configuration shown or hidden as in the source; or the layer dst already
 * lists that looks the same and is set the same, to be named instead. */
static pdf_obj *adopt_layer(fz_context *ctx, adopter *a, pdf_obj *layer, pdf_obj *copy)
{
    if (!pdf_is_indirect(ctx, copy))
        return NULL;
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, a->dst), PDF_NAME(Root));
    pdf_obj *properties = ensure_dict(ctx, root, PDF_NAME(OCProperties));
    pdf_obj *layers = ensure_array(ctx, properties, PDF_NAME(OCGs));
    const int n = pdf_array_len(ctx, layers);
    for (int i = 0; i < n; ++i)
        if (pdf_to_num(ctx, pdf_array_get(ctx, layers, i)) == pdf_to_num(ctx, copy))
            return NULL;
    const int hidden = kw_hidden_layer(ctx, a->src, layer);
    pdf_obj *same = listed_like(ctx, layers, copy);
    if (same && kw_hidden_layer(ctx, a->dst, same) == hidden)
        return same;
    /* A look-alike set otherwise would take this one's setting. */
    if (same && !pdf_dict_get(ctx, copy, PDF_NAME(Intent)))
        pdf_dict_put(ctx, copy, PDF_NAME(Intent), PDF_NAME(View));
    pdf_array_push(ctx, layers, copy);
    pdf_obj *config = ensure_dict(ctx, properties, PDF_NAME(D));
    if (hidden)
        pdf_array_push(ctx, ensure_array(ctx, config, PDF_NAME(OFF)), copy);
    else if (pdf_name_eq(ctx, pdf_dict_get(ctx, config, PDF_NAME(BaseState)), PDF_NAME(OFF)))
        pdf_array_push(ctx, ensure_array(ctx, config, PDF_NAME(ON)), copy);
    pdf_obj *order = pdf_dict_get(ctx, config, PDF_NAME(Order));
    if (pdf_is_array(ctx, order))
        pdf_array_push(ctx, order, copy);
    /* Read again at once: the next copy is matched against it. */
    pdf_drop_ocg(ctx, a->dst);
    a->dst->ocg = NULL; /* dropping leaves it pointing at what it freed */
    pdf_read_ocg(ctx, a->dst);
    return NULL;
}

/* Walks a source object and its copy side by side, adopting each layer met;
 * the copy is `holder`'s entry `key` (or element `index`). */
static void adopt_walk(fz_context *ctx, adopter *a, pdf_obj *s, pdf_obj *d, pdf_obj *holder, pdf_obj *key,
                       int index, int depth)
{
    if (depth > ADOPT_DEPTH || !s || !d)
        return;
    if (pdf_is_dict(ctx, s) && pdf_name_eq(ctx, pdf_dict_get(ctx, s, PDF_NAME(Type)), PDF_NAME(OCG))) {
        pdf_obj *instead = adopt_layer(ctx, a, s, d);
        if (instead && key)
            pdf_dict_put(ctx, holder, key, instead);
        else if (instead)
            pdf_array_put(ctx, holder, index, instead);
        return;
    }
    if (pdf_is_indirect(ctx, s)) {
        const int num = pdf_to_num(ctx, s);
        if (num <= 0 || num >= a->seen_len || a->seen[num])
            return;
        a->seen[num] = 1;
    }
    if (pdf_is_dict(ctx, s) && pdf_is_dict(ctx, d)) {
        const int n = pdf_dict_len(ctx, s);
        for (int i = 0; i < n; ++i) {
            pdf_obj *name = pdf_dict_get_key(ctx, s, i);
            /* Links back to pages and other annotations lead out of the copy. */
            if (pdf_name_eq(ctx, name, PDF_NAME(Parent)) || pdf_name_eq(ctx, name, PDF_NAME(P))
                || pdf_name_eq(ctx, name, PDF_NAME(Popup)) || pdf_name_eq(ctx, name, PDF_NAME(IRT)))
                continue;
            adopt_walk(ctx, a, pdf_dict_get_val(ctx, s, i), pdf_dict_get(ctx, d, name), d, name, 0, depth + 1);
        }
    } else if (pdf_is_array(ctx, s) && pdf_is_array(ctx, d)) {
        const int n = pdf_array_len(ctx, s);
        if (n != pdf_array_len(ctx, d))
            return;
        for (int i = 0; i < n; ++i)
            adopt_walk(ctx, a, pdf_array_get(ctx, s, i), pdf_array_get(ctx, d, i), d, NULL, i, depth + 1);
    }
}

void kw_adopt_layers(fz_context *ctx, pdf_document *dst, pdf_obj *copy, pdf_document *src, pdf_obj *original)
{
    if (dst == src || !kw_doc_has_layers(ctx, src))
        return;
    adopter a = {dst, src, NULL, 0};
    a.seen_len = pdf_xref_len(ctx, src);
    a.seen = (unsigned char *)calloc((size_t)(a.seen_len > 0 ? a.seen_len : 1), 1);
    if (!a.seen)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    fz_try(ctx)
        adopt_walk(ctx, &a, original, copy, NULL, NULL, 0, 0);
    fz_always(ctx)
        free(a.seen);
    fz_catch(ctx)
        fz_rethrow(ctx);
}
