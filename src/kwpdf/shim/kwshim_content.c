/* Our own content-stream interpreter. MuPDF's interpreter has no notion of
 * where an operator sits in the stream, so the editing and text layers could
 * not tie a glyph back to its bytes; this one records every operator's byte
 * range and uses MuPDF only for fonts, CMaps and object access. */
#include "kwshim_content.h"
#include "kwshim_internal.h"

#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

/* Thrown when a bound is hit; what was read before stays usable. */
#define KW_ERROR_BOUND FZ_ERROR_ABORT

/* Turns content bytes into flat arrays of streams, operators, glyphs, fonts, images,
   marked-content spans and drawable objects. Both public readers go through interpret, which feeds
   streams to run_stream; there lex_all gathers operands and passes operators to run_op, and a Do
   on a form leads back into run_stream with a fresh lexer. One interp carries graphics, text and
   marked-content state across all streams of a page. Records refer to each other by index, because
   the arrays may move as they grow. The caller releases the result with kw_content_free. */
enum {
    MAX_GSTATE = 256,
    MAX_OPERANDS = 8192,
    MAX_CONTAINER_DEPTH = 16,
    MAX_FORM_DEPTH = 12,
    /* Depth alone does not bound the work: forms that each draw ten others reach a million runs
       after six levels, so entries are also counted over the whole page. */
    MAX_FORMS = 4096,
    MAX_MC_DEPTH = 64,
    /* Applies to each array separately. Doubling from 64 lands exactly on this number, so a
       capacity never passes it. */
    MAX_RECORDS = 4 * 1024 * 1024,
    MAX_FONTS = 512,
};

/* Literal and hex strings are both T_STR; T_KEY holds true, false and null, which are operands
   although they look like operators. */
enum { T_NUM = 1, T_NAME, T_STR, T_ARR, T_DICT, T_KEY };

/* Containers are stored flat: the array or dictionary comes first and its contents follow as
   ordinary operands, with count telling how many belong to it. */
typedef struct operand {
    int type;
    double num;
    int off, len;   /* bytes in the pool (names, strings, keywords) */
    int count;      /* containers: operands inside, nested ones included */
} operand;

/* Copied whole by q and on entering a form. The value tz is a fraction (1 for 100 percent), alpha
   comes from the ca entry alone, and font indexes the loaded fonts, with -1 for none. */
typedef struct gstate {
    fz_matrix ctm;
    float alpha;
    int render;
    float tc, tw, tz, tl, rise, size;
    int font;
} gstate;

/* A marked-content sequence still waiting for its EMC; start is the byte where the opening
   operator's operands begin. */
typedef struct mc_entry {
    int stream, start;
    char tag[32], subtype[32];
} mc_entry;

typedef struct interp {
    fz_context *ctx;
    pdf_document *doc;
    kw_content *out;
    /* Allocated sizes of the arrays in out, each paired with its count there. They live here
       because only reading needs them. */
    int cap_streams, cap_ops, cap_glyphs, cap_ucs, cap_fonts, cap_images, cap_spans, cap_objects;
    gstate gs[MAX_GSTATE];
    int gtop;
    fz_matrix tm, tlm;
    int text_block_op;      /* BT op of the open text block, -1 */
    int text_block_glyph;   /* first glyph of the open text block */
    /* Shares its index with out->fonts, as do the arrays for ascent, descent and font keys. The
       references are held until drop_interp. */
    pdf_font_desc *descs[MAX_FONTS];
    float ascent[MAX_FONTS], descent[MAX_FONTS];   /* of the glyph boxes, in text space */
    /* Borrowed pointers, used only to recognise a font object already loaded; they are not
       dropped. */
    pdf_obj *font_keys[MAX_FONTS];
    /* Object numbers of the forms being run, outermost first, so that a form reached again from
       inside itself is noticed. */
    int forms[MAX_FORM_DEPTH + 1];
    int nforms, forms_entered;
    /* the open path group */
    int path_first;         /* first op, -1 when none */
    int path_painted;
    fz_rect path_box;
    fz_matrix path_ctm;
    mc_entry mc[MAX_MC_DEPTH];
    /* Counts sequences opened beyond the stack's limit, so that their EMC operators do not close
       outer ones. */
    int mc_depth, mc_overflow;
} interp;

/* ---- growing the records ---- */

static void *grow(interp *I, void *p, int *cap, int need, size_t size)
{
    if (need <= *cap)
        return p;
    if (need > MAX_RECORDS) {
        I->out->truncated = 1;
        fz_throw(I->ctx, KW_ERROR_BOUND, "content too large");
    }
    /* Capacity starts at 64 and doubles, so a need of 65 gives 128 and adding records stays cheap
       on average. When realloc fails, the old block is still owned by out and is freed with it. */
    int n = *cap ? *cap : 64;
    while (n < need)
        n *= 2;
    void *q = realloc(p, (size_t)n * size);
    if (!q)
        fz_throw(I->ctx, FZ_ERROR_MEMORY, "out of memory");
    *cap = n;
    return q;
}

/* The spare room is left untouched (a page has tens of thousands of
 * records, and zeroing room never used costs more than the records);
 * each record is zeroed as it is added. */
static void *zeroed(void *record, size_t size)
{
    memset(record, 0, size);
    return record;
}

/* Makes room, counts the record and answers a pointer to it, zeroed. The pointer holds only until
   the next PUSH on the same array, which may move it; keep the index when more records can follow.
   The count rises only after grow succeeds, so a throw leaves no half-added record. */
#define PUSH(I, arr, n, cap) \
    ((I)->out->arr = grow((I), (I)->out->arr, &(I)->cap, (I)->out->n + 1, sizeof *(I)->out->arr), \
     (__typeof__((I)->out->arr))zeroed(&(I)->out->arr[(I)->out->n++], sizeof *(I)->out->arr))

static kw_matrix to_km(fz_matrix m)
{
    kw_matrix k = {m.a, m.b, m.c, m.d, m.e, m.f};
    return k;
}

static kw_rect to_kr(fz_rect r)
{
    kw_rect k = {r.x0, r.y0, r.x1, r.y1};
    return k;
}

/* ---- the lexer's state of one stream ---- */

typedef struct lexer {
    const unsigned char *p;
    size_t n, pos;
    int nopnd;
    /* Set when operands or nested containers pass their limits; run_op then records the operator
       without carrying it out. */
    int overflow;
    /* Operand indices of the containers still open, innermost last. */
    int containers[MAX_CONTAINER_DEPTH];
    int depth;
    int first_start;        /* byte where the current operator's operands begin, -1 */
    /* Bytes of the current operator's names, strings and keywords. Operands hold offsets into it,
       not pointers, because growing may move it. */
    unsigned char *pool;
    size_t pool_len, pool_cap;
    int stream;             /* index into out->streams */
    pdf_obj *res;
    int bi_start;           /* where the open inline image began, -1 */
    int gbase;              /* Q never pops below this graphics-state depth */
    /* Last and never zeroed as a whole: each operand is cleared as it is
     * pushed, and none is read past nopnd. */
    operand opnd[MAX_OPERANDS];
} lexer;

/* Adds one byte, doubling the pool when it is full. Pointers taken into the pool before this call
   may be stale afterwards. */
static void pool_put(interp *I, lexer *L, int c)
{
    if (L->pool_len + 1 > L->pool_cap) {
        size_t n = L->pool_cap ? L->pool_cap * 2 : 256;
        unsigned char *q = realloc(L->pool, n);
        if (!q)
            fz_throw(I->ctx, FZ_ERROR_MEMORY, "out of memory");
        L->pool = q;
        L->pool_cap = n;
    }
    L->pool[L->pool_len++] = (unsigned char)c;
}

/* The new operand starts at the pool's current end, so bytes put next belong to it. Past the limit
   it answers NULL; the caller must still consume the token, or lexing would stand still. */
static operand *push_operand(lexer *L, int type, size_t tok_start)
{
    if (L->nopnd == 0)
        L->first_start = (int)tok_start;
    if (L->nopnd >= MAX_OPERANDS) {
        L->overflow = 1;
        return NULL;
    }
    operand *o = &L->opnd[L->nopnd++];
    memset(o, 0, sizeof *o);
    o->type = type;
    o->off = (int)L->pool_len;
    return o;
}

