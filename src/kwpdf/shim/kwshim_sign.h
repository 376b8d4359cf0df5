/* Digital signatures: checking the signatures of a file and signing a field,
 * with OpenSSL 3 CMS behind MuPDF's signer and verifier hooks. Part of the C
 * shim (see kwshim.h). */
#ifndef KWPDF_SHIM_SIGN_H
#define KWPDF_SHIM_SIGN_H

#include "kwshim.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the signer's certificate chain says. */
enum {
    KW_CERT_TRUSTED = 0,
    KW_CERT_SELF_SIGNED = 1,      /* a self-signed signer nobody trusts */
    KW_CERT_UNTRUSTED_ROOT = 2,   /* the chain ends in a root nobody trusts */
    KW_CERT_NOT_TRUSTED = 3,      /* incomplete, expired, revoked or otherwise refused */
    KW_CERT_NONE = 4,             /* no signer certificate in the signature */
};

typedef struct kw_sig_check {
    int widget;           /* the widget's object number */
    int is_signed;
    int digest_ok;        /* the signed bytes are intact and the signature verifies */
    int certificate;      /* KW_CERT_* */
    /* The file holds bytes the signature does not sign: before the signed
     * ones, or after them unless they are revisions the signature allows
     * (fields it leaves open filled or signed) and a later signature signs
     * the file to its end. */
    int modified;
    /* The signer's certificate first, then the rest of its chain, each as
     * a 4-byte big-endian length and the DER bytes (malloc'd). */
    unsigned char *certs;
    size_t certs_len;
} kw_sig_check;

/* Checks every signature field of the file `data` (page order), opened
 * with `password` (UTF-8; NULL or empty for none) when it is encrypted,
 * trusting the system's certificate authorities when system_cas is set and
 * the certificates in `trusted` (length-prefixed DER as above). Answers a
 * malloc'd array of *count entries, free with kw_sig_checks_free; NULL with
 * *count 0 when the file has no signature field or on failure (st says). */
kw_sig_check *kw_sig_check_all(const unsigned char *data, size_t len, const char *password,
                               const unsigned char *trusted, size_t trusted_len, int system_cas, int *count,
                               kw_status *st);
void kw_sig_checks_free(kw_sig_check *checks, int count);

/* Makes a detached signature of data into out (cap bytes); answers its
 * length, 0 on failure. Must not throw or longjmp. */
typedef size_t (*kw_sign_fn)(void *opaque, const unsigned char *data, size_t len, unsigned char *out, size_t cap);

/* Signs the signature field whose widget is object `widget` of the file
 * `data` (opened with `password` when it is encrypted), which is also the
 * whole content of the file at `path`: the signature goes into an update
 * appended to that file. `cert` is the signer's certificate (DER), shown in
 * the field's appearance; max_size bounds the signature's length. 0 when
 * done. */
int kw_sig_sign_appending(const unsigned char *data, size_t len, const char *password, const char *path,
                          int widget, const unsigned char *cert, size_t cert_len, size_t max_size, kw_sign_fn sign,
                          void *opaque, kw_status *st);

#ifdef __cplusplus
}
#endif

#endif
