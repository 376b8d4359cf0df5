/* Digital signatures on OpenSSL 3 CMS (see kwshim_sign.h). MuPDF calls the
 * verifier and signer below from inside its own fz_try blocks: they never
 * throw and report failure by their return value. */
#include "kwshim_sign.h"
#include "kwshim_internal.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>

/* ---- length-prefixed certificate lists ---- */

static int append_cert(unsigned char **buf, size_t *len, X509 *cert)
{
    const int n = i2d_X509(cert, NULL);
    if (n <= 0)
        return 0;
    unsigned char *grown = (unsigned char *)realloc(*buf, *len + 4 + (size_t)n);
    if (!grown)
        return 0;
    *buf = grown;
    unsigned char *p = grown + *len;
    p[0] = (unsigned char)(n >> 24);
    p[1] = (unsigned char)(n >> 16);
    p[2] = (unsigned char)(n >> 8);
    p[3] = (unsigned char)n;
    p += 4;
    i2d_X509(cert, &p);
    *len += 4 + (size_t)n;
    return 1;
}

static void add_trusted(X509_STORE *store, const unsigned char *data, size_t len)
{
    size_t at = 0;
    while (data && at + 4 <= len) {
        const size_t n = ((size_t)data[at] << 24) | ((size_t)data[at + 1] << 16) | ((size_t)data[at + 2] << 8)
                         | data[at + 3];
        at += 4;
        if (n > len - at)
            break;
        const unsigned char *p = data + at;
        X509 *cert = d2i_X509(NULL, &p, (long)n);
        if (cert) {
            X509_STORE_add_cert(store, cert);
            X509_free(cert);
        }
        at += n;
    }
}

/* ---- verifier ---- */

typedef struct {
    pdf_pkcs7_verifier base;
    X509_STORE *store;
    /* Filled by the last certificate check. */
    int certificate;
    unsigned char *certs;
    size_t certs_len;
} verifier;

static CMS_ContentInfo *parse_cms(const unsigned char *sig, size_t len)
{
    const unsigned char *p = sig;
    if (len == 0 || len > 0x7fffffff)
        return NULL;
    return d2i_CMS_ContentInfo(NULL, &p, (long)len);
}

static void verifier_drop(fz_context *ctx, pdf_pkcs7_verifier *v)
{
    (void)ctx;
    verifier *self = (verifier *)v;
    X509_STORE_free(self->store);
    free(self->certs);
    free(self);
}

