/* Content as it is shown: what the document's layer configuration hides
 * (marked content of a hidden layer, an XObject whose layer is hidden) left
 * out. A page copied for a print or a flattened copy goes where no layer
 * configuration follows it, so hidden content must not go along: it would be
 * drawn there, and its text read. */
#include "kwshim_internal.h"

#include <math.h>
#include <string.h>

/* The text state a hidden text operator needs to move on as it would have. */
typedef struct shown_text {
    pdf_font_desc *font; /* kept */
    float size, char_space, word_space, scale;
} shown_text;

enum { SHOWN_DEPTH = 64, SHOWN_BRACKETS = 256 };

/* As the window draws. */
#define SHOWN_USAGE "View"

typedef struct shown_state {
    pdf_document *doc;
    /* The output processor's own operators that hidden content replaces. */
    pdf_processor saved;
    shown_text text[SHOWN_DEPTH];
    int depth;   /* the current text state is text[depth] */
    int beyond;  /* saves past the deepest kept */
    /* Whether each open marked-content bracket was written. */
    unsigned char written[SHOWN_BRACKETS];
    int brackets;
} shown_state;

/* The state of the content being shown on this thread: the output processor
 * calls its operators with itself, so the state cannot travel with it. */
static _Thread_local shown_state *shown_now;

static shown_text *current_text(void)
{
    return &shown_now->text[shown_now->depth];
}

/* --- What hidden content still does ---------------------------------------- */

/* A hidden path is ended without painting it: a clip it sets still holds. */
#define HIDDEN_PAINT(op)                                                                                               \
    static void shown_##op(fz_context *ctx, pdf_processor *proc)                                                       \
    {                                                                                                                  \
        if (proc->hidden > 0) {                                                                                        \
            if (shown_now->saved.op_n)                                                                                 \
                shown_now->saved.op_n(ctx, proc);                                                                      \
        }                                                                                                              \
        else                                                                                                           \
            shown_now->saved.op_##op(ctx, proc);                                                                       \
    }
HIDDEN_PAINT(S)
HIDDEN_PAINT(s)
HIDDEN_PAINT(F)
HIDDEN_PAINT(f)
HIDDEN_PAINT(fstar)
HIDDEN_PAINT(B)
HIDDEN_PAINT(Bstar)
HIDDEN_PAINT(b)
HIDDEN_PAINT(bstar)
#undef HIDDEN_PAINT

/* How far showing `str` moves the text position, in text space. */
static void string_advance(fz_context *ctx, const unsigned char *str, size_t len, float *tx, float *ty)
{
    const shown_text *t = current_text();
    pdf_font_desc *font = t->font;
    if (!font || !font->encoding)
        return;
    const unsigned char *p = str, *end = str + len;
    while (p < end) {
        unsigned int cpt = 0;
        const int n = pdf_decode_cmap(font->encoding, (unsigned char *)p, (unsigned char *)end, &cpt);
        if (n <= 0)
            break;
        p += n;
        int cid = pdf_lookup_cmap(font->encoding, cpt);
        if (cid < 0)
            cid = 0;
        const float space = t->char_space + (cpt == 32 && n == 1 ? t->word_space : 0);
        if (font->wmode)
            *ty += pdf_lookup_vmtx(ctx, font, cid).w * 0.001f * t->size + space;
        else
            *tx += (pdf_lookup_hmtx(ctx, font, cid).w * 0.001f * t->size + space) * t->scale;
    }
}

/* A text operator that draws nothing and moves the text position by
 * `number` (thousandths of a text space unit, as a TJ array's numbers). */
