// The cryptography library, loaded when a signature, certificate or identity
// is first handled rather than at every start of a program using the engine.
#include "kwpdf/KWLazyLibrary.h"

#include <openssl/opensslv.h>

// The # operator turns its argument into text exactly as written, without expanding it first, so a
// version macro has to reach this through another macro.
#define KWSHIM_STRING(x) #x
// Since major is not next to a # here, it is expanded before KWSHIM_STRING sees it: with
// OPENSSL_VERSION_MAJOR defined as 3 the result is "libcrypto.so.3", where using # directly would
// give the macro's name.
#define KWSHIM_SONAME(major) "libcrypto.so." KWSHIM_STRING(major)

// Applies X to p and each function name in turn, with no separator between the results, so X must
// expand to something that stands by itself. The names must be symbols the library exports, not
// header macros or inline wrappers: OPENSSL_free is listed as CRYPTO_free, and the typed sk_ calls
// as the OPENSSL_sk_ functions.
#define KWSHIM_CRYPTO_FUNCTIONS(X, p)                                                                                \
    X(p, ASN1_STRING_to_UTF8) X(p, ASN1_TIME_to_tm) X(p, BIO_ctrl) X(p, BIO_free) X(p, BIO_new)                      \
    X(p, BIO_new_mem_buf) X(p, BIO_s_mem) X(p, BN_bin2bn) X(p, BN_free) X(p, BN_to_ASN1_INTEGER)                     \
    X(p, CMS_ContentInfo_free) X(p, CMS_SignerInfo_cert_cmp) X(p, CMS_add1_signer) X(p, CMS_final)                   \
    X(p, CMS_get0_SignerInfos) X(p, CMS_get1_certs) X(p, CMS_sign) X(p, CMS_verify) X(p, CRYPTO_free)                \
    X(p, ERR_clear_error) X(p, EVP_PKEY_Q_keygen) X(p, EVP_PKEY_free) X(p, EVP_sha256) X(p, OPENSSL_sk_num)          \
    X(p, OPENSSL_sk_pop_free) X(p, OPENSSL_sk_value) X(p, PKCS12_create) X(p, PKCS12_free) X(p, PKCS12_parse)        \
    X(p, RAND_bytes) X(p, X509V3_EXT_conf) X(p, X509V3_set_ctx) X(p, X509_EXTENSION_free)                            \
    X(p, X509_NAME_ENTRY_get_data) X(p, X509_NAME_add_entry_by_NID) X(p, X509_NAME_get_entry)                        \
    X(p, X509_NAME_get_index_by_NID) X(p, X509_NAME_print_ex) X(p, X509_STORE_CTX_free)                              \
    X(p, X509_STORE_CTX_get1_chain) X(p, X509_STORE_CTX_get_error) X(p, X509_STORE_CTX_init)                         \
    X(p, X509_STORE_CTX_new) X(p, X509_STORE_add_cert) X(p, X509_STORE_free) X(p, X509_STORE_new)                    \
    X(p, X509_STORE_set_default_paths) X(p, X509_STORE_set_flags) X(p, X509_add_ext) X(p, X509_check_private_key)    \
    X(p, X509_cmp) X(p, X509_free) X(p, X509_get0_notAfter) X(p, X509_get0_notBefore) X(p, X509_get_issuer_name)    \
    X(p, X509_get_key_usage) X(p, X509_get_serialNumber) X(p, X509_get_subject_name) X(p, X509_getm_notAfter)        \
    X(p, X509_getm_notBefore) X(p, X509_gmtime_adj) X(p, X509_new) X(p, X509_set_issuer_name)                        \
    X(p, X509_set_pubkey) X(p, X509_set_version) X(p, X509_sign) X(p, X509_up_ref) X(p, X509_verify_cert)            \
    X(p, d2i_CMS_ContentInfo) X(p, d2i_PKCS12) X(p, d2i_X509) X(p, i2d_CMS_ContentInfo) X(p, i2d_PKCS12)             \
    X(p, i2d_X509)

// The major version comes from the headers compiled against, so the name asked for matches the ABI
// of their declarations. The list is passed by name alone, which leaves it unexpanded until it is
// given its X and p.
KW_LAZY_LIBRARY(kwshim_crypto, KWSHIM_SONAME(OPENSSL_VERSION_MAJOR), KWSHIM_CRYPTO_FUNCTIONS)