/* Pool bytes are forgotten but their memory is kept for the next operator, so nothing may hold on
   to an operand beyond this point. */
static void clear_operands(lexer *L)
{
    L->nopnd = 0;
    L->overflow = 0;
    L->depth = 0;
    L->pool_len = 0;
    L->first_start = -1;
}

/* Reads from the opening parenthesis to its match; balanced inner parentheses stay in the string.
   An unclosed string runs to the end of the stream. With a null operand the bytes are only
   skipped. */
static void lex_literal(interp *I, lexer *L, operand *o)
{
    int nest = 1;
    ++L->pos;
    while (L->pos < L->n) {
        int c = L->p[L->pos++];
        if (c == '(') {
            ++nest;
        } else if (c == ')') {
            if (--nest == 0)
                break;
        } else if (c == '\\' && L->pos < L->n) {
            c = L->p[L->pos++];
            switch (c) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            /* A backslash before a line end joins the lines: neither adds a byte, and CR LF counts
               as one line end. */
            case '\r':
                if (L->pos < L->n && L->p[L->pos] == '\n')
                    ++L->pos;
                continue;
            case '\n':
                continue;
            default:
                /* Up to three octal digits make one byte: \053 gives 5 * 8 + 3 = 43, a plus sign.
                   Larger values keep their low eight bits, so \777 gives 255. */
                if (c >= '0' && c <= '7') {
                    int v = c - '0';
                    for (int k = 0; k < 2 && L->pos < L->n && L->p[L->pos] >= '0' && L->p[L->pos] <= '7'; ++k)
                        v = v * 8 + (L->p[L->pos++] - '0');
                    c = v & 0xFF;
                }
            }
        } else if (c == '\r') {
            /* An unescaped line end reads as a single newline, whether it was CR or CR LF. */
            if (L->pos < L->n && L->p[L->pos] == '\n')
                ++L->pos;
            c = '\n';
        }
        if (o)
            pool_put(I, L, c);
    }
    if (o)
        o->len = (int)L->pool_len - o->off;
}

/* Pairs hex digits into bytes and ignores other characters. A last odd digit is taken as the high
   half, so <48656> gives 48 65 60. */
static void lex_hex(interp *I, lexer *L, operand *o)
{
    ++L->pos;
    int hi = -1;
    while (L->pos < L->n) {
        int c = L->p[L->pos++];
        if (c == '>')
            break;
        int v = kw_pdf_hexval(c);
        if (v < 0)
            continue;
        if (hi < 0) {
            hi = v;
        } else {
            if (o)
                pool_put(I, L, hi * 16 + v);
            hi = -1;
        }
    }
    if (hi >= 0 && o)
        pool_put(I, L, hi * 16);
    if (o)
        o->len = (int)L->pool_len - o->off;
}

/* Takes bytes up to white space or a delimiter. For names, # and two hex digits become one byte,
   so /A#20B reads as "A B"; without two digits the # stays as it is. */
static void lex_regular(interp *I, lexer *L, operand *o, int decode_hash)
{
    while (L->pos < L->n && !kw_pdf_is_ws(L->p[L->pos]) && !kw_pdf_is_delim(L->p[L->pos])) {
        int c = L->p[L->pos++];
        if (decode_hash && c == '#' && L->pos + 1 < L->n && kw_pdf_hexval(L->p[L->pos]) >= 0 &&
            kw_pdf_hexval(L->p[L->pos + 1]) >= 0) {
            c = kw_pdf_hexval(L->p[L->pos]) * 16 + kw_pdf_hexval(L->p[L->pos + 1]);
            L->pos += 2;
        }
        if (o)
            pool_put(I, L, c);
    }
    if (o)
        o->len = (int)L->pool_len - o->off;
}

/* The operand's bytes as a NUL-ended string (names, keywords) in buf. */
static const char *opnd_str(lexer *L, const operand *o, char *buf, size_t size)
{
    /* Longer text is cut to fit rather than refused, so buffers need room for the names they are
       compared with. */
    size_t n = (size_t)o->len < size - 1 ? (size_t)o->len : size - 1;
    memcpy(buf, L->pool + o->off, n);
    buf[n] = 0;
    return buf;
}

/* The last k operands are top-level numbers: answers them in order. */
static int numbers(lexer *L, int k, float *v)
{
    if (L->nopnd < k)
        return 0;
    /* One wrong type or a value that is not finite as a float refuses the whole set; v may be
       partly filled by then and must not be used. */
    for (int i = 0; i < k; ++i) {
        const operand *o = &L->opnd[L->nopnd - k + i];
        if (o->type != T_NUM)
            return 0;
        v[i] = (float)o->num;
        if (!isfinite(v[i]))
            return 0;
    }
    return 1;
}

static const operand *last_of(lexer *L, int type)
{
    if (L->nopnd < 1)
        return NULL;
    const operand *o = &L->opnd[L->nopnd - 1];
    return o->type == type ? o : NULL;
}

/* The top-level container that ends at the last operand. */
static const operand *last_container(lexer *L, int type)
{
    for (int i = L->nopnd - 1; i >= 0; --i) {
        const operand *o = &L->opnd[i];
        /* A container ends the list when its contents reach the last operand: for [(a) 1] the
           array is at 0 with count 2, and 0 + 2 + 1 equals the 3 operands. */
        if ((o->type == T_ARR || o->type == T_DICT) && i + o->count + 1 == L->nopnd)
            return o->type == type ? o : NULL;
    }
    return NULL;
}

/* ---- fonts ---- */

static int load_font(interp *I, lexer *L, const char *name)
{
    fz_context *ctx = I->ctx;
    /* Without a document or resources no font can be found; the answer -1 makes show_string pass
       over the text. */
    if (!I->doc || !L->res)
        return -1;
    pdf_obj *fonts = pdf_dict_get(ctx, L->res, PDF_NAME(Font));
    pdf_obj *ref = pdf_dict_gets(ctx, fonts, name);
    pdf_obj *obj = pdf_resolve_indirect(ctx, ref);
    if (!pdf_is_dict(ctx, obj))
        return -1;
    /* One font object is loaded once, even under several resource names; its record keeps the
       first name met. */
    for (int i = 0; i < I->out->nfonts; ++i)
        if (I->font_keys[i] == obj)
            return i;
    if (I->out->nfonts >= MAX_FONTS)
        return -1;
    pdf_font_desc *desc = NULL;
    fz_var(desc);
    /* Loaded through the reference, as MuPDF's own interpreter does: the
     * font store keys on it and lets go of it with the document. */
    fz_try(ctx)
        desc = pdf_load_font(ctx, I->doc, L->res, ref);
    fz_catch(ctx) {
        /* Running out of memory ends the reading, while a damaged font is replaced below so that
           its text keeps codes and positions. */
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
        desc = NULL;
    }
    if (!desc) {
        fz_try(ctx)
            desc = pdf_load_hail_mary_font(ctx, I->doc);
        fz_catch(ctx)
            return -1;
    }
    /* Nothing between this push and storing the descriptor can throw, so drop_interp always finds
       a descriptor for each counted font. */
    int idx = I->out->nfonts;
    kw_cfont *f = PUSH(I, fonts, nfonts, cap_fonts);
    I->descs[idx] = desc;
    I->font_keys[idx] = obj;
    float asc = 0.8f, dsc = -0.2f;
    if (desc->font) {
        asc = fz_font_ascender(ctx, desc->font);
        dsc = fz_font_descender(ctx, desc->font);
        /* Implausible metrics fall back to 0.8 and -0.2: an ascent not above the descent (the
           negated test catches NaN too) or a box more than three times the font size. */
        if (!(asc > dsc) || asc - dsc > 3) {
            asc = 0.8f;
            dsc = -0.2f;
        }
    }
    I->ascent[idx] = asc;
    I->descent[idx] = dsc;
    snprintf(f->name, sizeof f->name, "%s", name);
    const char *base = pdf_dict_get_name(ctx, obj, PDF_NAME(BaseFont));
    snprintf(f->base, sizeof f->base, "%s", base ? pdf_clean_font_name(base) : "");
    f->num = pdf_to_num(ctx, ref);
    f->stream = L->stream;
    pdf_obj *sub = pdf_dict_get(ctx, obj, PDF_NAME(Subtype));
    /* Composite fonts are 0, Type3 fonts 3, and the other simple fonts 1. */
    f->kind = pdf_name_eq(ctx, sub, PDF_NAME(Type0)) ? 0 : pdf_name_eq(ctx, sub, PDF_NAME(Type3)) ? 3 : 1;
    f->wmode = desc->wmode;
    f->code_bytes = 1;
    if (desc->encoding) {
        /* The widest code space range says how many bytes a code takes. */
        int widest = 1;
        for (int i = 0; i < desc->encoding->codespace_len; ++i)
            if (desc->encoding->codespace[i].n > widest)
                widest = desc->encoding->codespace[i].n;
        f->code_bytes = widest;
    }
    return idx;
}