static pdf_signature_error check_digest(fz_context *ctx, pdf_pkcs7_verifier *v, fz_stream *in, unsigned char *sig,
                                        size_t len)
{
    (void)v;
    CMS_ContentInfo *cms = parse_cms(sig, len);
    if (!cms)
        return PDF_SIGNATURE_ERROR_DIGEST_FAILURE;
    fz_buffer *data = NULL;
    int ok = 0;
    fz_var(data);
    fz_try(ctx)
    {
        data = fz_read_all(ctx, in, 0);
        unsigned char *bytes = NULL;
        const size_t n = fz_buffer_storage(ctx, data, &bytes);
        BIO *bio = n <= 0x7fffffff ? BIO_new_mem_buf(bytes, (int)n) : NULL;
        /* The chain is judged by check_certificate; here only the bytes. */
        ok = bio && CMS_verify(cms, NULL, NULL, bio, NULL, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
        BIO_free(bio);
    }
    fz_always(ctx) fz_drop_buffer(ctx, data);
    fz_catch(ctx) ok = 0;
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return ok ? PDF_SIGNATURE_ERROR_OKAY : PDF_SIGNATURE_ERROR_DIGEST_FAILURE;
}

/* The certificate of the signature's first signer, from the certificates it
 * carries (a new reference), or NULL. */
static X509 *signer_cert(CMS_ContentInfo *cms, STACK_OF(X509) *certs)
{
    STACK_OF(CMS_SignerInfo) *infos = CMS_get0_SignerInfos(cms);
    if (!infos || sk_CMS_SignerInfo_num(infos) < 1 || !certs)
        return NULL;
    CMS_SignerInfo *info = sk_CMS_SignerInfo_value(infos, 0);
    for (int i = 0; i < sk_X509_num(certs); ++i) {
        X509 *cert = sk_X509_value(certs, i);
        if (CMS_SignerInfo_cert_cmp(info, cert) == 0) {
            X509_up_ref(cert);
            return cert;
        }
    }
    return NULL;
}

static pdf_signature_error check_certificate(fz_context *ctx, pdf_pkcs7_verifier *v, unsigned char *sig, size_t len)
{
    (void)ctx;
    verifier *self = (verifier *)v;
    free(self->certs);
    self->certs = NULL;
    self->certs_len = 0;
    self->certificate = KW_CERT_NONE;
    CMS_ContentInfo *cms = parse_cms(sig, len);
    STACK_OF(X509) *certs = cms ? CMS_get1_certs(cms) : NULL;
    X509 *signer = cms ? signer_cert(cms, certs) : NULL;
    if (!signer) {
        sk_X509_pop_free(certs, X509_free);
        CMS_ContentInfo_free(cms);
        ERR_clear_error();
        return PDF_SIGNATURE_ERROR_NO_CERTIFICATE;
    }
    X509_STORE_CTX *check = X509_STORE_CTX_new();
    int verified = 0, error = X509_V_ERR_UNSPECIFIED;
    if (check && X509_STORE_CTX_init(check, self->store, signer, certs) == 1) {
        verified = X509_verify_cert(check) == 1;
        error = X509_STORE_CTX_get_error(check);
    }
    /* The chain as far as it was built, else the signer and what came along. */
    STACK_OF(X509) *chain = check ? X509_STORE_CTX_get1_chain(check) : NULL;
    if (chain && sk_X509_num(chain) > 0) {
        for (int i = 0; i < sk_X509_num(chain); ++i)
            append_cert(&self->certs, &self->certs_len, sk_X509_value(chain, i));
    } else {
        append_cert(&self->certs, &self->certs_len, signer);
        for (int i = 0; i < sk_X509_num(certs); ++i)
            if (X509_cmp(sk_X509_value(certs, i), signer) != 0)
                append_cert(&self->certs, &self->certs_len, sk_X509_value(certs, i));
    }
    sk_X509_pop_free(chain, X509_free);
    X509_STORE_CTX_free(check);
    X509_free(signer);
    sk_X509_pop_free(certs, X509_free);
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    if (verified) {
        self->certificate = KW_CERT_TRUSTED;
        return PDF_SIGNATURE_ERROR_OKAY;
    }
    switch (error) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        self->certificate = KW_CERT_SELF_SIGNED;
        return PDF_SIGNATURE_ERROR_SELF_SIGNED;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        self->certificate = KW_CERT_UNTRUSTED_ROOT;
        return PDF_SIGNATURE_ERROR_SELF_SIGNED_IN_CHAIN;
    default:
        self->certificate = KW_CERT_NOT_TRUSTED;
        return PDF_SIGNATURE_ERROR_NOT_TRUSTED;
    }
}

static pdf_pkcs7_distinguished_name *verifier_signatory(fz_context *ctx, pdf_pkcs7_verifier *v, unsigned char *sig,
                                                         size_t len)
{
    (void)ctx;
    (void)v;
    (void)sig;
    (void)len;
    return NULL;
}

static verifier *new_verifier(const unsigned char *trusted, size_t trusted_len, int system_cas)
{
    verifier *self = (verifier *)calloc(1, sizeof *self);
    if (!self)
        return NULL;
    self->store = X509_STORE_new();
    if (!self->store) {
        free(self);
        return NULL;
    }
    if (system_cas)
        X509_STORE_set_default_paths(self->store);
    add_trusted(self->store, trusted, trusted_len);
    /* A certificate the user trusts need not be a root. */
    X509_STORE_set_flags(self->store, X509_V_FLAG_PARTIAL_CHAIN);
    ERR_clear_error();
    self->base.drop = verifier_drop;
    self->base.check_certificate = check_certificate;
    self->base.check_digest = check_digest;
    self->base.get_signatory = verifier_signatory;
    return self;
}

/* Page `i` of the pages `nums` (kw_tree_page_nums) lists: its object (drop
 * it). */
