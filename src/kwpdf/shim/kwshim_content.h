/* The page's content as our own interpreter reads it: every operator with its
 * byte range in the decoded stream it sits in, the glyphs drawn (codes,
 * Unicode, origin, box, font, size, render mode, fill alpha), the images
 * drawn, marked-content spans and the content objects (text blocks, images,
 * path groups). Form XObjects are entered; everything is in PDF page space.
 * The bytes read are untrusted: nesting, operand counts, form recursion and
 * the number of records are all bounded. */
#ifndef KWPDF_SHIM_CONTENT_H
#define KWPDF_SHIM_CONTENT_H

#include "kwshim.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kw_cstream {
    int num;            /* object number of the stream */
    int parent;         /* stream index that drew this form, -1 for page streams */
    int do_op;          /* op index of the Do that entered it, -1 for page streams */
    int depth;          /* form nesting */
    char name[64];      /* the form's resource name in the parent's resources */
    kw_matrix ctm;      /* a form's space -> page space; identity for page streams */
} kw_cstream;

typedef struct kw_cop {
    int stream;         /* index into streams */
    int start, end;     /* operands through the operator, in decoded bytes */
    int code;           /* the operator's characters packed, first char highest */
    int object;         /* content object it belongs to, -1 when none */
    float kern_after;   /* TJ: the numbers after the last glyph */
} kw_cop;

typedef struct kw_cglyph {
    int op;             /* the showing operator */
    unsigned int code;  /* code bytes, big-endian packed */
    int code_len;       /* 1..4 */
    int cid;
    int ucs_first, ucs_count;  /* into ucs */
    float ox, oy;       /* origin, page space */
    float quad[8];      /* ul, ur, ll, lr, page space */
    float size;         /* size on the page (expansion of the text matrix) */
    float font_size;    /* Tf operand */
    float alpha;        /* fill alpha */
    int render;         /* Tr */
    int font;           /* index into fonts */
    float kern_before;  /* TJ numbers just before this glyph in its array */
    float char_space, word_space, hscale;   /* Tc, Tw, Tz/100 when drawn */
    float adv;          /* full advance in text space units (Tc, Tw, Th applied) */
} kw_cglyph;

typedef struct kw_cfont {
    char name[64];      /* resource name */
    char base[64];      /* /BaseFont without subset prefix */
    int num;            /* object number, 0 when direct */
    int stream;         /* stream whose resources named it */
    int kind;           /* 1 simple, 0 Type0, 3 Type3 */
    int wmode;
    int code_bytes;     /* 1 or 2 (Identity and most CMaps) */
} kw_cfont;

typedef struct kw_image_facts {
    int width, height, bpc, components;
    int dct, smask, image_mask;
    long long length;   /* stored bytes: the stream's, or an inline image's data */
} kw_image_facts;

typedef struct kw_cimage {
    int op;             /* the Do or the inline image's BI op */
    int num;            /* image XObject, 0 inline */
    char name[64];
    kw_matrix ctm;      /* unit square -> page space */
    kw_image_facts facts;
} kw_cimage;

typedef struct kw_cspan {
    int stream, start, end;   /* BMC/BDC through EMC */
    char tag[32];
    char subtype[32];         /* /Subtype of an inline property dictionary */
} kw_cspan;

enum { KW_COBJ_TEXT = 1, KW_COBJ_IMAGE = 2, KW_COBJ_PATH = 3 };

typedef struct kw_cobject {
    int kind;
    int stream;
    int first_op, last_op;
    kw_rect bounds;     /* page space */
    kw_matrix ctm;      /* at its first operator */
} kw_cobject;

typedef struct kw_content {
    kw_cstream *streams; int nstreams;
    kw_cop *ops; int nops;
    kw_cglyph *glyphs; int nglyphs;
    int *ucs; int nucs;
    kw_cfont *fonts; int nfonts;
    kw_cimage *images; int nimages;
    kw_cspan *spans; int nspans;
    kw_cobject *objects; int nobjects;
    int truncated;      /* a bound was hit: the records stop early */
} kw_content;

/* Interprets the content of page object `page`. */
int kw_page_content(kw_doc *doc, int page, kw_content *out, kw_status *st);
void kw_content_free(kw_content *c);
/* The same interpreter over a bare content buffer with no resources (used by
 * the fuzz target): answers 0 and fills out as far as the bytes allow. */
int kw_content_parse_bytes(const unsigned char *data, size_t len, kw_content *out, kw_status *st);

/* ---- editing ---- */

/* A new stream holding data Flate-compressed, its dictionary copied from
 * stream like_num (0: an empty one) without the old filter, parameters and
 * length. Answers the new object's number. */