/* ---- text ---- */

static void show_glyph(interp *I, int op, unsigned int cpt, int code_len, int cid, float kern_before, int space)
{
    fz_context *ctx = I->ctx;
    gstate *g = &I->gs[I->gtop];
    pdf_font_desc *desc = I->descs[g->font];
    /* Text space scaled by font size, with horizontal scaling on x only and the rise as vertical
       offset. Joined with tm and then the CTM, it places the glyph on the page. */
    fz_matrix tsm = fz_make_matrix(g->size * g->tz, 0, 0, g->size, 0, g->rise);
    float w0, tx = 0, ty = 0;
    if (desc->wmode == 0) {
        w0 = pdf_lookup_hmtx(ctx, desc, cid).w * 0.001f;
        /* Spacing is added before horizontal scaling. A width of 500 at size 12 with 0.5 character
           spacing advances 0.5 * 12 + 0.5 = 6.5, or 5.2 at 80 percent. */
        tx = (w0 * g->size + g->tc + (space ? g->tw : 0)) * g->tz;
    } else {
        pdf_vmtx v = pdf_lookup_vmtx(ctx, desc, cid);
        w0 = pdf_lookup_hmtx(ctx, desc, cid).w * 0.001f;
        /* Vertical writing positions a glyph by its own origin, so the origin's offset from the
           horizontal one is taken off first. */
        tsm.e -= v.x * fabsf(g->size) * 0.001f;
        tsm.f -= v.y * g->size * 0.001f;
        /* Advance along y, without horizontal scaling. A metric of -1000 at size 12 moves the pen
           by -12, which is down the column. */
        ty = v.w * 0.001f * g->size + g->tc + (space ? g->tw : 0);
    }
    fz_matrix trm = fz_concat(fz_concat(tsm, I->tm), g->ctm);

    kw_cglyph *gl = PUSH(I, glyphs, nglyphs, cap_glyphs);
    gl->op = op;
    gl->code = cpt;
    gl->code_len = code_len;
    gl->cid = cid;
    gl->kern_before = kern_before;
    gl->char_space = g->tc;
    gl->word_space = g->tw;
    gl->hscale = g->tz;
    gl->adv = desc->wmode == 0 ? tx : ty;
    gl->ox = trm.e;
    gl->oy = trm.f;
    const float asc = I->ascent[g->font], dsc = I->descent[g->font];
    const float w = desc->wmode == 0 ? w0 : 1;
    /* (x, y) x trm for the corners (0 | w, asc | dsc). */
    const float ax = asc * trm.c, ay = asc * trm.d, dx = dsc * trm.c, dy = dsc * trm.d;
    const float wx = w * trm.a, wy = w * trm.b;
    /* Corners are stored in the order (0, asc), (w, asc), (0, dsc), (w, dsc), each through the
       full matrix, so rotated text keeps a rotated box. */
    gl->quad[0] = ax + trm.e; gl->quad[1] = ay + trm.f;
    gl->quad[2] = wx + ax + trm.e; gl->quad[3] = wy + ay + trm.f;
    gl->quad[4] = dx + trm.e; gl->quad[5] = dy + trm.f;
    gl->quad[6] = wx + dx + trm.e; gl->quad[7] = wy + dy + trm.f;
    /* Size as it appears on the page, next to the bare Tf operand: with "1 Tf" and a text matrix
       scaling by 12, size is 12 and font_size is 1. */
    gl->size = fz_matrix_expansion(trm);
    gl->font_size = g->size;
    gl->alpha = g->alpha;
    gl->render = g->render;
    gl->font = g->font;

    int ucs[8];
    int n = 0;
    if (desc->to_unicode)
        n = pdf_lookup_cmap_full(desc->to_unicode, (unsigned int)cid, ucs);
    /* The font's own table is asked only when ToUnicode gave nothing. */
    if (n <= 0 && cid >= 0 && (size_t)cid < desc->cid_to_ucs_len) {
        ucs[0] = desc->cid_to_ucs[cid];
        n = 1;
    }
    /* Without a usable mapping the glyph gets U+FFFD, so every glyph record owns at least one
       entry in ucs. */
    if (n <= 0 || n > 8 || (n == 1 && ucs[0] == 0)) {
        ucs[0] = 0xFFFD;
        n = 1;
    }
    gl->ucs_first = I->out->nucs;
    gl->ucs_count = n;
    for (int i = 0; i < n; ++i)
        *PUSH(I, ucs, nucs, cap_ucs) = ucs[i];

    /* The pen moves only after the glyph is recorded, and tlm stays put, as the next line starts
       from it. */
    if (desc->wmode == 0)
        I->tm = fz_pre_translate(I->tm, tx, 0);
    else
        I->tm = fz_pre_translate(I->tm, 0, ty);
}

/* Splits the bytes into codes with the font's encoding and records a glyph for each. Without a
   loaded font nothing is recorded and the pen does not move. */
static void show_string(interp *I, int op, const unsigned char *s, int len, float kern_before)
{
    gstate *g = &I->gs[I->gtop];
    if (g->font < 0 || !I->descs[g->font])
        return;
    pdf_font_desc *desc = I->descs[g->font];
    const unsigned char *e = s + len;
    int guard = 0;
    while (s < e && guard++ < len + 1) {
        unsigned int cpt = 0;
        int w = desc->encoding ? pdf_decode_cmap(desc->encoding, (unsigned char *)s, (unsigned char *)e, &cpt) : 1;
        if (!desc->encoding)
            cpt = *s;
        /* A code takes at least one byte and never reaches past the string, so the loop advances
           even over bytes the encoding does not know. */
        if (w <= 0)
            w = 1;
        if (s + w > e)
            w = (int)(e - s);
        int cid = desc->encoding ? pdf_lookup_cmap(desc->encoding, cpt) : (int)cpt;
        if (cid < 0)
            cid = 0;
        /* Word spacing belongs to the single-byte code 32 only; a two-byte 0020 gets none. The
           kerning goes to the first glyph and is then cleared. */
        show_glyph(I, op, cpt, w, cid, kern_before, cpt == 32 && w == 1);
        kern_before = 0;
        s += w;
    }
}

/* A TJ number is in thousandths of the font size and is subtracted: -250 at size 12 moves the pen
   forward by 3. Vertical fonts move along y, without horizontal scaling. */
static void tj_adjust(interp *I, float n)
{
    gstate *g = &I->gs[I->gtop];
    pdf_font_desc *desc = g->font >= 0 ? I->descs[g->font] : NULL;
    if (desc && desc->wmode == 1)
        I->tm = fz_pre_translate(I->tm, 0, -n * 0.001f * g->size);
    else
        I->tm = fz_pre_translate(I->tm, -n * 0.001f * g->size * g->tz, 0);
}

/* Offsets count from the start of the current line, not from where the last glyph ended; tm is
   then reset to the new line start. */
static void next_line(interp *I, float tx, float ty)
{
    I->tlm = fz_pre_translate(I->tlm, tx, ty);
    I->tm = I->tlm;
}

/* ---- images ---- */