static pdf_obj *listed_page(fz_context *ctx, pdf_document *doc, const int *nums, int i)
{
    return nums[i] > 0 ? pdf_load_object(ctx, doc, nums[i]) : pdf_keep_obj(ctx, pdf_lookup_page_obj(ctx, doc, i));
}

/* The index of the first page whose /Annots names object `num`; -1 when
 * none does. Each page is read once by its number: loading every page by
 * its index walked the tree again for each. */
static int page_naming(fz_context *ctx, pdf_document *doc, int num)
{
    int pages = 0, index = -1;
    int *nums = kw_tree_page_nums(ctx, doc, &pages);
    pdf_obj *page = NULL;
    fz_var(page);
    fz_var(index);
    fz_try(ctx)
    {
        for (int i = 0; i < pages && index < 0; ++i) {
            page = listed_page(ctx, doc, nums, i);
            pdf_obj *annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
            const int n = pdf_array_len(ctx, annots);
            for (int j = 0; j < n && index < 0; ++j)
                if (pdf_to_num(ctx, pdf_array_get(ctx, annots, j)) == num)
                    index = i;
            pdf_drop_obj(ctx, page);
            page = NULL;
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, page);
        free(nums);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return index;
}

/* The signature widget that is object `num`, its page held in *held (drop
 * it), or NULL. */
static pdf_annot *find_widget(fz_context *ctx, pdf_document *doc, int num, pdf_page **held)
{
    const int index = page_naming(ctx, doc, num);
    if (index < 0)
        return NULL;
    pdf_page *page = pdf_load_page(ctx, doc, index);
    for (pdf_annot *w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w)) {
        if (pdf_to_num(ctx, pdf_annot_obj(ctx, w)) == num && pdf_widget_type(ctx, w) == PDF_WIDGET_TYPE_SIGNATURE) {
            *held = page;
            return w;
        }
    }
    fz_drop_page(ctx, (fz_page *)page);
    return NULL;
}

/* Whether annotation `a` is the widget of a signature field, as MuPDF's
 * widget type tells it. */
static int is_signature_widget(fz_context *ctx, pdf_obj *a)
{
    return pdf_name_eq(ctx, pdf_dict_get(ctx, a, PDF_NAME(Subtype)), PDF_NAME(Widget))
           && pdf_name_eq(ctx, pdf_dict_get_inheritable(ctx, a, PDF_NAME(FT)), PDF_NAME(Sig));
}

/* The byte ranges the signature of `field` signs, in a new array (fz_free
 * it) of exactly *count entries, one per pair of its /ByteRange however
 * many a file gives; NULL when it names none. Read here rather than by
 * MuPDF, which writes one entry per pair into whatever it is handed: any
 * write past the array is then this code's, where the sanitizers see it.
 * Throws, as MuPDF does, on a range outside the file. */
static fz_range *signed_ranges(fz_context *ctx, pdf_document *doc, pdf_obj *field, int *count)
{
    *count = 0;
    pdf_obj *pairs = pdf_dict_getl(ctx, field, PDF_NAME(V), PDF_NAME(ByteRange), NULL);
    const int n = pdf_array_len(ctx, pairs) / 2;
    if (n < 1)
        return NULL;
    fz_range *ranges = fz_malloc_array(ctx, n, fz_range);
    for (int i = 0; i < n; ++i) {
        const int64_t offset = pdf_array_get_int(ctx, pairs, 2 * i);
        const int64_t length = pdf_array_get_int(ctx, pairs, 2 * i + 1);
        if (offset < 0 || length < 0 || offset + length > doc->file_size) {
            fz_free(ctx, ranges);
            fz_throw(ctx, FZ_ERROR_GENERIC, "signature byte range outside the file");
        }
        ranges[i].offset = offset;
        ranges[i].length = length;
    }
    *count = n;
    return ranges;
}

/* How many of the file's newest revisions lie wholly at or after byte
 * `end`, by where their objects are. */
