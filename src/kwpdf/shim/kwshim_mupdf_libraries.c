// The libraries MuPDF calls only for some documents: JavaScript (mujs), HTML
// (gumbo), JPEG 2000 (openjp2) and JBIG2 (jbig2dec) images. Each is loaded
// when first called rather than at every start of a program using the
// engine. Their file names come from the build (cmake/FindMuPDF.cmake).
#include "kwpdf/KWLazyLibrary.h"

// Each name stands here once, with no signature. X is a macro supplied by whoever uses the list,
// and p is handed to it unchanged, so the same list can serve more than one expansion. The short
// list for gumbo shows the result: KWSHIM_GUMBO_FUNCTIONS(X, p) becomes X(p, gumbo_destroy_output)
// X(p, gumbo_normalized_tagname) X(p, gumbo_parse_with_options). Every line but the last needs its
// backslash, as the first line without one ends the macro.
#define KWSHIM_MUJS_FUNCTIONS(X, p) \
    X(p, js_construct) X(p, js_copy) X(p, js_defaccessor) X(p, js_defglobal) \
    X(p, js_defproperty) X(p, js_dostring) X(p, js_endtry) X(p, js_freestate) \
    X(p, js_getcontext) X(p, js_getglobal) X(p, js_getindex) X(p, js_getlength) \
    X(p, js_getproperty) X(p, js_getregistry) X(p, js_gettop) X(p, js_hasproperty) \
    X(p, js_isarray) X(p, js_iscoercible) X(p, js_isdefined) X(p, js_isobject) \
    X(p, js_newcfunction) X(p, js_newerror) X(p, js_newobject) X(p, js_newstate) \
    X(p, js_newuserdata) X(p, js_pcall) X(p, js_ploadstring) X(p, js_pop) \
    X(p, js_pushboolean) X(p, js_pushglobal) X(p, js_pushnull) X(p, js_pushnumber) \
    X(p, js_pushstring) X(p, js_pushundefined) X(p, js_replace) X(p, js_savetry) \
    X(p, js_setcontext) X(p, js_setproperty) X(p, js_setregistry) X(p, js_throw) \
    X(p, js_toboolean) X(p, js_tointeger) X(p, js_tonumber) X(p, js_tostring) \
    X(p, js_touserdata) X(p, js_tryboolean) X(p, js_tryinteger) X(p, js_trynumber) \
    X(p, js_tryrepr) X(p, js_trystring)
// The list is passed by its bare name. A macro with parameters is expanded only where a
// parenthesis follows, so KW_LAZY_LIBRARY receives the name itself and can supply its own X and p.
// KWSHIM_SONAME_MUJS has to be defined by the build before this line compiles.
KW_LAZY_LIBRARY(kwshim_mujs, KWSHIM_SONAME_MUJS, KWSHIM_MUJS_FUNCTIONS)

#define KWSHIM_GUMBO_FUNCTIONS(X, p) \
    X(p, gumbo_destroy_output) X(p, gumbo_normalized_tagname) X(p, gumbo_parse_with_options)
KW_LAZY_LIBRARY(kwshim_gumbo, KWSHIM_SONAME_GUMBO, KWSHIM_GUMBO_FUNCTIONS)

#define KWSHIM_OPENJP2_FUNCTIONS(X, p) \
    X(p, opj_create_decompress) X(p, opj_decode) X(p, opj_destroy_codec) X(p, opj_image_destroy) \
    X(p, opj_read_header) X(p, opj_set_default_decoder_parameters) X(p, opj_set_error_handler) X(p, opj_set_info_handler) \
    X(p, opj_set_warning_handler) X(p, opj_setup_decoder) X(p, opj_stream_default_create) X(p, opj_stream_destroy) \
    X(p, opj_stream_set_read_function) X(p, opj_stream_set_seek_function) X(p, opj_stream_set_skip_function) X(p, opj_stream_set_user_data) \
    X(p, opj_stream_set_user_data_length)
KW_LAZY_LIBRARY(kwshim_openjp2, KWSHIM_SONAME_OPENJP2, KWSHIM_OPENJP2_FUNCTIONS)

#define KWSHIM_JBIG2DEC_FUNCTIONS(X, p) \
    X(p, jbig2_complete_page) X(p, jbig2_ctx_free) X(p, jbig2_ctx_new_imp) X(p, jbig2_data_in) \
    X(p, jbig2_global_ctx_free) X(p, jbig2_make_global_ctx) X(p, jbig2_page_out) X(p, jbig2_release_page)
KW_LAZY_LIBRARY(kwshim_jbig2dec, KWSHIM_SONAME_JBIG2DEC, KWSHIM_JBIG2DEC_FUNCTIONS)
