// The cryptography library, loaded when the secret store first seals or
// opens its own file rather than at every start of the program.
#include "kwpdf/KWLazyLibrary.h"

#include <openssl/opensslv.h>

#define RZ_CRYPTO_STRING(x) #x
#define RZ_CRYPTO_SONAME(major) "libcrypto.so." RZ_CRYPTO_STRING(major)

#define RZ_CRYPTO_FUNCTIONS(X, p)                                                                                    \
    X(p, EVP_CIPHER_CTX_ctrl) X(p, EVP_CIPHER_CTX_free) X(p, EVP_CIPHER_CTX_new) X(p, EVP_DecryptFinal_ex)           \
    X(p, EVP_DecryptInit_ex) X(p, EVP_DecryptUpdate) X(p, EVP_EncryptFinal_ex) X(p, EVP_EncryptInit_ex)              \
    X(p, EVP_EncryptUpdate) X(p, EVP_aes_256_gcm) X(p, OPENSSL_cleanse) X(p, RAND_bytes)

KW_LAZY_LIBRARY(rz_secret_crypto, RZ_CRYPTO_SONAME(OPENSSL_VERSION_MAJOR), RZ_CRYPTO_FUNCTIONS)