static int revisions_after(pdf_document *doc, int64_t end)
{
    int later = 0;
    for (; later < doc->num_xref_sections; ++later) {
        int before = 0, after = 0;
        for (pdf_xref_subsec *sub = doc->xref_sections[later].subsec; sub; sub = sub->next)
            for (int i = 0; i < sub->len; ++i)
                if (sub->table[i].type == 'n') {
                    if (sub->table[i].ofs >= end)
                        after = 1;
                    else
                        before = 1;
                }
        if (before || !after)
            break;
    }
    return later;
}

/* Whether the signed bytes end where a revision does: with "%%EOF" and the
 * end of its line. Short of that, the revision's own cross-reference table
 * would be unsigned, and what it points at could change. */
static int ends_a_revision(const unsigned char *data, int64_t end)
{
    int64_t at = end;
    if (at > 0 && data[at - 1] == '\n')
        --at;
    if (at > 0 && data[at - 1] == '\r')
        --at;
    return at >= 5 && memcmp(data + at - 5, "%%EOF", 5) == 0;
}

/* Whether the file past the signed bytes, from `end` on, is revisions that
 * only make changes the signature of field `num` allows (filling or signing
 * the fields it leaves open). MuPDF judges the revisions newer than the one
 * that holds the widget now, so that must be the one the signature ends: a
 * widget written again later would hide the revisions before it. */
static int only_allowed_revisions_after(fz_context *ctx, pdf_document *doc, const unsigned char *data, int num,
                                        int64_t end)
{
    int later = revisions_after(doc, end);
    if (later < 1 || !ends_a_revision(data, end))
        return 0;
    pdf_page *page = NULL;
    int allowed = 0;
    fz_var(later);
    fz_var(page);
    fz_var(allowed);
    fz_try(ctx)
    {
        /* Looked up anew: the fields were gathered from pages since dropped. */
        pdf_annot *widget = find_widget(ctx, doc, num, &page);
        allowed = widget && pdf_find_version_for_obj(ctx, doc, pdf_annot_obj(ctx, widget)) == later
                  && pdf_validate_signature(ctx, widget) == 0;
    }
    fz_always(ctx) fz_drop_page(ctx, (fz_page *)page);
    /* Revisions MuPDF cannot judge are not allowed ones. */
    fz_catch(ctx) allowed = 0;
    return allowed;
}

/* What check_field leaves in `modified` for a signature followed by
 * revisions it allows: unchanged only when a later signature signs the rest
 * of the file, which kw_sig_check_all settles once every field is checked. */
enum { KW_MODIFIED_UNLESS_SIGNED_LATER = 2 };

/* Whether the signed bytes are intact and the signature verifies; a digest
 * MuPDF cannot even compute (ranges it refuses) is a failed one. */
static int digest_verifies(fz_context *ctx, verifier *v, pdf_document *doc, pdf_obj *field)
{
    int ok = 0;
    fz_var(ok);
    fz_try(ctx) ok = pdf_check_digest(ctx, &v->base, doc, field) == PDF_SIGNATURE_ERROR_OKAY;
    fz_catch(ctx) ok = 0;
    return ok;
}

static void check_field(fz_context *ctx, pdf_document *doc, pdf_obj *field, verifier *v, const unsigned char *data,
                        size_t len, kw_sig_check *out)
{
    out->widget = pdf_to_num(ctx, field);
    out->is_signed = pdf_signature_is_signed(ctx, doc, field);
    out->certificate = KW_CERT_NONE;
    if (!out->is_signed)
        return;
    /* Until the signed bytes are known to be the whole file. */
    out->modified = 1;
    int n = 0;
    fz_range *ranges = signed_ranges(ctx, doc, field, &n);
    int64_t start = n ? ranges[0].offset : 0, end = 0;
    for (int i = 0; i < n; ++i) {
        start = fz_mini64(start, ranges[i].offset);
        end = fz_maxi64(end, ranges[i].offset + ranges[i].length);
    }
    fz_free(ctx, ranges);
    /* Bytes before the signed ones, or after them that are no revision the
     * signature allows, were put there after signing; a signature that
     * names no bytes is merely damaged. */
    if (n == 0)
        out->modified = 0;
    else if (start != 0)
        out->modified = 1;
    else if ((size_t)end == len)
        out->modified = 0;
    else if (only_allowed_revisions_after(ctx, doc, data, out->widget, end))
        out->modified = KW_MODIFIED_UNLESS_SIGNED_LATER;
    out->digest_ok = n > 0 && digest_verifies(ctx, v, doc, field);
    pdf_check_certificate(ctx, &v->base, doc, field);
    out->certificate = v->certificate;
    out->certs = v->certs;
    out->certs_len = v->certs_len;
    v->certs = NULL;
    v->certs_len = 0;
}

