/*
 * Loads a signing identity from PKCS#12, signs data with it, and makes new self-signed identities
 * in the same format. What `CreateIdentityForNameAndEmail` returns can be given to `fromPKCS12`
 * with the same passphrase. OpenSSL objects are freed on success and failure alike, and its error
 * queue is emptied before returning, so callers learn of a failure only from a null or empty
 * result.
 */
#include "kwpdf/KWPDFIdentity.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

struct KWPDFIdentity::Keys
{
    X509 *cert = nullptr;
    EVP_PKEY *key = nullptr;
    STACK_OF(X509) *chain = nullptr;
    // OpenSSL's free functions accept null, so a partly filled `Keys` can be destroyed too.
    ~Keys()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
        sk_X509_pop_free(chain, X509_free);
    }
};

namespace {

QByteArray derOf(X509 *cert)
{
    // Called without a buffer, `i2d_X509` only reports the length. The second call writes and
    // moves its pointer forward, hence the separate `p`.
    const int n = cert ? i2d_X509(cert, nullptr) : 0;
    if (n <= 0)
        return {};
    QByteArray out(n, Qt::Uninitialized);
    auto *p = reinterpret_cast<unsigned char *>(out.data());
    i2d_X509(cert, &p);
    return out;
}

} // namespace

KWPDFIdentity::~KWPDFIdentity() = default;

std::shared_ptr<KWPDFIdentity> KWPDFIdentity::fromPKCS12(const QByteArray &pkcs12, const QByteArray &passphrase)
{
    const auto *p = reinterpret_cast<const unsigned char *>(pkcs12.constData());
    PKCS12 *p12 = pkcs12.isEmpty() ? nullptr : d2i_PKCS12(nullptr, &p, long(pkcs12.size()));
    if (!p12) {
        ERR_clear_error();
        return nullptr;
    }
    // The parsed parts go straight into `keys`, so every early return below frees them.
    auto keys = std::make_unique<Keys>();
    const QByteArray pass = passphrase + QByteArray(1, '\0');
    const bool parsed = PKCS12_parse(p12, pass.constData(), &keys->key, &keys->cert, &keys->chain) == 1;
    PKCS12_free(p12);
    ERR_clear_error();
    if (!parsed || !keys->key || !keys->cert || X509_check_private_key(keys->cert, keys->key) != 1)
        return nullptr;
    // A certificate whose key usage leaves out signing cannot sign.
    const uint32_t usage = X509_get_key_usage(keys->cert);
    // `UINT32_MAX` means the certificate has no key usage extension and so sets no limit.
    // Otherwise either of the two signing bits is enough.
    if (usage != UINT32_MAX && !(usage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)))
        return nullptr;
    std::shared_ptr<KWPDFIdentity> out(new KWPDFIdentity());
    out->m_keys = std::move(keys);
    return out;
}

QByteArray KWPDFIdentity::certificate() const
{
    return derOf(m_keys->cert);
}

QByteArray KWPDFIdentity::signData(const QByteArray &data) const
{
    BIO *in = BIO_new_mem_buf(data.constData(), int(data.size()));
    // Detached leaves the data out of the result, binary keeps line endings from being translated,
    // and partial puts off completion so that the signer can be added with SHA-256 before
    // `CMS_final` digests the data.
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL;
    CMS_ContentInfo *cms = in ? CMS_sign(nullptr, nullptr, m_keys->chain, nullptr, flags) : nullptr;
    QByteArray out;
    if (cms && CMS_add1_signer(cms, m_keys->cert, m_keys->key, EVP_sha256(), flags)
        && CMS_final(cms, in, nullptr, flags) == 1) {
        const int n = i2d_CMS_ContentInfo(cms, nullptr);
        if (n > 0) {
            out.resize(n);
            auto *p = reinterpret_cast<unsigned char *>(out.data());
            i2d_CMS_ContentInfo(cms, &p);
        }
    }
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    ERR_clear_error();
    return out;
}

QByteArray CreateIdentityForNameAndEmail(const QString &name, const QString &email, const QByteArray &passphrase)
{
    if (name.trimmed().isEmpty() || email.trimmed().isEmpty() || passphrase.isEmpty())
        return {};
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    QByteArray out;
    bool ok = key && cert;
    if (ok) {
        unsigned char serial[16];
        ok = RAND_bytes(serial, sizeof serial) == 1;
        // The top bit is cleared so that the serial's DER form needs no leading zero byte and
        // stays within 16 bytes: 0xFF becomes 0x7F.
        serial[0] &= 0x7f;
        BIGNUM *bn = ok ? BN_bin2bn(serial, sizeof serial, nullptr) : nullptr;
        ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
        BN_free(bn);
    }
    if (ok) {
        // Versions count from zero, so 2 means X.509 v3, which the extensions need.
        X509_set_version(cert, 2);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        // Five years of 365 days are 1825 days; leap days are not added.
        X509_gmtime_adj(X509_getm_notAfter(cert), 5L * 365 * 24 * 3600);
        X509_NAME *subject = X509_get_subject_name(cert);
        const QByteArray cn = name.trimmed().toUtf8(), mail = email.trimmed().toUtf8();
        ok = X509_NAME_add_entry_by_NID(subject, NID_commonName, MBSTRING_UTF8,
                                        reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1, 0)
             && X509_NAME_add_entry_by_NID(subject, NID_pkcs9_emailAddress, MBSTRING_ASC,
                                           reinterpret_cast<const unsigned char *>(mail.constData()), -1, -1, 0)
             && X509_set_issuer_name(cert, subject) && X509_set_pubkey(cert, key);
    }
    if (ok) {
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
        const char *const extensions[][2] = {{"keyUsage", "critical,digitalSignature,nonRepudiation"},
                                             {"basicConstraints", "critical,CA:FALSE"},
                                             {"extendedKeyUsage", "emailProtection"}};
        for (const auto &entry : extensions) {
            // `X509_add_ext` stores a copy, so `ext` is freed in each round, even after `ok` has
            // turned false.
            X509_EXTENSION *ext = X509V3_EXT_conf(nullptr, &v3, entry[0], entry[1]);
            ok = ok && ext && X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Signing comes last because the signature covers the names, the key and the extensions; a
        // change after it would make it invalid.
        ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        const QByteArray friendly = name.trimmed().toUtf8();
        // The passphrase is passed as a C string, as `fromPKCS12` also does, so both read it up to
        // the first zero byte.
        PKCS12 *p12 = PKCS12_create(passphrase.constData(), friendly.constData(), key, cert, nullptr,
                                    NID_aes_256_cbc, NID_aes_256_cbc, PKCS12_DEFAULT_ITER, PKCS12_DEFAULT_ITER, 0);
        const int n = p12 ? i2d_PKCS12(p12, nullptr) : 0;
        if (n > 0) {
            out.resize(n);
            auto *p = reinterpret_cast<unsigned char *>(out.data());
            i2d_PKCS12(p12, &p);
        }
        PKCS12_free(p12);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    ERR_clear_error();
    return out;
}