static void show_nothing_but_move(fz_context *ctx, pdf_processor *proc, float number)
{
    if (!shown_now->saved.op_TJ)
        return;
    pdf_obj *array = pdf_new_array(ctx, shown_now->doc, 1);
    fz_var(number);
    fz_try(ctx) {
        pdf_array_push_real(ctx, array, number);
        shown_now->saved.op_TJ(ctx, proc, array);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, array);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

/* Hidden text shows nothing (nor can its text be read) but moves the text
 * position on as it would have: the text after it stays in its place. */
static void move_as_shown(fz_context *ctx, pdf_processor *proc, float tx, float ty)
{
    const shown_text *t = current_text();
    const int vertical = t->font && t->font->wmode;
    const float unit = vertical ? t->size : t->size * t->scale;
    const float moved = vertical ? ty : tx;
    if (moved != 0 && unit != 0 && isfinite(moved / unit))
        show_nothing_but_move(ctx, proc, -moved * 1000 / unit);
}

static void shown_Tj(fz_context *ctx, pdf_processor *proc, char *str, size_t len)
{
    if (proc->hidden <= 0) {
        shown_now->saved.op_Tj(ctx, proc, str, len);
        return;
    }
    float tx = 0, ty = 0;
    string_advance(ctx, (const unsigned char *)str, len, &tx, &ty);
    move_as_shown(ctx, proc, tx, ty);
}

static void shown_TJ(fz_context *ctx, pdf_processor *proc, pdf_obj *array)
{
    if (proc->hidden <= 0) {
        shown_now->saved.op_TJ(ctx, proc, array);
        return;
    }
    const shown_text *t = current_text();
    const int vertical = t->font && t->font->wmode;
    float tx = 0, ty = 0;
    const int n = pdf_array_len(ctx, array);
    for (int i = 0; i < n; ++i) {
        pdf_obj *item = pdf_array_get(ctx, array, i);
        if (pdf_is_string(ctx, item)) {
            string_advance(ctx, (const unsigned char *)pdf_to_str_buf(ctx, item), pdf_to_str_len(ctx, item), &tx, &ty);
        } else if (pdf_is_number(ctx, item)) {
            const float adjust = -pdf_to_real(ctx, item) * 0.001f * t->size;
            if (vertical)
                ty += adjust;
            else
                tx += adjust * t->scale;
        }
    }
    move_as_shown(ctx, proc, tx, ty);
}

static void shown_squote(fz_context *ctx, pdf_processor *proc, char *str, size_t len)
{
    if (proc->hidden <= 0) {
        shown_now->saved.op_squote(ctx, proc, str, len);
        return;
    }
    if (shown_now->saved.op_Tstar)
        shown_now->saved.op_Tstar(ctx, proc);
    shown_Tj(ctx, proc, str, len);
}

static void shown_Tc(fz_context *ctx, pdf_processor *proc, float charspace)
{
    current_text()->char_space = charspace;
    shown_now->saved.op_Tc(ctx, proc, charspace);
}

static void shown_Tw(fz_context *ctx, pdf_processor *proc, float wordspace)
{
    current_text()->word_space = wordspace;
    shown_now->saved.op_Tw(ctx, proc, wordspace);
}

static void shown_dquote(fz_context *ctx, pdf_processor *proc, float aw, float ac, char *str, size_t len)
{
    if (proc->hidden <= 0) {
        current_text()->word_space = aw;
        current_text()->char_space = ac;
        shown_now->saved.op_dquote(ctx, proc, aw, ac, str, len);
        return;
    }
    shown_Tw(ctx, proc, aw);
    shown_Tc(ctx, proc, ac);
    shown_squote(ctx, proc, str, len);
}

static void shown_Tz(fz_context *ctx, pdf_processor *proc, float scale)
{
    current_text()->scale = scale / 100;
    shown_now->saved.op_Tz(ctx, proc, scale);
}

static void shown_Tf(fz_context *ctx, pdf_processor *proc, const char *name, pdf_font_desc *font, float size)
{
    shown_text *t = current_text();
    pdf_font_desc *kept = pdf_keep_font(ctx, font);
    pdf_drop_font(ctx, t->font);
    t->font = kept;
    t->size = size;
    shown_now->saved.op_Tf(ctx, proc, name, font, size);
}

/* The text state is saved with the graphics state: by q, and around a form
 * the run processor draws itself. */
static void text_save(fz_context *ctx)
{
    shown_state *s = shown_now;
    if (s->depth + 1 < SHOWN_DEPTH) {
        s->text[s->depth + 1] = s->text[s->depth];
        pdf_keep_font(ctx, s->text[s->depth].font);
        ++s->depth;
    } else {
        ++s->beyond;
    }
}

static void text_restore(fz_context *ctx)
{
    shown_state *s = shown_now;
    if (s->beyond > 0) {
        --s->beyond;
    } else if (s->depth > 0) {
        pdf_drop_font(ctx, s->text[s->depth].font);
        s->text[s->depth].font = NULL;
        --s->depth;
    }
}

static void shown_q(fz_context *ctx, pdf_processor *proc)
{
    text_save(ctx);
    shown_now->saved.op_q(ctx, proc);
}

static void shown_Q(fz_context *ctx, pdf_processor *proc)
{
    text_restore(ctx);
    shown_now->saved.op_Q(ctx, proc);
}

/* Images, shadings and forms in hidden content are left out. */
static void shown_BI(fz_context *ctx, pdf_processor *proc, fz_image *image, const char *colorspace_name)
{
    if (proc->hidden <= 0)
        shown_now->saved.op_BI(ctx, proc, image, colorspace_name);
}

static void shown_sh(fz_context *ctx, pdf_processor *proc, const char *name, fz_shade *shade)
{
    if (proc->hidden <= 0)
        shown_now->saved.op_sh(ctx, proc, name, shade);
}

static void shown_Do_image(fz_context *ctx, pdf_processor *proc, const char *name, fz_image *image)
{
    if (proc->hidden <= 0)
        shown_now->saved.op_Do_image(ctx, proc, name, image);
}

static void shown_Do_form(fz_context *ctx, pdf_processor *proc, const char *name, pdf_obj *form,
                          pdf_obj *page_resources)
{
    if (proc->hidden > 0)
        return;
    text_save(ctx);
    fz_try(ctx)
        shown_now->saved.op_Do_form(ctx, proc, name, form, page_resources);
    fz_always(ctx)
        text_restore(ctx);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

/* Marked content inside hidden content goes with it (its properties may
 * hold a text of their own), and so do the brackets of layers: where the
 * content goes no layer configuration follows. The interpreter counts a
 * bracket into `hidden` after this call, and out of it after the closing
 * one. */
static void shown_MP(fz_context *ctx, pdf_processor *proc, const char *tag)
{
    if (proc->hidden <= 0)
        shown_now->saved.op_MP(ctx, proc, tag);
}

static void shown_DP(fz_context *ctx, pdf_processor *proc, const char *tag, pdf_obj *raw, pdf_obj *cooked)
{
    if (proc->hidden <= 0)
        shown_now->saved.op_DP(ctx, proc, tag, raw, cooked);
}

/* Opens a bracket; whether it is written is remembered for its end. */
static int bracket_opened(pdf_processor *proc, const char *tag)
{
    shown_state *s = shown_now;
    const int written = proc->hidden <= 0 && strcmp(tag, "OC") != 0;
    if (s->brackets < SHOWN_BRACKETS)
        s->written[s->brackets] = (unsigned char)written;
    ++s->brackets;
    return written;
}

static void shown_BMC(fz_context *ctx, pdf_processor *proc, const char *tag)
{
    if (bracket_opened(proc, tag))
        shown_now->saved.op_BMC(ctx, proc, tag);
}

static void shown_BDC(fz_context *ctx, pdf_processor *proc, const char *tag, pdf_obj *raw, pdf_obj *cooked)
{
    if (bracket_opened(proc, tag))
        shown_now->saved.op_BDC(ctx, proc, tag, raw, cooked);
}

static void shown_EMC(fz_context *ctx, pdf_processor *proc)
{
    shown_state *s = shown_now;
    int written = proc->hidden <= 0;
    if (s->brackets > 0) {
        --s->brackets;
        if (s->brackets < SHOWN_BRACKETS)
            written = s->written[s->brackets];
    }
    if (written)
        s->saved.op_EMC(ctx, proc);
}

/* --- Entry points -------------------------------------------------------------- */

int kw_hidden_layer(fz_context *ctx, pdf_document *doc, pdf_obj *oc)
{
    return oc && pdf_is_ocg_hidden(ctx, doc, NULL, SHOWN_USAGE, oc);
}

int kw_doc_has_layers(fz_context *ctx, pdf_document *doc)
{
    pdf_obj *properties = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/OCProperties");
    return pdf_is_dict(ctx, properties) && pdf_count_layers(ctx, doc) > 0;
}

int kw_annot_on_hidden_layer(kw_doc *doc, int annot, kw_status *st)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return -1;
    pdf_obj *obj = NULL;
    int hidden = -1;
    fz_var(obj);
    fz_var(hidden);
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(doc);
        if (annot <= 0 || annot >= pdf_xref_len(ctx, pdf))
            fz_throw(ctx, FZ_ERROR_GENERIC, "no such object");
        obj = pdf_load_object(ctx, pdf, annot);
        hidden = kw_hidden_layer(ctx, pdf, pdf_dict_get(ctx, obj, PDF_NAME(OC)));
        kw_ok(st);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, obj);
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        hidden = -1;
    }
    return hidden;
}