/* A damaged signature is an invalid one, not a failed check. Its own frame
 * for the fz_try, so the caller's locals stay as they were. */
static void check_field_safely(fz_context *ctx, pdf_document *doc, pdf_obj *field, verifier *v,
                               const unsigned char *data, size_t len, kw_sig_check *out)
{
    fz_try(ctx) check_field(ctx, doc, field, v, data, len, out);
    fz_catch(ctx) out->digest_ok = 0;
}

/* An encrypted file is read with the password that opens it. */
static void unlock(fz_context *ctx, pdf_document *doc, const char *password)
{
    if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password ? password : ""))
        fz_throw(ctx, FZ_ERROR_GENERIC, "the password does not open the file");
}

kw_sig_check *kw_sig_check_all(const unsigned char *data, size_t len, const char *password,
                               const unsigned char *trusted, size_t trusted_len, int system_cas, int *count,
                               kw_status *st)
{
    *count = 0;
    fz_context *ctx = kw_enter_checked(data, len > 0, "no file", st);
    if (!ctx)
        return NULL;
    verifier *v = new_verifier(trusted, trusted_len, system_cas);
    if (!v) {
        kw_fail(st, KW_ERR_MEMORY, "out of memory");
        return NULL;
    }
    fz_stream *stm = NULL;
    pdf_document *doc = NULL;
    pdf_obj *page = NULL;
    int *pages = NULL;
    unsigned char *listed = NULL;
    pdf_obj **fields = NULL;
    kw_sig_check *out = NULL;
    int n = 0, cap = 0;
    fz_var(stm);
    fz_var(doc);
    fz_var(page);
    fz_var(pages);
    fz_var(listed);
    fz_var(fields);
    fz_var(out);
    fz_var(n);
    fz_var(cap);
    fz_try(ctx)
    {
        stm = fz_open_memory(ctx, data, len);
        doc = pdf_open_document_with_stream(ctx, stm);
        unlock(ctx, doc, password);
        /* The fields first: checking a signature may rebuild a page's
         * widget list, so none is walked while checking. Each page read
         * once by its number (loaded by its index, each walked the tree
         * again), each field checked once however often it is listed. */
        int count = 0;
        pages = kw_tree_page_nums(ctx, doc, &count);
        const int table = pdf_xref_len(ctx, doc);
        listed = (unsigned char *)calloc((size_t)table / 8 + 1, 1);
        if (!listed)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        for (int i = 0; i < count; ++i) {
            page = listed_page(ctx, doc, pages, i);
            pdf_obj *annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
            const int m = pdf_array_len(ctx, annots);
            for (int j = 0; j < m; ++j) {
                pdf_obj *w = pdf_array_get(ctx, annots, j);
                if (!pdf_is_dict(ctx, w) || !is_signature_widget(ctx, w))
                    continue;
                const int num = pdf_to_num(ctx, w);
                if (num > 0 && num < table) {
                    const unsigned char bit = (unsigned char)(1u << (num & 7));
                    if (listed[num >> 3] & bit)
                        continue;
                    listed[num >> 3] |= bit;
                }
                if (n == cap) {
                    const int grown_cap = cap ? cap * 2 : 4;
                    pdf_obj **grown = (pdf_obj **)realloc(fields, (size_t)grown_cap * sizeof *fields);
                    if (!grown)
                        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
                    fields = grown;
                    cap = grown_cap;
                }
                fields[n++] = pdf_keep_obj(ctx, w);
            }
            pdf_drop_obj(ctx, page);
            page = NULL;
        }
        out = n ? (kw_sig_check *)calloc((size_t)n, sizeof *out) : NULL;
        if (n && !out)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        int whole_file_signed = 0;
        for (int i = 0; i < n; ++i) {
            check_field_safely(ctx, doc, fields[i], v, data, len, &out[i]);
            if (out[i].digest_ok && !out[i].modified)
                whole_file_signed = 1;
        }
        /* The revisions after a signature were signed by one whose bytes
         * are intact and run to the file's end, or by nobody. */
        for (int i = 0; i < n; ++i)
            if (out[i].modified == KW_MODIFIED_UNLESS_SIGNED_LATER)
                out[i].modified = !whole_file_signed;
        kw_ok(st);
    }
    fz_always(ctx)
    {
        for (int i = 0; i < n; ++i)
            pdf_drop_obj(ctx, fields[i]);
        free(fields);
        pdf_drop_obj(ctx, page);
        free(pages);
        free(listed);
        pdf_drop_document(ctx, doc);
        fz_drop_stream(ctx, stm);
        pdf_drop_verifier(ctx, &v->base);
    }
    fz_catch(ctx)
    {
        kw_caught(ctx, st, KW_ERR_FORMAT);
        kw_sig_checks_free(out, out ? n : 0);
        return NULL;
    }
    *count = out ? n : 0;
    return out;
}

