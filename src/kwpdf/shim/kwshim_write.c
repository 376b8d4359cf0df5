/* Writing a document out: anew, or as an update appended to its file. */
#include "kwshim_internal.h"

#include <stdlib.h>
#include <string.h>

typedef struct progress_out {
    kw_sink sink;
    void *sink_opaque;
    size_t written;
    void (*progress)(void *, size_t);
    void *opaque;
    fz_stream *file; /* appending: the file's own bytes, which precede the output */
} progress_out;

static void progress_write(fz_context *ctx, void *state, const void *data, size_t n)
{
    progress_out *p = (progress_out *)state;
    /* An opening that writes the file anew hears its cancel check here. */
    kw_check_cancel(ctx);
    if (p->sink(p->sink_opaque, (const unsigned char *)data, n) != 0)
        fz_throw(ctx, FZ_ERROR_MEMORY, "the written bytes could not be kept");
    p->written += n;
    if (p->progress)
        p->progress(p->opaque, p->written);
}

static int64_t progress_tell(fz_context *ctx, void *state)
{
    (void)ctx;
    return (int64_t)((progress_out *)state)->written;
}

/* An update is appended to the file's own bytes. MuPDF first compares them
 * with what the output already holds, read back through it, and copies
 * them in only when they differ. The output counts as starting after those
 * bytes and shows them as its own (the file's stream itself), so MuPDF
 * finds them in place and writes the update alone: the caller puts it
 * after the file's bytes, which are never copied. MuPDF then goes to the
 * end of those bytes, where the output already is, and cuts nothing. */
static fz_stream *progress_as_stream(fz_context *ctx, void *state)
{
    return fz_keep_stream(ctx, ((progress_out *)state)->file);
}

static void progress_seek(fz_context *ctx, void *state, int64_t offset, int whence)
{
    const int64_t end = (int64_t)((progress_out *)state)->written;
    if (!((whence == SEEK_END && offset == 0) || (whence == SEEK_SET && offset == end)))
        fz_throw(ctx, FZ_ERROR_GENERIC, "the written bytes cannot be rewritten");
}

static void progress_truncate(fz_context *ctx, void *state)
{
    (void)ctx;
    (void)state;
}

/* Stores Flate-encoded bytes as the stream `ref`. */
static void put_deflated(fz_context *ctx, pdf_document *doc, pdf_obj *ref, fz_buffer *deflated)
{
    pdf_dict_put(ctx, ref, PDF_NAME(Filter), PDF_NAME(FlateDecode));
    pdf_dict_del(ctx, ref, PDF_NAME(DecodeParms));
    pdf_update_stream(ctx, doc, ref, deflated, 1);
}

/* MuPDF's writer encrypts an empty stream under AES as a /Length with no
 * data (or as stray bytes), which every reader then takes for damaged
 * content. Such a stream is given the Flate encoding of nothing instead:
 * eight bytes that decode to the same empty data. A file encrypted with AES
 * already stores an empty stream as 32 bytes (its initial vector and one
 * block of padding), so what counts is the length once decrypted. */
enum { AES_EMPTY_STREAM_LENGTH = 32 };

static void fill_empty_streams(fz_context *ctx, pdf_document *doc)
{
    static const unsigned char flate_empty[] = {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    int n = pdf_xref_len(ctx, doc);
    for (int num = 1; num < n; ++num) {
        if (!pdf_obj_num_is_stream(ctx, doc, num))
            continue;
        pdf_obj *ref = pdf_new_indirect(ctx, doc, num, 0);
        fz_buffer *raw = NULL;
        fz_var(raw);
        fz_try(ctx) {
            if (pdf_dict_get_int(ctx, ref, PDF_NAME(Length)) <= AES_EMPTY_STREAM_LENGTH) {
                raw = pdf_load_raw_stream_number(ctx, doc, num);
                if (raw->len == 0) {
                    fz_drop_buffer(ctx, raw);
                    raw = NULL;
                    raw = fz_new_buffer_from_copied_data(ctx, flate_empty, sizeof flate_empty);
                    put_deflated(ctx, doc, ref, raw);
                }
            }
        }
        fz_always(ctx) {
            fz_drop_buffer(ctx, raw);
            pdf_drop_obj(ctx, ref);
        }
        fz_catch(ctx) {
            /* An unreadable stream is left as it is: the writer copes or fails. */
        }
    }
}

static int is_xml_metadata(fz_context *ctx, pdf_obj *obj)
{
    return pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Type)), PDF_NAME(Metadata))
        && pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(XML));
}