static int is_dct(fz_context *ctx, pdf_obj *filter)
{
    if (pdf_is_name(ctx, filter))
        return pdf_name_eq(ctx, filter, PDF_NAME(DCTDecode)) || pdf_name_eq(ctx, filter, PDF_NAME(DCT));
    /* Filters may form a chain; one DCT stage anywhere in it is enough. */
    int n = pdf_array_len(ctx, filter);
    for (int i = 0; i < n; ++i)
        if (is_dct(ctx, pdf_array_get(ctx, filter, i)))
            return 1;
    return 0;
}

/* ICC profiles state their own count, Indexed and Separation take one value per pixel, and other
   arrays are judged by their family name: [/CalGray ...] gives 1. Anything unrecognised, a missing
   colour space included, gives 3. */
static int colour_components(fz_context *ctx, pdf_obj *cs)
{
    if (pdf_is_array(ctx, cs)) {
        pdf_obj *kind = pdf_array_get(ctx, cs, 0);
        if (pdf_name_eq(ctx, kind, PDF_NAME(ICCBased)))
            return pdf_dict_get_int(ctx, pdf_array_get(ctx, cs, 1), PDF_NAME(N));
        if (pdf_name_eq(ctx, kind, PDF_NAME(Indexed)) || pdf_name_eq(ctx, kind, PDF_NAME(Separation)))
            return 1;
        return colour_components(ctx, kind);
    }
    if (pdf_name_eq(ctx, cs, PDF_NAME(DeviceGray)) || pdf_name_eq(ctx, cs, PDF_NAME(CalGray)) ||
        pdf_name_eq(ctx, cs, PDF_NAME(G)))
        return 1;
    if (pdf_name_eq(ctx, cs, PDF_NAME(DeviceCMYK)) || pdf_name_eq(ctx, cs, PDF_NAME(CMYK)))
        return 4;
    return 3;
}

/* Marks every operator from first to last with the new object's index, so those operators must be
   recorded before the call. A later object over the same operators replaces the mark. */
static kw_cobject *new_object(interp *I, int kind, int stream, int first, int last, fz_rect box, fz_matrix ctm)
{
    kw_cobject *o = PUSH(I, objects, nobjects, cap_objects);
    o->kind = kind;
    o->stream = stream;
    o->first_op = first;
    o->last_op = last;
    o->bounds = to_kr(box);
    o->ctm = to_km(ctm);
    for (int i = first; i <= last && i < I->out->nops; ++i)
        I->out->ops[i].object = I->out->nobjects - 1;
    return o;
}

void kw_cimage_facts(fz_context *ctx, pdf_obj *dict, kw_image_facts *f)
{
    memset(f, 0, sizeof *f);
    f->width = pdf_dict_get_int(ctx, dict, PDF_NAME(Width));
    f->height = pdf_dict_get_int(ctx, dict, PDF_NAME(Height));
    f->image_mask = pdf_dict_get_bool(ctx, dict, PDF_NAME(ImageMask));
    /* An image mask is one bit and one component by definition, whatever its dictionary says or
       omits. */
    f->bpc = f->image_mask ? 1 : pdf_dict_get_int(ctx, dict, PDF_NAME(BitsPerComponent));
    f->components = f->image_mask ? 1 : colour_components(ctx, pdf_dict_get(ctx, dict, PDF_NAME(ColorSpace)));
    f->dct = is_dct(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Filter)));
    f->smask = pdf_dict_get(ctx, dict, PDF_NAME(SMask)) != NULL;
    f->length = pdf_to_int64(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Length)));
}

/* Facts come from dict for an image object and from inline_facts for an inline one, so one of the
   two must be given. */
static void record_image(interp *I, int op, int stream, int num, const char *name, pdf_obj *dict,
                         const kw_image_facts *inline_facts)
{
    gstate *g = &I->gs[I->gtop];
    kw_cimage *im = PUSH(I, images, nimages, cap_images);
    im->op = op;
    im->num = num;
    snprintf(im->name, sizeof im->name, "%s", name ? name : "");
    im->ctm = to_km(g->ctm);
    if (dict)
        kw_cimage_facts(I->ctx, dict, &im->facts);
    else
        im->facts = *inline_facts;
    /* An image fills the unit square, so the CTM alone gives its box: 200 0 0 100 50 60 covers x
       from 50 to 250 and y from 60 to 160. */
    new_object(I, KW_COBJ_IMAGE, stream, op, op, fz_transform_rect(fz_unit_rect, g->ctm), g->ctm);
}

/* ---- path groups ---- */

static void close_path_group(interp *I, int stream, int last_op)
{
    /* A group that only clipped or set state makes no object, but it is reset below all the same
       so that the next group starts fresh. */
    if (I->path_first >= 0 && I->path_painted && last_op >= I->path_first)
        new_object(I, KW_COBJ_PATH, stream, I->path_first, last_op, I->path_box, I->path_ctm);
    I->path_first = -1;
    I->path_painted = 0;
    I->path_box = fz_empty_rect;
}

/* Grows box by a point; a box with x0 > x1 holds no point yet (MuPDF's own
 * union treats a single point as empty). */
static void add_point(fz_rect *box, fz_point p)
{
    if (box->x0 > box->x1) {
        box->x0 = box->x1 = p.x;
        box->y0 = box->y1 = p.y;
        return;
    }
    if (p.x < box->x0) box->x0 = p.x;
    if (p.x > box->x1) box->x1 = p.x;
    if (p.y < box->y0) box->y0 = p.y;
    if (p.y > box->y1) box->y1 = p.y;
}

static void path_point(interp *I, float x, float y)
{
    /* The box is kept in the outermost space, not in the path's own coordinates, like the glyph
       quads. */
    add_point(&I->path_box, fz_transform_point_xy(x, y, I->gs[I->gtop].ctm));
}

/* ---- operators ---- */

static void run_stream(interp *I, const unsigned char *p, size_t n, int stream, pdf_obj *res, int depth);

/* Images are recorded where they are drawn, while forms are run as nested streams. Names that lead
   to neither are ignored, and the Do stays recorded as a plain operator. */
static void do_xobject(interp *I, lexer *L, int op, const char *name)
{
    fz_context *ctx = I->ctx;
    if (!L->res)
        return;
    pdf_obj *ref = pdf_dict_gets(ctx, pdf_dict_get(ctx, L->res, PDF_NAME(XObject)), name);
    pdf_obj *xobj = pdf_resolve_indirect(ctx, ref);
    if (!pdf_is_stream(ctx, ref) && !pdf_is_stream(ctx, xobj))
        return;
    pdf_obj *sub = pdf_dict_get(ctx, xobj, PDF_NAME(Subtype));
    if (pdf_name_eq(ctx, sub, PDF_NAME(Image))) {
        record_image(I, op, L->stream, pdf_to_num(ctx, ref), name, xobj, NULL);
        return;
    }
    if (!pdf_name_eq(ctx, sub, PDF_NAME(Form)))
        return;
    int num = pdf_to_num(ctx, ref);
    if (I->nforms >= MAX_FORM_DEPTH || I->forms_entered >= MAX_FORMS || num <= 0)
        return;
    for (int i = 0; i < I->nforms; ++i)
        if (I->forms[i] == num)
            return;   /* a form drawing itself */
    ++I->forms_entered;
    fz_buffer *buf = NULL;
    int saved_gtop = I->gtop;
    fz_matrix saved_tm = I->tm, saved_tlm = I->tlm;
    int saved_block = I->text_block_op;
    fz_var(buf);
    fz_try(ctx) {
        buf = pdf_load_stream(ctx, ref);
        /* The form works on a copy of the caller's state, as if q had come first. */
        if (I->gtop + 1 < MAX_GSTATE) {
            I->gs[I->gtop + 1] = I->gs[I->gtop];
            ++I->gtop;
        }
        fz_matrix m = pdf_dict_get_matrix(ctx, xobj, PDF_NAME(Matrix));
        /* The form's Matrix applies before the caller's CTM, as with cm. */
        I->gs[I->gtop].ctm = fz_concat(m, I->gs[I->gtop].ctm);
        pdf_obj *fres = pdf_dict_get(ctx, xobj, PDF_NAME(Resources));
        kw_cstream *s = PUSH(I, streams, nstreams, cap_streams);
        s->num = num;
        s->parent = L->stream;
        s->do_op = op;
        s->depth = I->nforms + 1;
        snprintf(s->name, sizeof s->name, "%s", name);
        s->ctm = to_km(I->gs[I->gtop].ctm);
        I->forms[I->nforms++] = num;
        /* Hides the caller's open text block, so that an ET inside the form does not close it. */
        I->text_block_op = -1;
        unsigned char *data = NULL;
        size_t len = fz_buffer_storage(ctx, buf, &data);
        /* A form without Resources of its own uses those of the stream that draws it. */
        run_stream(I, data, len, I->out->nstreams - 1, fres ? fres : L->res, I->nforms);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buf);
        /* Text matrices and state depth go back to the caller's values even after an error, since
           the caller's stream goes on. */
        I->gtop = saved_gtop;
        I->tm = saved_tm;
        I->tlm = saved_tlm;
        I->text_block_op = saved_block;
        /* An error may come before the form was put on the stack. Its number cannot be there from
           an outer level, as checked above, so a match at the top is this call's entry. */
        if (I->nforms > 0 && I->forms[I->nforms - 1] == num)
            --I->nforms;
    }
    fz_catch(ctx) {
        /* Any other error ends this form only; the records it made until then remain. */
        if (fz_caught(ctx) == FZ_ERROR_MEMORY || fz_caught(ctx) == KW_ERROR_BOUND)
            fz_rethrow(ctx);
    }
}

