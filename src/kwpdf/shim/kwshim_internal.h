/* Shared by the shim's translation units only. */
#ifndef KWPDF_SHIM_INTERNAL_H
#define KWPDF_SHIM_INTERNAL_H

#include "kwshim.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

/* The calling thread's context, or NULL when none can be made. */
fz_context *kw_ctx(void);
/* Fills st from the error just caught. */
void kw_caught(fz_context *ctx, kw_status *st, int code);
void kw_fail(kw_status *st, int code, const char *message);
void kw_ok(kw_status *st);

/* A new pdf_obj from a value tree (references must name existing objects). */
pdf_obj *kw_value_to_obj(fz_context *ctx, pdf_document *doc, const kw_value *v);

#define KW_DOC(d) ((pdf_document *)(d))

#endif