int kw_stream_new_flate(kw_doc *doc, int like_num, const unsigned char *data, size_t len, kw_status *st);
/* Points the page at new_num instead of old_num: in /Contents when name is
 * NULL or empty, otherwise under /XObject name of the page's resources,
 * which become the page's own copy first (they may be shared). */
int kw_page_swap_stream(kw_doc *doc, int page, const char *name, int old_num, int new_num, kw_status *st);
/* Adds fonts to the page's own resources (copied first, they may be shared):
 * /Font name[i] becomes a reference to nums[i], replacing a same-named one. */
int kw_page_add_fonts(kw_doc *doc, int page, const char *const *names, const int *nums, int count, kw_status *st);
/* Puts stream `num` into the page's /Contents, first when at_start, else
 * last, and stream `pre` (0: none) before everything. Fails, changing
 * nothing, when /Contents is neither absent, a stream nor an array of
 * streams. */
int kw_page_add_contents(kw_doc *doc, int page, int num, int at_start, int pre, kw_status *st);
/* The same for /XObject names. */
int kw_page_bind_xobjects(kw_doc *doc, int page, const char *const *names, const int *nums, int count, kw_status *st);
/* 1 when the resources that apply in a stream name an XObject `name`: the
 * form `owner`'s own resources, or the page's when owner is 0. */
int kw_resources_have_xobject(kw_doc *doc, int page, int owner, const char *name, kw_status *st);
/* Binds a new graphics state that paints with `alpha` (fill and stroke)
 * in the page's own resources under the first free name stem0, stem1, ...
 * (none of the resources that apply to the page), written to name, and
 * makes form `form` a transparency group, so that the alpha applies to
 * what it draws as a whole (its own states cannot undo it). */
int kw_page_bind_alpha(kw_doc *doc, int page, int form, double alpha, const char *stem, char *name,
                       size_t name_len, kw_status *st);
/* Takes out of the /XObject resources of `holder` (a page when is_page,
 * else a form) every name not in keep[0..count). Shared or inherited
 * resources are never changed: a page gets its own copy of them first; a
 * form's are left alone unless the form holds them directly. Answers how
 * many names went, -1 on failure. */
int kw_prune_xobjects(kw_doc *doc, int holder, int is_page, const char *const *keep, int count, kw_status *st);
/* A new form stream: kw_stream_new_flate's copy of like_num holding data;
 * when count > 0 it takes its own copy of the resources it drew with (form
 * res_owner's, or page's when 0) with /XObject names[i] bound to nums[i]. */
int kw_form_new(kw_doc *doc, int like_num, const unsigned char *data, size_t len, int page, int res_owner,
                const char *const *names, const int *nums, int count, kw_status *st);
/* Codes of font font_num (a font dictionary) that draw each Unicode scalar,
 * with their widths in thousandths of text space; answers how many scalars
 * could be encoded from the start (all of them when n). */
int kw_font_encode(kw_doc *doc, int font_num, const int *ucs, int n, unsigned int *codes, int *code_lens,
                   float *widths, kw_status *st);
/* A new image XObject from 8-bit pixels (1 grey or 3 RGB components),
 * Flate-compressed; answers its number. */
int kw_image_new(kw_doc *doc, const unsigned char *pixels, int w, int h, int comps, kw_status *st);
/* The same from a baseline JPEG of w x h pixels in 1 or 3 components, stored
 * as it is (DCTDecode); answers its number. */
int kw_image_new_dct(kw_doc *doc, const unsigned char *jpeg, size_t len, int w, int h, int comps, kw_status *st);
/* A new 1-bit grey image XObject (0 black, 1 white) from rows of (w + 7) / 8
 * bytes, the first pixel in the high bit; answers its number. */
int kw_image_new_bilevel(kw_doc *doc, const unsigned char *rows, int w, int h, kw_status *st);

/* ---- images outside the page ---- */

/* Appends to dst a page of w x h points filled by the inline image whose
 * operator bytes ("BI" through "EI") are given, drawn by page `page` of src
 * (form: the form XObject whose stream holds it, 0 for the page's own), as
 * an image object of dst; answers the new page's number. */
int kw_doc_page_from_inline_image(kw_doc *dst, kw_doc *src, int page, int form, const unsigned char *bytes,
                                  size_t len, float w, float h, kw_status *st);
/* The facts of image XObject num. */
int kw_image_info(kw_doc *doc, int num, kw_image_facts *out, kw_status *st);
/* Image XObject num decoded to 8-bit RGBA, not premultiplied, rows w * 4
 * bytes long (malloc'd); a stencil mask is black through its coverage. */
unsigned char *kw_image_rgba(kw_doc *doc, int num, int *w, int *h, kw_status *st);

#define KW_OPCODE(a, b, c) (((int)(unsigned char)(a) << 16) | ((int)(unsigned char)(b) << 8) | (int)(unsigned char)(c))

#ifdef __cplusplus
}
#endif

#endif