/* Only ca, the fill opacity, is read, clamped to 0..1; a dictionary without it leaves the current
   value. */
static void gs_extgstate(interp *I, lexer *L, const char *name)
{
    fz_context *ctx = I->ctx;
    pdf_obj *egs = pdf_dict_gets(ctx, pdf_dict_get(ctx, L->res, PDF_NAME(ExtGState)), name);
    if (!pdf_is_dict(ctx, egs))
        return;
    pdf_obj *ca = pdf_dict_get(ctx, egs, PDF_NAME(ca));
    if (pdf_is_number(ctx, ca)) {
        float a = pdf_to_real(ctx, ca);
        I->gs[I->gtop].alpha = a < 0 ? 0 : a > 1 ? 1 : a;
    }
}

/* Finds the end of an inline image's data: after /L bytes when given, else
 * at the first "EI" standing alone. Answers the position after "EI". */
static size_t inline_image_end(lexer *L, size_t data_start, int length)
{
    size_t i = data_start;
    if (length > 0 && data_start + (size_t)length <= L->n)
        i = data_start + (size_t)length;
    for (; i + 1 < L->n; ++i) {
        /* EI also occurs by chance inside binary data, so it must stand between white space or
           delimiters. At the very start of the data no white space is needed, which allows an
           empty image. */
        if (L->p[i] == 'E' && L->p[i + 1] == 'I' && (i == data_start || kw_pdf_is_ws(L->p[i - 1])) &&
            (i + 2 >= L->n || kw_pdf_is_ws(L->p[i + 2]) || kw_pdf_is_delim(L->p[i + 2])))
            return i + 2;
    }
    return L->n;
}

/* Reads the inline image's dictionary (the operands since BI). */
static void inline_image(interp *I, lexer *L, int op_start)
{
    char key[32], val[32];
    int w = 0, h = 0, bpc = 0, comps = 3, dct = 0, mask = 0, length = 0;
    for (int i = 0; i + 1 < L->nopnd; ++i) {
        const operand *k = &L->opnd[i];
        if (k->type != T_NAME)
            continue;
        opnd_str(L, k, key, sizeof key);
        const operand *v = &L->opnd[i + 1];
        if (v->type == T_NUM) {
            /* Clamped to 0..1e9 first, since converting a larger double to int is undefined. */
            int x = (int)(v->num > 1e9 ? 1e9 : v->num < 0 ? 0 : v->num);
            if (!strcmp(key, "W") || !strcmp(key, "Width")) w = x;
            else if (!strcmp(key, "H") || !strcmp(key, "Height")) h = x;
            else if (!strcmp(key, "BPC") || !strcmp(key, "BitsPerComponent")) bpc = x;
            else if (!strcmp(key, "L") || !strcmp(key, "Length")) length = x;
        } else if (v->type == T_NAME) {
            opnd_str(L, v, val, sizeof val);
            if (!strcmp(key, "CS") || !strcmp(key, "ColorSpace"))
                comps = (!strcmp(val, "G") || !strcmp(val, "DeviceGray")) ? 1
                        : (!strcmp(val, "CMYK") || !strcmp(val, "DeviceCMYK")) ? 4 : 3;
            else if (!strcmp(key, "F") || !strcmp(key, "Filter"))
                dct = !strcmp(val, "DCT") || !strcmp(val, "DCTDecode");
        } else if (v->type == T_KEY) {
            opnd_str(L, v, val, sizeof val);
            if ((!strcmp(key, "IM") || !strcmp(key, "ImageMask")) && !strcmp(val, "true"))
                mask = 1;
        }
    }
    if (mask) {
        /* Masks have one bit and one component, whatever order the keys came in, so this waits
           until all are read. */
        bpc = 1;
        comps = 1;
    }
    /* One white-space byte follows ID. */
    size_t data = L->pos < L->n ? L->pos + 1 : L->n;
    size_t end = inline_image_end(L, data, length);
    L->pos = end;
    /* The data runs to the white space (one byte or CR LF) before EI. */
    size_t data_end = end >= data + 2 ? end - 2 : data;
    /* For "ID ab", a newline and "EI" the data starts at byte 3 and EI at 6; dropping the newline
       at 5 leaves a length of 2. */
    if (data_end > data && kw_pdf_is_ws(L->p[data_end - 1]))
        --data_end;
    if (data_end > data && L->p[data_end] == '\n' && L->p[data_end - 1] == '\r')
        --data_end;
    /* One operator stands for the whole image: its range runs from BI past EI, since BI, ID and EI
       get no records of their own. */
    kw_cop *op = PUSH(I, ops, nops, cap_ops);
    op->stream = L->stream;
    op->start = op_start;
    op->end = (int)end;
    op->code = KW_OPCODE(0, 'B', 'I');
    op->object = -1;
    kw_image_facts f = {w, h, bpc, comps, dct, 0, mask, (long long)(data_end - data)};
    record_image(I, I->out->nops - 1, L->stream, 0, "", NULL, &f);
}

/* Sorts operators by their effect on a path group. Answer 0 ends the group; q, Q, cm, gs, text
   operators and Do are among these. */
static int path_op(int code)
{
    switch (code) {
    case 'm': case 'l': case 'c': case 'v': case 'y': case 'h':
    case KW_OPCODE(0, 'r', 'e'):
        return 1;   /* construction */
    case 'S': case 's': case 'f': case 'F': case 'B': case 'b':
    case KW_OPCODE(0, 'f', '*'): case KW_OPCODE(0, 'B', '*'): case KW_OPCODE(0, 'b', '*'):
        return 2;   /* painting */
    case 'n': case 'W': case KW_OPCODE(0, 'W', '*'):
        return 3;   /* clipping and ending without paint */
    case 'w': case 'J': case 'j': case 'M': case 'd': case 'i':
    case KW_OPCODE(0, 'r', 'i'): case KW_OPCODE(0, 'r', 'g'): case KW_OPCODE(0, 'R', 'G'):
    case 'g': case 'G': case 'k': case 'K': case KW_OPCODE(0, 'c', 's'): case KW_OPCODE(0, 'C', 'S'):
    case KW_OPCODE(0, 's', 'c'): case KW_OPCODE(0, 'S', 'C'): case KW_OPCODE('s', 'c', 'n'):
    case KW_OPCODE('S', 'C', 'N'):
        return 4;   /* state that travels with the drawing */
    }
    return 0;
}