/* Below this many bytes a stream is kept plain: deflating gains a few
 * bytes at most, and each deflation sets up tables of a quarter megabyte
 * (the small form each redaction box is drawn by cost more to compress
 * than to write). */
enum { SMALLEST_COMPRESSED_STREAM = 256 };

/* Deflates the streams changed or added since the file was read that are
 * stored without a filter (XMP metadata stays readable as text). The
 * streams the file brought are then written as they are: compressing every
 * stream a file stored plainly made each save of a lightly edited file cost
 * as much as its whole content, again at every save. */
static void compress_changed_streams(fz_context *ctx, pdf_document *doc)
{
    const int n = pdf_xref_len(ctx, doc);
    for (int num = 1; num < n; ++num) {
        if (!kw_changed_since_read(ctx, doc, num) || !pdf_obj_num_is_stream(ctx, doc, num))
            continue;
        pdf_obj *ref = pdf_new_indirect(ctx, doc, num, 0);
        fz_buffer *raw = NULL, *packed = NULL;
        unsigned char *data = NULL;
        fz_var(raw);
        fz_var(packed);
        fz_var(data);
        fz_try(ctx) {
            if (!pdf_dict_get(ctx, ref, PDF_NAME(Filter)) && !is_xml_metadata(ctx, ref)) {
                raw = pdf_load_raw_stream_number(ctx, doc, num);
                if (fz_buffer_storage(ctx, raw, NULL) >= SMALLEST_COMPRESSED_STREAM) {
                    size_t len = 0;
                    data = fz_new_deflated_data_from_buffer(ctx, &len, raw, FZ_DEFLATE_DEFAULT);
                    packed = fz_new_buffer_from_data(ctx, data, len);
                    data = NULL;
                    put_deflated(ctx, doc, ref, packed);
                }
            }
        }
        fz_always(ctx) {
            fz_free(ctx, data);
            fz_drop_buffer(ctx, packed);
            fz_drop_buffer(ctx, raw);
            pdf_drop_obj(ctx, ref);
        }
        fz_catch(ctx) {
            /* An unreadable stream is written as it is stored. */
        }
    }
}

static int discard_bytes(void *opaque, const unsigned char *data, size_t n)
{
    (void)opaque;
    (void)data;
    (void)n;
    return 0;
}

/* A writing that numbers the objects anew (do_garbage >= 2) first, by a
 * writing whose bytes are thrown away: it leaves the document numbered anew
 * in memory, its trailer included, so that the writing that counts only
 * drops unused objects. Written at once, MuPDF 1.21 gives the free list's
 * head the generation 65535 and then counts it up with the other free
 * entries, to 65536; and a writing that keeps the encryption names the
 * encryption dictionary in the trailer by the number it had before, while
 * the dictionary itself moves to its new number (the file then names some
 * other object as its encryption and opens for nobody). The numbering
 * compresses nothing and keeps the document's own encryption: it only
 * moves objects. */