/* Has `proc` show what is shown of the contents it processes; the state
 * must outlive the processing. */
static void shown_install(pdf_processor *proc, shown_state *state, pdf_document *doc)
{
    memset(state, 0, sizeof *state);
    state->doc = doc;
    state->text[0].scale = 1;
    state->saved = *proc;
    /* An operator the processor leaves out (a text device takes no
     * images) stays left out. */
#define SHOWN_OP(op)                                                                                                   \
    if (proc->op_##op)                                                                                                 \
    proc->op_##op = shown_##op
    SHOWN_OP(S);
    SHOWN_OP(s);
    SHOWN_OP(F);
    SHOWN_OP(f);
    SHOWN_OP(fstar);
    SHOWN_OP(B);
    SHOWN_OP(Bstar);
    SHOWN_OP(b);
    SHOWN_OP(bstar);
    SHOWN_OP(Tj);
    SHOWN_OP(TJ);
    SHOWN_OP(squote);
    SHOWN_OP(dquote);
    SHOWN_OP(Tc);
    SHOWN_OP(Tw);
    SHOWN_OP(Tz);
    SHOWN_OP(Tf);
    SHOWN_OP(q);
    SHOWN_OP(Q);
    SHOWN_OP(BI);
    SHOWN_OP(sh);
    SHOWN_OP(Do_image);
    SHOWN_OP(Do_form);
    SHOWN_OP(MP);
    SHOWN_OP(DP);
    SHOWN_OP(BMC);
    SHOWN_OP(BDC);
    SHOWN_OP(EMC);
#undef SHOWN_OP
}

static void shown_drop_state(fz_context *ctx, shown_state *state)
{
    for (int i = 0; i < SHOWN_DEPTH; ++i)
        pdf_drop_font(ctx, state->text[i].font);
}

/* Processes `contents` with `proc` made to show what is shown. */
static void process_shown(fz_context *ctx, pdf_processor *proc, pdf_document *doc, pdf_obj *contents, pdf_obj *res)
{
    shown_state state;
    shown_state *outer = shown_now;
    shown_install(proc, &state, doc);
    fz_try(ctx) {
        shown_now = &state;
        pdf_process_contents(ctx, proc, doc, res, contents, NULL);
        pdf_close_processor(ctx, proc);
    }
    fz_always(ctx) {
        shown_now = outer;
        shown_drop_state(ctx, &state);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

fz_buffer *kw_shown_content(fz_context *ctx, pdf_document *doc, pdf_obj *contents, pdf_obj *res)
{
    fz_buffer *out = NULL;
    pdf_processor *proc = NULL;
    fz_var(out);
    fz_var(proc);
    fz_try(ctx) {
        out = fz_new_buffer(ctx, 1024);
        proc = pdf_new_buffer_processor(ctx, out, 0);
        proc->usage = SHOWN_USAGE;
        process_shown(ctx, proc, doc, contents, res);
    }
    fz_always(ctx)
        pdf_drop_processor(ctx, proc);
    fz_catch(ctx) {
        fz_drop_buffer(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

/* MuPDF's own page setup, with a run processor that shows what is shown. */
void kw_run_shown_page_contents(fz_context *ctx, pdf_page *page, fz_device *dev, fz_matrix ctm)
{
    pdf_document *doc = page->doc;
    pdf_processor *proc = NULL;
    fz_default_colorspaces *default_cs = NULL;
    fz_colorspace *colorspace = NULL;
    int grouped = 0;
    fz_var(proc);
    fz_var(default_cs);
    fz_var(colorspace);
    fz_var(grouped);
    fz_try(ctx) {
        default_cs = pdf_load_default_colorspaces(ctx, doc, page);
        if (default_cs)
            fz_set_default_colorspaces(ctx, dev, default_cs);
        fz_rect mediabox;
        fz_matrix page_ctm;
        pdf_page_transform(ctx, page, &mediabox, &page_ctm);
        ctm = fz_concat(page_ctm, ctm);
        mediabox = fz_transform_rect(mediabox, ctm);
        if (page->transparency) {
            pdf_obj *group = pdf_page_group(ctx, page);
            pdf_obj *cs = group ? pdf_dict_get(ctx, group, PDF_NAME(CS)) : NULL;
            if (cs) {
                fz_try(ctx)
                    colorspace = pdf_load_colorspace(ctx, cs);
                fz_catch(ctx)
                    colorspace = NULL; /* drawn without the group's own colour space */
            } else if (!group) {
                colorspace = fz_keep_colorspace(ctx, fz_default_output_intent(ctx, default_cs));
            }
            fz_begin_group(ctx, dev, mediabox, colorspace, 1, 0, 0, 1);
            grouped = 1;
        }
        proc = pdf_new_run_processor(ctx, dev, ctm, SHOWN_USAGE, NULL, default_cs, NULL);
        process_shown(ctx, proc, doc, pdf_page_contents(ctx, page), pdf_page_resources(ctx, page));
        if (grouped) {
            grouped = 0;
            fz_end_group(ctx, dev);
        }
    }
    fz_always(ctx) {
        pdf_drop_processor(ctx, proc);
        fz_drop_colorspace(ctx, colorspace);
        fz_drop_default_colorspaces(ctx, default_cs);
    }
    fz_catch(ctx) {
        if (grouped)
            fz_end_group(ctx, dev);
        fz_rethrow(ctx);
    }
}