static void run_op(interp *I, lexer *L, const char *kw, int op_start, int op_end)
{
    fz_context *ctx = I->ctx;
    size_t klen = strlen(kw);
    if (klen > 3)
        return;   /* no operator has more than three letters: junk */
    int code = KW_OPCODE(klen > 2 ? kw[klen - 3] : 0, klen > 1 ? kw[klen - 2] : 0, kw[klen - 1]);
    if (klen == 2 && kw[0] == 'B' && kw[1] == 'I')
        return;   /* its dictionary follows; the op is recorded at ID */
    if (klen == 2 && kw[0] == 'I' && kw[1] == 'D') {
        /* The image has no operator record yet, so the last one recorded is where an open path
           group ends. */
        close_path_group(I, L->stream, I->out->nops - 1);
        inline_image(I, L, op_start);
        return;
    }
    int pk = path_op(code);
    if (!pk)
        close_path_group(I, L->stream, I->out->nops - 1);

    /* The index stays good when the array moves; rec does not, as a Do below can add operators, so
       rec is filled at once. */
    int op = I->out->nops;
    kw_cop *rec = PUSH(I, ops, nops, cap_ops);
    rec->stream = L->stream;
    rec->start = op_start;
    rec->end = op_end;
    rec->code = code;
    rec->object = -1;
    /* The byte range is still recorded, but with incomplete operands the operator must not change
       any state. */
    if (L->overflow)
        return;

    if (pk) {
        /* Any operator of these kinds opens a group, even a colour. In "1 0 0 rg 10 10 50 50 re f"
           all three operators form one object. As cm, q and Q end the group, this CTM holds for
           all of it. */
        if (I->path_first < 0) {
            I->path_first = op;
            I->path_ctm = I->gs[I->gtop].ctm;
        }
        float v[6];
        if ((code == 'm' || code == 'l') && numbers(L, 2, v))
            path_point(I, v[0], v[1]);
        else if (code == 'c' && numbers(L, 6, v)) {
            /* A curve stays inside the hull of its control points, so boxing those can give a box
               too large but never too small. */
            path_point(I, v[0], v[1]); path_point(I, v[2], v[3]); path_point(I, v[4], v[5]);
        } else if ((code == 'v' || code == 'y') && numbers(L, 4, v)) {
            path_point(I, v[0], v[1]); path_point(I, v[2], v[3]);
        } else if (code == KW_OPCODE(0, 'r', 'e') && numbers(L, 4, v)) {
            path_point(I, v[0], v[1]); path_point(I, v[0] + v[2], v[1] + v[3]);
        } else if (pk == 2) {
            I->path_painted = 1;
        }
        return;
    }

    gstate *g = &I->gs[I->gtop];
    float v[6];
    char name[128];
    switch (code) {
    case 'q':
        if (I->gtop + 1 < MAX_GSTATE) {
            I->gs[I->gtop + 1] = *g;
            ++I->gtop;
        }
        break;
    case 'Q':
        if (I->gtop > L->gbase)
            --I->gtop;
        break;
    case KW_OPCODE(0, 'c', 'm'):
        /* The new matrix goes first, so it acts in the coordinates set up before it. */
        if (numbers(L, 6, v))
            g->ctm = fz_concat(fz_make_matrix(v[0], v[1], v[2], v[3], v[4], v[5]), g->ctm);
        break;
    case KW_OPCODE(0, 'g', 's'):
        if (last_of(L, T_NAME))
            gs_extgstate(I, L, opnd_str(L, last_of(L, T_NAME), name, sizeof name));
        break;
    case KW_OPCODE(0, 'B', 'T'):
        I->tm = I->tlm = fz_identity;
        I->text_block_op = op;
        I->text_block_glyph = I->out->nglyphs;
        break;
    case KW_OPCODE(0, 'E', 'T'):
        /* Makes an object only when the block showed a glyph and began in this same stream, since
           an object's operators are given as one range in one stream. */
        if (I->text_block_op >= 0 && I->out->nglyphs > I->text_block_glyph &&
            I->out->ops[I->text_block_op].stream == L->stream) {
            fz_rect box = fz_empty_rect;
            for (int i = I->text_block_glyph; i < I->out->nglyphs; ++i) {
                const float *q = I->out->glyphs[i].quad;
                for (int k = 0; k < 8; k += 2)
                    add_point(&box, fz_make_point(q[k], q[k + 1]));
            }
            new_object(I, KW_COBJ_TEXT, L->stream, I->text_block_op, op, box, g->ctm);
        }
        I->text_block_op = -1;
        break;
    case KW_OPCODE(0, 'T', 'c'): if (numbers(L, 1, v)) g->tc = v[0]; break;
    case KW_OPCODE(0, 'T', 'w'): if (numbers(L, 1, v)) g->tw = v[0]; break;
    /* Given in percent, kept as a fraction: "80 Tz" stores 0.8. */
    case KW_OPCODE(0, 'T', 'z'): if (numbers(L, 1, v)) g->tz = v[0] / 100; break;
    case KW_OPCODE(0, 'T', 'L'): if (numbers(L, 1, v)) g->tl = v[0]; break;
    case KW_OPCODE(0, 'T', 's'): if (numbers(L, 1, v)) g->rise = v[0]; break;
    case KW_OPCODE(0, 'T', 'r'):
        /* Modes are 0 to 7; another number changes nothing (and must not
         * reach an int conversion). */
        if (numbers(L, 1, v) && v[0] >= 0 && v[0] <= 7)
            g->render = (int)v[0];
        break;
    case KW_OPCODE(0, 'T', 'f'):
        /* The size is set even when the font cannot be loaded; font is then -1 and text is passed
           over until the next Tf that works. */
        if (L->nopnd >= 2 && L->opnd[L->nopnd - 2].type == T_NAME && numbers(L, 1, v)) {
            g->size = v[0];
            g->font = load_font(I, L, opnd_str(L, &L->opnd[L->nopnd - 2], name, sizeof name));
            g = &I->gs[I->gtop];
        }
        break;
    case KW_OPCODE(0, 'T', 'd'): if (numbers(L, 2, v)) next_line(I, v[0], v[1]); break;
    case KW_OPCODE(0, 'T', 'D'):
        if (numbers(L, 2, v)) {
            /* TD also sets the leading to the negated offset: after "0 -14 TD" it is 14, and each
               T* goes down by another 14. */
            g->tl = -v[1];
            next_line(I, v[0], v[1]);
        }
        break;
    case KW_OPCODE(0, 'T', 'm'):
        if (numbers(L, 6, v)) {
            /* Tm replaces both matrices instead of adding to them. */
            I->tlm = fz_make_matrix(v[0], v[1], v[2], v[3], v[4], v[5]);
            I->tm = I->tlm;
        }
        break;
    case KW_OPCODE(0, 'T', '*'): next_line(I, 0, -g->tl); break;
    case KW_OPCODE(0, 'T', 'j'):
        if (last_of(L, T_STR))
            show_string(I, op, L->pool + last_of(L, T_STR)->off, last_of(L, T_STR)->len, 0);
        break;
    case '\'':
        /* The line moves before the string is shown, even if the string operand is missing. */
        next_line(I, 0, -g->tl);
        if (last_of(L, T_STR))
            show_string(I, op, L->pool + last_of(L, T_STR)->off, last_of(L, T_STR)->len, 0);
        break;
    case '"':
        if (L->nopnd >= 3 && last_of(L, T_STR) && L->opnd[L->nopnd - 3].type == T_NUM &&
            L->opnd[L->nopnd - 2].type == T_NUM) {
            /* Word spacing comes first, then character spacing; both stay in force after this
               operator. */
            g->tw = (float)L->opnd[L->nopnd - 3].num;
            g->tc = (float)L->opnd[L->nopnd - 2].num;
            next_line(I, 0, -g->tl);
            show_string(I, op, L->pool + last_of(L, T_STR)->off, last_of(L, T_STR)->len, 0);
        }
        break;
    case KW_OPCODE(0, 'T', 'J'): {
        const operand *arr = last_container(L, T_ARR);
        if (!arr)
            break;
        float kern = 0;
        int first = (int)(arr - L->opnd) + 1;
        for (int i = first; i < L->nopnd; ++i) {
            const operand *o = &L->opnd[i];
            /* In [(A) -120 (B) 30 40] glyph A gets 0, B gets -120 as its kern_before, and the
               remaining 70 becomes the operator's kern_after. */
            if (o->type == T_NUM && isfinite(o->num)) {
                tj_adjust(I, (float)o->num);
                kern += (float)o->num;
            } else if (o->type == T_STR) {
                int before = I->out->nglyphs;
                show_string(I, op, L->pool + o->off, o->len, kern);
                /* A string that showed no glyph, such as an empty one, leaves the sum to the next
                   string. */
                if (I->out->nglyphs > before)
                    kern = 0;
            }
        }
        I->out->ops[op].kern_after = kern;
        break;
    }
    case KW_OPCODE(0, 'D', 'o'):
        if (last_of(L, T_NAME)) {
            opnd_str(L, last_of(L, T_NAME), name, sizeof name);
            do_xobject(I, L, op, name);
        }
        break;
    case KW_OPCODE('B', 'M', 'C'):
    case KW_OPCODE('B', 'D', 'C'):
        /* Too many open sequences are only counted. The counter rises and falls before the stack
           is touched again, so EMC operators still pair up from the inside out. */
        if (I->mc_depth >= MAX_MC_DEPTH) {
            ++I->mc_overflow;
            break;
        } else {
            mc_entry *e = &I->mc[I->mc_depth++];
            memset(e, 0, sizeof *e);
            e->stream = L->stream;
            e->start = op_start;
            const operand *tag = NULL;
            if (code == KW_OPCODE('B', 'M', 'C'))
                tag = last_of(L, T_NAME);
            else if (L->nopnd >= 2 && L->opnd[0].type == T_NAME)
                tag = &L->opnd[0];
            if (tag)
                opnd_str(L, tag, e->tag, sizeof e->tag);
            const operand *props = code == KW_OPCODE('B', 'D', 'C') ? last_container(L, T_DICT) : NULL;
            if (props) {
                int first = (int)(props - L->opnd) + 1;
                /* Looks for the name Subtype directly followed by another name, as in "/Artifact
                   <</Subtype /Watermark>> BDC". */
                for (int i = first; i + 1 < L->nopnd; ++i)
                    if (L->opnd[i].type == T_NAME && L->opnd[i + 1].type == T_NAME &&
                        !strcmp(opnd_str(L, &L->opnd[i], name, sizeof name), "Subtype")) {
                        opnd_str(L, &L->opnd[i + 1], e->subtype, sizeof e->subtype);
                        break;
                    }
            } else if (code == KW_OPCODE('B', 'D', 'C') && L->nopnd == 2 && last_of(L, T_NAME) && L->res) {
                /* A property list given by name in the resources. */
                pdf_obj *list = pdf_dict_gets(ctx, pdf_dict_get(ctx, L->res, PDF_NAME(Properties)),
                                              opnd_str(L, &L->opnd[1], name, sizeof name));
                pdf_obj *subtype = pdf_dict_get(ctx, list, PDF_NAME(Subtype));
                if (pdf_is_name(ctx, subtype))
                    fz_strlcpy(e->subtype, pdf_to_name(ctx, subtype), sizeof e->subtype);
            }
        }
        break;
    case KW_OPCODE('E', 'M', 'C'):
        if (I->mc_overflow > 0) {
            --I->mc_overflow;
        } else if (I->mc_depth > 0) {
            mc_entry *e = &I->mc[--I->mc_depth];
            /* A sequence begun in another stream is taken off the stack but gives no span, because
               a span is a byte range within one stream. */
            if (e->stream == L->stream) {
                kw_cspan *s = PUSH(I, spans, nspans, cap_spans);
                s->stream = L->stream;
                s->start = e->start;
                s->end = op_end;
                memcpy(s->tag, e->tag, sizeof s->tag);
                memcpy(s->subtype, e->subtype, sizeof s->subtype);
            }
        }
        break;
    default:
        break;
    }
    (void)ctx;
}