void kw_sig_checks_free(kw_sig_check *checks, int count)
{
    if (!checks)
        return;
    for (int i = 0; i < count; ++i)
        free(checks[i].certs);
    free(checks);
}

/* ---- signer ---- */

typedef struct {
    pdf_pkcs7_signer base;
    int refs;
    X509 *cert;
    size_t max_size;
    kw_sign_fn sign;
    void *opaque;
} signer;

static pdf_pkcs7_signer *signer_keep(fz_context *ctx, pdf_pkcs7_signer *s)
{
    (void)ctx;
    ++((signer *)s)->refs;
    return s;
}

static void signer_drop(fz_context *ctx, pdf_pkcs7_signer *s)
{
    (void)ctx;
    signer *self = (signer *)s;
    if (--self->refs > 0)
        return;
    X509_free(self->cert);
    free(self);
}

static char *name_entry(fz_context *ctx, X509_NAME *name, int nid)
{
    const int at = X509_NAME_get_index_by_NID(name, nid, -1);
    if (at < 0)
        return NULL;
    unsigned char *utf8 = NULL;
    if (ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at))) < 0)
        return NULL;
    char *copy = NULL;
    fz_try(ctx) copy = fz_strdup(ctx, (const char *)utf8);
    fz_always(ctx) OPENSSL_free(utf8);
    fz_catch(ctx) copy = NULL;
    return copy;
}

static pdf_pkcs7_distinguished_name *signer_name(fz_context *ctx, pdf_pkcs7_signer *s)
{
    signer *self = (signer *)s;
    X509_NAME *subject = X509_get_subject_name(self->cert);
    pdf_pkcs7_distinguished_name *dn = fz_malloc_struct(ctx, pdf_pkcs7_distinguished_name);
    dn->cn = name_entry(ctx, subject, NID_commonName);
    dn->o = name_entry(ctx, subject, NID_organizationName);
    dn->ou = name_entry(ctx, subject, NID_organizationalUnitName);
    dn->email = name_entry(ctx, subject, NID_pkcs9_emailAddress);
    dn->c = name_entry(ctx, subject, NID_countryName);
    return dn;
}

static size_t signer_max(fz_context *ctx, pdf_pkcs7_signer *s)
{
    (void)ctx;
    return ((signer *)s)->max_size;
}

static int signer_digest(fz_context *ctx, pdf_pkcs7_signer *s, fz_stream *in, unsigned char *digest,
                         size_t digest_len)
{
    signer *self = (signer *)s;
    fz_buffer *data = NULL;
    size_t made = 0;
    fz_var(data);
    fz_var(made);
    fz_try(ctx)
    {
        data = fz_read_all(ctx, in, 0);
        unsigned char *bytes = NULL;
        const size_t n = fz_buffer_storage(ctx, data, &bytes);
        made = self->sign(self->opaque, bytes, n, digest, digest_len);
    }
    fz_always(ctx) fz_drop_buffer(ctx, data);
    fz_catch(ctx) made = 0;
    return made > digest_len ? 0 : (int)made;
}

/* Whether an appearance stream paints anything: its content holds more
 * than white space. */