static void renumber_in_memory(fz_context *ctx, pdf_document *doc, const pdf_write_options *wo)
{
    pdf_write_options numbering = *wo;
    numbering.do_compress = 0;
    numbering.do_compress_images = 0;
    numbering.do_compress_fonts = 0;
    numbering.do_encrypt = PDF_ENCRYPT_KEEP;
    progress_out state;
    memset(&state, 0, sizeof state);
    state.sink = discard_bytes;
    fz_output *out = fz_new_output(ctx, 64 * 1024, &state, progress_write, NULL, NULL);
    out->tell = progress_tell;
    fz_try(ctx) {
        pdf_write_document(ctx, doc, out, &numbering);
        fz_close_output(ctx, out);
    }
    fz_always(ctx)
        fz_drop_output(ctx, out);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

/* MuPDF's writer counts up the generation of every free entry as it links
 * the free list, so one already at the highest generation the format allows
 * came out as 65536, and the list's head, object 0, which must be 65535,
 * came out one past what the file read gave it (another program may write
 * it lower). While a file is written anew, the head and every free entry at
 * the highest generation are one below it (an appended update lists no free
 * entry of the file's). */
enum { HIGHEST_GENERATION = 65535 };

static void write_document(fz_context *ctx, pdf_document *doc, fz_output *out, const pdf_write_options *options)
{
    pdf_write_options written = *options;
    pdf_write_options *wo = &written;
    if (wo->do_incremental) {
        pdf_write_document(ctx, doc, out, wo);
        return;
    }
    if (wo->do_garbage >= 2) {
        renumber_in_memory(ctx, doc, wo);
        wo->do_garbage = 1;
    }
    const int n = pdf_xref_len(ctx, doc);
    int *lowered = NULL, *was = NULL;
    int count = 0;
    fz_var(lowered);
    fz_var(was);
    fz_var(count);
    fz_try(ctx) {
        lowered = fz_malloc_array(ctx, n > 0 ? n : 1, int);
        was = fz_malloc_array(ctx, n > 0 ? n : 1, int);
        for (int num = 0; num < n; ++num) {
            pdf_xref_entry *entry = pdf_get_xref_entry_no_null(ctx, doc, num);
            if ((entry->type == 'f' || entry->type == 0) && (num == 0 || entry->gen >= HIGHEST_GENERATION)) {
                was[count] = entry->gen;
                entry->gen = HIGHEST_GENERATION - 1;
                lowered[count++] = num;
            }
        }
        pdf_write_document(ctx, doc, out, wo);
    }
    fz_always(ctx) {
        /* Were the table shorter now, these numbers would name other
         * entries, or none: nothing to put back there. */
        if (pdf_xref_len(ctx, doc) != n)
            count = 0;
        for (int i = 0; i < count; ++i) {
            pdf_xref_entry *entry = pdf_get_xref_entry_no_null(ctx, doc, lowered[i]);
            if (entry->type == 'f' || entry->type == 0)
                entry->gen = was[i];
        }
        fz_free(ctx, lowered);
        fz_free(ctx, was);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

static int writes_aes(fz_context *ctx, pdf_document *doc, int encrypt)
{
    if (encrypt == 3 || encrypt == 4)
        return 1;
    if (encrypt != -1 || !doc->crypt)
        return 0;
    const char *method = pdf_crypt_method(ctx, doc->crypt);
    return method && strncmp(method, "AES", 3) == 0;
}

/* Reads object `num` of `doc`, a stream's bytes too, into memory to stay. */
static void hold_in_memory(fz_context *ctx, pdf_document *doc, int num)
{
    pdf_xref_entry *entry = pdf_get_xref_entry(ctx, doc, num);
    if (!entry || (entry->type != 'n' && entry->type != 'o'))
        return;
    pdf_obj *obj = pdf_load_object(ctx, doc, num);
    pdf_drop_obj(ctx, obj);
    if (!pdf_obj_num_is_stream(ctx, doc, num))
        return;
    pdf_obj *ref = pdf_new_indirect(ctx, doc, num, 0);
    fz_buffer *raw = NULL;
    fz_var(raw);
    fz_try(ctx) {
        raw = pdf_load_raw_stream_number(ctx, doc, num);
        pdf_update_stream(ctx, doc, ref, raw, 1);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, raw);
        pdf_drop_obj(ctx, ref);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

/* New AES encryption with the metadata in the clear, which MuPDF's writer
 * cannot make: the document is written plainly, that copy read back and
 * held in memory whole, its metadata stream marked as plain, and the copy
 * given the encryption and written keeping it. The writer still encrypts
 * the metadata stream's bytes: kw_doc_clear_metadata_payload puts them back. */
static void write_with_clear_metadata(fz_context *ctx, pdf_document *doc, const pdf_write_options *wo,
                                      const kw_write_opts *opts, fz_output *out)
{
    fz_buffer *plain = NULL;
    fz_output *plain_out = NULL;
    fz_stream *read = NULL;
    pdf_document *copy = NULL;
    pdf_obj *enc = NULL;
    fz_var(plain);
    fz_var(plain_out);
    fz_var(read);
    fz_var(copy);
    fz_var(enc);
    fz_try(ctx) {
        pdf_write_options first = *wo;
        first.do_encrypt = PDF_ENCRYPT_NONE;
        plain = fz_new_buffer(ctx, 64 * 1024);
        plain_out = fz_new_output_with_buffer(ctx, plain);
        write_document(ctx, doc, plain_out, &first);
        fz_close_output(ctx, plain_out);
        read = fz_open_buffer(ctx, plain);
        copy = pdf_open_document_with_stream(ctx, read);
        /* Everything in memory before the copy is encrypted: what it read
         * from its plain bytes afterwards would be decrypted. */
        const int n = pdf_xref_len(ctx, copy);
        for (int num = 1; num < n; ++num)
            hold_in_memory(ctx, copy, num);
        pdf_obj *meta = kw_catalog_metadata(ctx, copy);
        if (meta) {
            fz_buffer *xmp = pdf_load_stream(ctx, meta);
            fz_try(ctx) {
                pdf_dict_del(ctx, meta, PDF_NAME(Filter));
                pdf_dict_del(ctx, meta, PDF_NAME(DecodeParms));
                pdf_update_stream(ctx, copy, meta, xmp, 0);
                kw_mark_identity_crypt(ctx, meta);
            }
            fz_always(ctx)
                fz_drop_buffer(ctx, xmp);
            fz_catch(ctx)
                fz_rethrow(ctx);
        }
        pdf_obj *trailer = pdf_trailer(ctx, copy);
        pdf_obj *id = pdf_dict_get(ctx, trailer, PDF_NAME(ID));
        if (!pdf_is_array(ctx, id) || pdf_array_len(ctx, id) != 2 || !pdf_is_string(ctx, pdf_array_get(ctx, id, 0))) {
            unsigned char made[16];
            fz_memrnd(ctx, made, 16);
            id = pdf_dict_put_array(ctx, trailer, PDF_NAME(ID), 2);
            pdf_array_push_string(ctx, id, (const char *)made, 16);
            pdf_array_push_string(ctx, id, (const char *)made, 16);
        }
        const char *upw = opts->user_password ? opts->user_password : "";
        const char *opw = opts->owner_password ? opts->owner_password : "";
        enc = kw_clear_metadata_encryption(ctx, copy, opts->encrypt, upw, opw, opts->permissions,
                                        pdf_array_get(ctx, id, 0));
        pdf_obj *ref = pdf_add_object(ctx, copy, enc);
        /* A copy without streams has changed nothing yet: the object added
         * opens its section of changes, whose trailer (a copy of the one
         * read) is the one written. */
        trailer = pdf_trailer(ctx, copy);
        pdf_dict_put_drop(ctx, trailer, PDF_NAME(Encrypt), ref);
        copy->crypt = pdf_new_crypt(ctx, enc, id);
        if (!(pdf_authenticate_password(ctx, copy, *upw ? upw : opw) & 6))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the new encryption does not open");
        fill_empty_streams(ctx, copy);
        pdf_write_options second = *wo;
        second.do_encrypt = PDF_ENCRYPT_KEEP;
        second.do_garbage = 0;
        second.do_compress = 0;
        write_document(ctx, copy, out, &second);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, enc);
        pdf_drop_document(ctx, copy);
        fz_drop_stream(ctx, read);
        fz_drop_output(ctx, plain_out);
        fz_drop_buffer(ctx, plain);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

int kw_doc_write_to(kw_doc *doc, const kw_write_opts *opts, kw_sink sink, void *sink_opaque, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(doc, opts != NULL && sink != NULL, "nothing to write with", st);
    if (!ctx)
        return -1;
    const char *upw = opts->user_password ? opts->user_password : "";
    const char *opw = opts->owner_password ? opts->owner_password : "";
    if (strlen(upw) > 127 || strlen(opw) > 127) {
        kw_fail(st, KW_ERR_ARGUMENT, "password too long");
        return -1;
    }
    progress_out state;
    memset(&state, 0, sizeof state);
    state.sink = sink;
    state.sink_opaque = sink_opaque;
    state.progress = opts->progress;
    state.opaque = opts->opaque;
    fz_output *out = NULL;
    int rc = -1;
    int64_t kept_startxref = 0, kept_end = 0;
    int keep = 0;
    fz_var(out);
    fz_var(state);
    fz_var(kept_startxref);
    fz_var(kept_end);
    fz_var(keep);
    fz_try(ctx) {
        pdf_write_options wo = pdf_default_write_options;
        switch (opts->encrypt) {
        case -1: wo.do_encrypt = PDF_ENCRYPT_KEEP; break;
        case 0: wo.do_encrypt = PDF_ENCRYPT_NONE; break;
        case 1: wo.do_encrypt = PDF_ENCRYPT_RC4_40; break;
        case 2: wo.do_encrypt = PDF_ENCRYPT_RC4_128; break;
        case 3: wo.do_encrypt = PDF_ENCRYPT_AES_128; break;
        case 4: wo.do_encrypt = PDF_ENCRYPT_AES_256; break;
        default: fz_throw(ctx, FZ_ERROR_GENERIC, "unknown encryption");
        }
        wo.permissions = opts->permissions;
        strcpy(wo.upwd_utf8, upw);
        strcpy(wo.opwd_utf8, opw);
        wo.do_garbage = opts->garbage < 0 ? 0 : opts->garbage > 2 ? 2 : opts->garbage;
        if (opts->append) {
            if (opts->encrypt != -1 || wo.do_garbage != 0 || !kw_changes_recorded(KW_DOC(doc)) || !KW_DOC(doc)->file
                || KW_DOC(doc)->num_incremental_sections != 1)
                fz_throw(ctx, FZ_ERROR_GENERIC, "the changes cannot be appended to this file");
            wo.do_incremental = 1;
            /* The output starts after the file's own bytes (see
             * progress_as_stream). */
            state.file = KW_DOC(doc)->file;
            state.written = (size_t)KW_DOC(doc)->file_size;
            /* MuPDF takes the update it writes for the file's last one, and
             * the next update would point back at it; but every update is
             * appended to the file's own bytes, and points back at their
             * table. What the writing changes of that is put back after. */
            kept_startxref = KW_DOC(doc)->startxref;
            kept_end = KW_DOC(doc)->xref_sections[0].end_ofs;
            keep = 1;
            kw_let_go_of_update_tables(ctx, KW_DOC(doc));
        }
        /* Only what changed is compressed when the document knows what did. */
        const int compress_changed = opts->compress && kw_changes_recorded(KW_DOC(doc));
        wo.do_compress = opts->compress && !compress_changed ? 1 : 0;
        if (writes_aes(ctx, KW_DOC(doc), opts->encrypt))
            fill_empty_streams(ctx, KW_DOC(doc));
        if (compress_changed)
            compress_changed_streams(ctx, KW_DOC(doc));
        out = fz_new_output(ctx, 64 * 1024, &state, progress_write, NULL, NULL);
        out->tell = progress_tell;
        if (opts->append) {
            out->as_stream = progress_as_stream;
            out->seek = progress_seek;
            out->truncate = progress_truncate;
        }
        if (opts->clear_metadata && (opts->encrypt == 3 || opts->encrypt == 4))
            write_with_clear_metadata(ctx, KW_DOC(doc), &wo, opts, out);
        else
            write_document(ctx, KW_DOC(doc), out, &wo);
        fz_close_output(ctx, out);
        if (opts->append)
            kw_let_go_of_update_tables(ctx, KW_DOC(doc));
        rc = 0;
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_drop_output(ctx, out);
        if (keep) {
            KW_DOC(doc)->startxref = kept_startxref;
            KW_DOC(doc)->xref_sections[0].end_ofs = kept_end;
        }
    }
    fz_catch(ctx)
        kw_caught(ctx, st, KW_ERR_GENERIC);
    return rc;
}

typedef struct buffer_sink {
    fz_context *ctx;
    fz_buffer *buf;
} buffer_sink;

static int append_to_buffer(void *opaque, const unsigned char *data, size_t n)
{
    buffer_sink *b = (buffer_sink *)opaque;
    /* Throws on failure, through the writer that called. */
    fz_append_data(b->ctx, b->buf, data, n);
    return 0;
}

unsigned char *kw_doc_write(kw_doc *doc, const kw_write_opts *opts, size_t *len, kw_status *st)
{
    *len = 0;
    fz_context *ctx = kw_enter_checked(doc, opts != NULL, "no document", st);
    if (!ctx)
        return NULL;
    buffer_sink sink = {ctx, NULL};
    unsigned char *bytes = NULL;
    fz_try(ctx)
        sink.buf = fz_new_buffer(ctx, 64 * 1024);
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_MEMORY);
        return NULL;
    }
    if (kw_doc_write_to(doc, opts, append_to_buffer, &sink, st) == 0) {
        /* The buffer's own bytes are handed over: a long file is not copied
         * again (the context allocates with malloc, so kw_free frees them). */
        *len = fz_buffer_extract(ctx, sink.buf, &bytes);
        if (!bytes && !(bytes = (unsigned char *)malloc(1)))
            kw_fail(st, KW_ERR_MEMORY, "out of memory");
    }
    fz_drop_buffer(ctx, sink.buf);
    return bytes;
}