/* Each pass consumes one token or one stretch of white space or comment. Operands pile up until a
   keyword arrives, which takes them all and clears them. */
static void lex_all(interp *I, lexer *L)
{
    char kw[8];
    while (L->pos < L->n) {
        int c = L->p[L->pos];
        if (kw_pdf_is_ws(c)) {
            ++L->pos;
            continue;
        }
        if (c == '%') {
            while (L->pos < L->n && L->p[L->pos] != '\n' && L->p[L->pos] != '\r')
                ++L->pos;
            continue;
        }
        size_t start = L->pos;
        operand *o;
        switch (c) {
        case '/':
            ++L->pos;
            o = push_operand(L, T_NAME, start);
            lex_regular(I, L, o, 1);
            break;
        case '(':
            o = push_operand(L, T_STR, start);
            lex_literal(I, L, o);
            break;
        case '<':
            if (L->pos + 1 < L->n && L->p[L->pos + 1] == '<') {
                L->pos += 2;
                o = push_operand(L, T_DICT, start);
                if (o && L->depth < MAX_CONTAINER_DEPTH)
                    L->containers[L->depth++] = L->nopnd - 1;
                else
                    L->overflow = 1;
            } else {
                o = push_operand(L, T_STR, start);
                lex_hex(I, L, o);
            }
            break;
        case '[':
            ++L->pos;
            o = push_operand(L, T_ARR, start);
            /* The container's own operand index is remembered so that its closing bracket can fill
               in count. */
            if (o && L->depth < MAX_CONTAINER_DEPTH)
                L->containers[L->depth++] = L->nopnd - 1;
            else
                L->overflow = 1;
            break;
        case ']':
        case '>':
            L->pos += (c == '>' && L->pos + 1 < L->n && L->p[L->pos + 1] == '>') ? 2 : 1;
            if (L->depth > 0) {
                /* For [1 (a) 2] the array is at 0 and four operands exist at the bracket, so count
                   is 4 - 0 - 1 = 3. */
                int at = L->containers[--L->depth];
                L->opnd[at].count = L->nopnd - at - 1;
            }
            break;
        case ')': case '{': case '}':
            ++L->pos;
            break;
        default:
            if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
                o = push_operand(L, T_NUM, start);
                char num[64];
                int k = 0;
                while (L->pos < L->n && !kw_pdf_is_ws(L->p[L->pos]) && !kw_pdf_is_delim(L->p[L->pos])) {
                    /* Digits past 63 are dropped but still consumed, so the rest of the token does
                       not turn up as a second number. */
                    if (k < 63)
                        num[k++] = (char)L->p[L->pos];
                    ++L->pos;
                }
                num[k] = 0;
                if (o) {
                    o->num = fz_atof(num);
                    /* Later code converts operands to float and int, so a value that is not finite
                       is stored as 0. */
                    if (!isfinite(o->num))
                        o->num = 0;
                }
                break;
            }
            {
                size_t kstart = L->pos;
                lex_regular(I, L, NULL, 0);
                size_t len = L->pos - kstart;
                if (len == 0) {
                    ++L->pos;   /* a stray byte */
                    break;
                }
                /* The copy is cut to 7 bytes, but the tests use the full length, so a longer word
                   never passes for a keyword it starts with. */
                size_t m = len < sizeof kw - 1 ? len : sizeof kw - 1;
                memcpy(kw, L->p + kstart, m);
                kw[m] = 0;
                if ((len == 4 && !memcmp(kw, "true", 4)) || (len == 5 && !memcmp(kw, "false", 5)) ||
                    (len == 4 && !memcmp(kw, "null", 4))) {
                    o = push_operand(L, T_KEY, start);
                    if (o) {
                        for (size_t i = 0; i < m; ++i)
                            pool_put(I, L, kw[i]);
                        o->len = (int)m;
                    }
                    break;
                }
                if (len == 2 && kw[0] == 'B' && kw[1] == 'I') {
                    /* Keep the dictionary's tokens as operands until ID. */
                    clear_operands(L);
                    L->bi_start = (int)start;
                    continue;
                }
                /* An operator's range starts at its first operand: "10 20 m" at the start of a
                   stream is recorded as bytes 0 to 7. */
                int op_start = L->nopnd > 0 && L->first_start >= 0 ? L->first_start : (int)start;
                if (len == 2 && kw[0] == 'I' && kw[1] == 'D') {
                    if (L->bi_start < 0) {
                        clear_operands(L);
                        continue;   /* ID without BI: nothing to read */
                    }
                    /* The range starts back at BI, and inline_image moves the position past EI, so
                       lexing resumes after the binary data. */
                    op_start = L->bi_start;
                    L->bi_start = -1;
                }
                if (len <= 3)
                    run_op(I, L, kw, op_start, (int)L->pos);
                clear_operands(L);
            }
        }
    }
}