static int draws_something(fz_context *ctx, pdf_obj *appearance)
{
    if (!pdf_is_stream(ctx, appearance))
        return 0;
    fz_buffer *content = pdf_load_stream(ctx, appearance);
    unsigned char *bytes = NULL;
    const size_t n = fz_buffer_storage(ctx, content, &bytes);
    int paints = 0;
    for (size_t i = 0; i < n && !paints; ++i)
        paints = bytes[i] != 0 && !strchr(" \t\r\n\f", bytes[i]);
    fz_drop_buffer(ctx, content);
    return paints;
}

int kw_sig_sign_appending(const unsigned char *data, size_t len, const char *password, const char *path,
                          int widget, const unsigned char *cert, size_t cert_len, size_t max_size, kw_sign_fn sign,
                          void *opaque, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(data, len > 0 && path && cert && cert_len > 0 && sign && max_size > 0,
                                       "nothing to sign with", st);
    if (!ctx)
        return -1;
    const unsigned char *p = cert;
    X509 *x509 = cert_len <= 0x7fffffff ? d2i_X509(NULL, &p, (long)cert_len) : NULL;
    signer *s = x509 ? (signer *)calloc(1, sizeof *s) : NULL;
    if (!s) {
        X509_free(x509);
        kw_fail(st, KW_ERR_ARGUMENT, "the signing certificate cannot be read");
        return -1;
    }
    s->refs = 1;
    s->cert = x509;
    s->max_size = max_size;
    s->sign = sign;
    s->opaque = opaque;
    s->base.keep = signer_keep;
    s->base.drop = signer_drop;
    s->base.get_signing_name = signer_name;
    s->base.max_digest_size = signer_max;
    s->base.create_digest = signer_digest;

    fz_stream *stm = NULL;
    pdf_document *doc = NULL;
    pdf_page *page = NULL;
    fz_output *out = NULL;
    int result = -1;
    fz_var(stm);
    fz_var(doc);
    fz_var(page);
    fz_var(out);
    fz_try(ctx)
    {
        stm = fz_open_memory(ctx, data, len);
        doc = pdf_open_document_with_stream(ctx, stm);
        /* The update is encrypted as the file is, under the same keys. */
        unlock(ctx, doc, password);
        if (!pdf_can_be_saved_incrementally(ctx, doc))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the file cannot take an update");
        pdf_annot *w = find_widget(ctx, doc, widget, &page);
        if (!w)
            fz_throw(ctx, FZ_ERROR_GENERIC, "no such signature field");
        if (pdf_signature_is_signed(ctx, doc, pdf_annot_obj(ctx, w)))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the field is signed already");
        /* A field that shows something (the signature written into it)
         * keeps it: MuPDF's own appearance, the signer's name and date,
         * would replace it. An empty field gets the name and date. */
        if (draws_something(ctx, pdf_dict_getp(ctx, pdf_annot_obj(ctx, w), "AP/N")))
            pdf_sign_signature_with_appearance(ctx, w, &s->base, (int64_t)time(NULL), NULL);
        else
            pdf_sign_signature(ctx, w, &s->base,
                               PDF_SIGNATURE_SHOW_LABELS | PDF_SIGNATURE_SHOW_DN | PDF_SIGNATURE_SHOW_DATE
                                   | PDF_SIGNATURE_SHOW_TEXT_NAME,
                               NULL, NULL, NULL);
        /* Only the update is written; MuPDF fills the signature in by
         * reading the finished file back through the output. */
        out = fz_new_output_with_path(ctx, path, 1);
        pdf_write_options opts = pdf_default_write_options;
        opts.do_incremental = 1;
        pdf_write_document(ctx, doc, out, &opts);
        fz_close_output(ctx, out);
        result = 0;
        kw_ok(st);
    }
    fz_always(ctx)
    {
        fz_drop_output(ctx, out);
        fz_drop_page(ctx, (fz_page *)page);
        pdf_drop_document(ctx, doc);
        fz_drop_stream(ctx, stm);
        pdf_drop_signer(ctx, &s->base);
    }
    fz_catch(ctx)
    {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        result = -1;
    }
    ERR_clear_error();
    return result;
}