/* Every stream gets its own lexer, on the heap because its operand array is large and forms nest.
   Graphics and text state stay in interp and so carry over from one page stream to the next. */
static void run_stream(interp *I, const unsigned char *p, size_t n, int stream, pdf_obj *res, int depth)
{
    fz_context *ctx = I->ctx;
    lexer *L = malloc(sizeof *L);
    /* The pool is never null, so an empty operand still points somewhere. */
    unsigned char *pool = L ? malloc(256) : NULL;
    if (!pool) {
        free(L);
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    }
    memset(L, 0, offsetof(lexer, opnd));
    L->pool = pool;
    L->pool_cap = 256;
    L->p = p;
    L->n = n;
    L->stream = stream;
    L->res = res;
    L->first_start = -1;
    L->bi_start = -1;
    /* A form's Q never pops its caller's states; the page's streams are
     * one content, so a state saved in one may be restored in the next. */
    L->gbase = depth > 0 ? I->gtop : 0;
    /* The caller's path group is set aside, so this stream's operators can neither join nor close
       it. It comes back even when the stream throws. */
    int path_first = I->path_first, path_painted = I->path_painted;
    fz_rect path_box = I->path_box;
    fz_matrix path_ctm = I->path_ctm;
    I->path_first = -1;
    I->path_painted = 0;
    I->path_box = fz_empty_rect;
    fz_try(ctx) {
        lex_all(I, L);
        /* A group still open at the end is closed here, so its operators never spread over two
           streams. */
        close_path_group(I, stream, I->out->nops - 1);
    }
    fz_always(ctx) {
        free(L->pool);
        free(L);
        I->path_first = path_first;
        I->path_painted = path_painted;
        I->path_box = path_box;
        I->path_ctm = path_ctm;
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

/* Sets what zeroing cannot: tz is 1 because 0 would flatten all text, and -1 marks no font, no
   text block and no path group, as 0 is a valid index. */
static void init_interp(interp *I, fz_context *ctx, pdf_document *doc, kw_content *out)
{
    memset(I, 0, sizeof *I);
    I->ctx = ctx;
    I->doc = doc;
    I->out = out;
    I->gs[0].ctm = fz_identity;
    I->gs[0].alpha = 1;
    I->gs[0].tz = 1;
    I->gs[0].font = -1;
    I->tm = I->tlm = fz_identity;
    I->text_block_op = -1;
    I->path_first = -1;
    I->path_box = fz_empty_rect;
}

/* Reads the font count from out, so it has to run before kw_content_free clears that. */
static void drop_interp(interp *I)
{
    for (int i = 0; i < I->out->nfonts && i < MAX_FONTS; ++i)
        pdf_drop_font(I->ctx, I->descs[i]);
}

/* Zeroing the struct at the end makes a second call harmless and leaves it ready for reuse. NULL
   is accepted. */
void kw_content_free(kw_content *c)
{
    if (!c)
        return;
    free(c->streams);
    free(c->ops);
    free(c->glyphs);
    free(c->ucs);
    free(c->fonts);
    free(c->images);
    free(c->spans);
    free(c->objects);
    memset(c, 0, sizeof *c);
}

/* One stream of the page's /Contents; one that cannot be decoded is skipped
 * like MuPDF's own renderer does. */
static void run_page_stream(interp *I, pdf_obj *ref, pdf_obj *res)
{
    fz_context *ctx = I->ctx;
    if (!pdf_is_stream(ctx, ref))
        return;
    /* Recorded before decoding, so a stream that turns out unreadable still has an entry, with no
       operators. */
    kw_cstream *s = PUSH(I, streams, nstreams, cap_streams);
    s->num = pdf_to_num(ctx, ref);
    s->parent = -1;
    s->do_op = -1;
    fz_buffer *buf = NULL;
    fz_var(buf);
    fz_try(ctx) {
        buf = pdf_load_stream(ctx, ref);
        unsigned char *data = NULL;
        size_t len = fz_buffer_storage(ctx, buf, &data);
        run_stream(I, data, len, I->out->nstreams - 1, res, 0);
    }
    fz_always(ctx)
        fz_drop_buffer(ctx, buf);
    fz_catch(ctx) {
        /* Lack of memory and a reached bound stop the whole page; other errors cost only the rest
           of this stream. */
        if (fz_caught(ctx) == FZ_ERROR_MEMORY || fz_caught(ctx) == KW_ERROR_BOUND)
            fz_rethrow(ctx);
    }
}

/* Reads page `page` of pdf, or, without a document, the bare bytes. */
static int interpret(fz_context *ctx, pdf_document *pdf, int page, const unsigned char *data, size_t len,
                     kw_content *out, kw_status *st)
{
    interp *I = calloc(1, sizeof *I);
    if (!I) {
        kw_fail(st, KW_ERR_MEMORY, "out of memory");
        return -1;
    }
    init_interp(I, ctx, pdf, out);
    pdf_obj *obj = NULL;
    int rc = 0;
    fz_var(obj);
    fz_var(rc);
    fz_try(ctx) {
        if (pdf) {
            /* The page is given by its object number, not its position in the document; object 0
               never holds a page. */
            if (page <= 0 || page >= pdf_xref_len(ctx, pdf))
                fz_throw(ctx, FZ_ERROR_GENERIC, "no page object %d", page);
            obj = pdf_load_object(ctx, pdf, page);
            pdf_obj *res = pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Resources));
            pdf_obj *contents = pdf_dict_get(ctx, obj, PDF_NAME(Contents));
            /* Contents may be a single stream or an array of them; a missing one counts as a
               single entry that run_page_stream skips. */
            int n = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 1;
            if (n > 10000)
                n = 10000;
            for (int i = 0; i < n; ++i)
                run_page_stream(I, pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, i) : contents, res);
        } else {
            /* Bare bytes have no resources, so fonts, images and forms named in them stay
               unresolved; operators, path objects, inline images and spans are still recorded. */
            kw_cstream *s = PUSH(I, streams, nstreams, cap_streams);
            s->parent = -1;
            s->do_op = -1;
            run_stream(I, data, len, 0, NULL, 0);
        }
        kw_ok(st);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, obj);
        /* Runs before the catch block, which may free out and zero the font count needed here. */
        drop_interp(I);
        free(I);
    }
    fz_catch(ctx) {
        if (fz_caught(ctx) == KW_ERROR_BOUND) {
            /* What was read before the bound stays usable. */
            out->truncated = 1;
            kw_ok(st);
        } else {
            /* Other errors leave nothing half-read: out is emptied and the caller gets -1. */
            kw_content_free(out);
            kw_caught(ctx, st, KW_ERR_GENERIC);
            rc = -1;
        }
    }
    return rc;
}

/* Clears out without freeing it, so that it is a valid empty result even on failure. Earlier
   results must be released with kw_content_free before the struct is reused. */
int kw_page_content(kw_doc *doc, int page, kw_content *out, kw_status *st)
{
    memset(out, 0, sizeof *out);
    fz_context *ctx = kw_enter(doc, st);
    return ctx ? interpret(ctx, KW_DOC(doc), page, NULL, 0, out, st) : -1;
}

/* The bytes are read in place and not freed, so they must stay valid for the call; data may be
   NULL only when len is 0. */
int kw_content_parse_bytes(const unsigned char *data, size_t len, kw_content *out, kw_status *st)
{
    memset(out, 0, sizeof *out);
    fz_context *ctx = kw_enter_checked(out, data || len == 0, "no data", st);
    return ctx ? interpret(ctx, NULL, 0, data, len, out, st) : -1;
}
