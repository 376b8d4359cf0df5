/* Security: what a file's encryption is, passwords, permissions sealed
 * again, and the encryption that leaves the metadata in the clear. */
#include "kwshim_internal.h"

#include <stdlib.h>
#include <string.h>

/* Metadata left in the clear by an encryption (/EncryptMetadata false)
 * carries the Identity crypt filter: every reader then takes its bytes as
 * they are, MuPDF among them, which would otherwise decrypt it. */
static int has_identity_crypt(fz_context *ctx, pdf_obj *stream)
{
    pdf_obj *filter = pdf_dict_get(ctx, stream, PDF_NAME(Filter));
    pdf_obj *first = pdf_is_array(ctx, filter) ? pdf_array_get(ctx, filter, 0) : filter;
    if (!pdf_name_eq(ctx, first, PDF_NAME(Crypt)))
        return 0;
    pdf_obj *parms = pdf_dict_get(ctx, stream, PDF_NAME(DecodeParms));
    if (pdf_is_array(ctx, parms))
        parms = pdf_array_get(ctx, parms, 0);
    pdf_obj *name = pdf_dict_get(ctx, parms, PDF_NAME(Name));
    return !name || pdf_name_eq(ctx, name, PDF_NAME(Identity));
}

static int crypt_info(fz_context *ctx, pdf_document *doc, void *arg)
{
    kw_crypt_info *info = (kw_crypt_info *)arg;
    pdf_crypt *crypt = doc->crypt;
    if (crypt) {
        info->encrypted = 1;
        const char *method = pdf_crypt_method(ctx, crypt);
        strncpy(info->method, method ? method : "Unknown", sizeof info->method - 1);
        info->revision = pdf_crypt_revision(ctx, crypt);
        info->length = pdf_crypt_length(ctx, crypt);
        info->permissions = pdf_crypt_permissions(ctx, crypt);
    } else {
        strcpy(info->method, "None");
        info->permissions = -4;
    }
    return 0;
}

int kw_doc_crypt_info(kw_doc *doc, kw_crypt_info *info, kw_status *st)
{
    memset(info, 0, sizeof *info);
    return kw_run(doc, st, crypt_info, info);
}

static int authenticate(fz_context *ctx, pdf_document *doc, void *arg)
{
    const char *utf8 = (const char *)arg;
    return pdf_authenticate_password(ctx, doc, utf8 ? utf8 : "");
}

int kw_doc_authenticate(kw_doc *doc, const char *utf8, kw_status *st)
{
    int auth = kw_run(doc, st, authenticate, (void *)utf8);
    return auth < 0 ? 0 : auth;
}

static const unsigned char pad32[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

/* Standard security handler, revisions 2 to 4: the owner entry is the padded
 * user password encrypted with a key derived from the owner password. */
char *kw_doc_recover_user_password(kw_doc *doc, const char *owner_utf8, kw_status *st)
{
    char *out = NULL;
    fz_context *ctx = kw_enter_checked(doc, owner_utf8 != NULL, "no document", st);
    if (!ctx)
        return NULL;
    fz_var(out);
    fz_try(ctx) {
        pdf_crypt *crypt = KW_DOC(doc)->crypt;
        if (!crypt)
            fz_throw(ctx, FZ_ERROR_GENERIC, "not encrypted");
        int r = pdf_crypt_revision(ctx, crypt);
        if (r < 2 || r > 4)
            fz_throw(ctx, FZ_ERROR_GENERIC, "revision %d keeps no recoverable user password", r);
        int keylen = r == 2 ? 5 : pdf_crypt_length(ctx, crypt) / 8;
        if (keylen < 5 || keylen > 16)
            fz_throw(ctx, FZ_ERROR_GENERIC, "bad key length");
        unsigned char pwd[32];
        /* Passwords of these revisions are PDFDocEncoding; Latin-1 covers the
         * characters a password field gives in practice. */
        size_t n = 0;
        for (const unsigned char *s = (const unsigned char *)owner_utf8; *s && n < 32;) {
            unsigned int c = *s++;
            if (c >= 0xC0 && (*s & 0xC0) == 0x80) {
                c = ((c & 0x1F) << 6) | (*s++ & 0x3F);
                while ((*s & 0xC0) == 0x80)
                    ++s;
            }
            pwd[n++] = (unsigned char)(c < 256 ? c : '?');
        }
        memcpy(pwd + n, pad32, 32 - n);
        unsigned char digest[16];
        fz_md5 md5;
        fz_md5_init(&md5);
        fz_md5_update(&md5, pwd, 32);
        fz_md5_final(&md5, digest);
        if (r >= 3)
            for (int i = 0; i < 50; ++i) {
                fz_md5_init(&md5);
                fz_md5_update(&md5, digest, (size_t)keylen);
                fz_md5_final(&md5, digest);
            }
        unsigned char user[32];
        memcpy(user, pdf_crypt_owner_password(ctx, crypt), 32);
        fz_arc4 arc4;
        if (r == 2) {
            fz_arc4_init(&arc4, digest, (size_t)keylen);
            fz_arc4_encrypt(&arc4, user, user, 32);
        } else {
            for (int i = 19; i >= 0; --i) {
                unsigned char key[16];
                for (int k = 0; k < keylen; ++k)
                    key[k] = digest[k] ^ (unsigned char)i;
                fz_arc4_init(&arc4, key, (size_t)keylen);
                fz_arc4_encrypt(&arc4, user, user, 32);
            }
        }
        /* Strip the padding: the password ends where the pad string begins. */
        size_t ulen = 32;
        for (size_t k = 0; k <= 32; ++k)
            if (memcmp(user + k, pad32, 32 - k) == 0) {
                ulen = k;
                break;
            }
        out = (char *)malloc(ulen * 2 + 1);
        if (!out)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        size_t o = 0;
        for (size_t k = 0; k < ulen; ++k) {
            unsigned char c = user[k];
            if (c < 0x80) {
                out[o++] = (char)c;
            } else {
                out[o++] = (char)(0xC0 | (c >> 6));
                out[o++] = (char)(0x80 | (c & 0x3F));
            }
        }
        out[o] = 0;
        kw_ok(st);
    }
    fz_catch(ctx) {
        free(out);
        out = NULL;
        kw_caught(ctx, st, KW_ERR_SECURITY);
    }
    return out;
}

/* The hash of an AES-256 password (ISO 32000-2, algorithm 2.B): revision
 * 5 takes one SHA-256 of password, salt and user entry; revision 6 goes on
 * with rounds of AES-128 and SHA-2, as the readers check it. */
static void aes256_password_hash(int revision, const unsigned char *password, size_t pwlen,
                                 const unsigned char salt[8], const unsigned char *udata, unsigned char hash[32])
{
    unsigned char block[64];
    fz_sha256 sha256;
    fz_sha256_init(&sha256);
    fz_sha256_update(&sha256, password, pwlen);
    fz_sha256_update(&sha256, salt, 8);
    if (udata)
        fz_sha256_update(&sha256, udata, 48);
    fz_sha256_final(&sha256, block);
    if (revision >= 6) {
        unsigned char data[(127 + 64 + 48) * 64];
        size_t block_size = 32, data_len = 0;
        for (int round = 0; round < 64 || round < data[data_len * 64 - 1] + 32; ++round) {
            memcpy(data, password, pwlen);
            memcpy(data + pwlen, block, block_size);
            if (udata)
                memcpy(data + pwlen + block_size, udata, 48);
            data_len = pwlen + block_size + (udata ? 48 : 0);
            for (int j = 1; j < 64; ++j)
                memcpy(data + j * data_len, data, data_len);
            fz_aes aes;
            fz_aes_setkey_enc(&aes, block, 128);
            unsigned char iv[16];
            memcpy(iv, block + 16, 16);
            fz_aes_crypt_cbc(&aes, FZ_AES_ENCRYPT, data_len * 64, iv, data, data);
            int sum = 0;
            for (int j = 0; j < 16; ++j)
                sum += data[j];
            block_size = 32 + (size_t)(sum % 3) * 16;
            if (block_size == 32) {
                fz_sha256_init(&sha256);
                fz_sha256_update(&sha256, data, data_len * 64);
                fz_sha256_final(&sha256, block);
            } else if (block_size == 48) {
                fz_sha384 sha384;
                fz_sha384_init(&sha384);
                fz_sha384_update(&sha384, data, data_len * 64);
                fz_sha384_final(&sha384, block);
            } else {
                fz_sha512 sha512;
                fz_sha512_init(&sha512);
                fz_sha512_update(&sha512, data, data_len * 64);
                fz_sha512_final(&sha512, block);
            }
        }
        memset(data, 0, sizeof data);
    }
    memcpy(hash, block, 32);
    memset(block, 0, sizeof block);
}

/* `len` bytes sealed under a 256-bit key with AES-CBC and a zero IV, as
 * the AES-256 /OE and /Perms entries are; the key schedule is wiped. */
static void seal_with(fz_context *ctx, const unsigned char *key, const unsigned char *in, size_t len,
                      unsigned char *out, const char *unusable)
{
    unsigned char iv[16];
    memset(iv, 0, sizeof iv);
    fz_aes aes;
    if (fz_aes_setkey_enc(&aes, key, 256))
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", unusable);
    fz_aes_crypt_cbc(&aes, FZ_AES_ENCRYPT, len, iv, in, out);
    memset(&aes, 0, sizeof aes);
}

/* The /Perms block of an AES-256 encryption: P (low byte first), four
 * 0xFF, T or F for metadata encryption, "adb", four random bytes; sealed
 * with the file key (one AES block, so CBC with a zero IV is ECB). */
static void seal_permissions(fz_context *ctx, const unsigned char *key, int permissions, int metadata_encrypted,
                             unsigned char sealed[16])
{
    unsigned char block[16];
    const uint32_t p = (uint32_t)permissions;
    for (int i = 0; i < 4; ++i)
        block[i] = (unsigned char)(p >> (8 * i));
    memset(block + 4, 0xFF, 4);
    block[8] = metadata_encrypted ? 'T' : 'F';
    memcpy(block + 9, "adb", 3);
    fz_memrnd(ctx, block + 12, 4);
    seal_with(ctx, key, block, 16, sealed, "cannot use the file key");
    memset(block, 0, sizeof block);
}

int kw_doc_reseal_permissions(kw_doc *doc, int permissions, const char *owner_utf8, kw_status *st)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return -1;
    int rc = 0;
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(doc);
        pdf_obj *enc = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Encrypt));
        const int revision = pdf->crypt ? pdf_crypt_revision(ctx, pdf->crypt) : 0;
        if (!pdf->crypt || !pdf_is_dict(ctx, enc) || revision < 5 || pdf_crypt_length(ctx, pdf->crypt) != 256)
            fz_throw(ctx, FZ_ERROR_GENERIC, "only AES-256 permissions can be sealed again");
        const unsigned char *key = pdf_crypt_key(ctx, pdf->crypt);
        if (!key)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the file key is not known");
        if (owner_utf8 && *owner_utf8) {
            /* The owner entry: the new password's hash with a validation
             * salt over the user entry, both salts after it; the file key
             * sealed under the hash with the key salt. */
            const size_t pwlen = strlen(owner_utf8) > 127 ? 127 : strlen(owner_utf8);
            const unsigned char *udata = pdf_crypt_user_password(ctx, pdf->crypt);
            unsigned char o[48], oe[32], hash[32];
            fz_memrnd(ctx, o + 32, 16);
            aes256_password_hash(revision, (const unsigned char *)owner_utf8, pwlen, o + 32, udata, o);
            aes256_password_hash(revision, (const unsigned char *)owner_utf8, pwlen, o + 40, udata, hash);
            seal_with(ctx, hash, key, 32, oe, "cannot use the owner password");
            memset(hash, 0, sizeof hash);
            pdf_dict_put_drop(ctx, enc, PDF_NAME(O), pdf_new_string(ctx, (const char *)o, 48));
            pdf_dict_put_drop(ctx, enc, PDF_NAME(OE), pdf_new_string(ctx, (const char *)oe, 32));
        }
        unsigned char sealed[16];
        seal_permissions(ctx, key, permissions, pdf_crypt_encrypt_metadata(ctx, pdf->crypt), sealed);
        pdf_dict_put_int(ctx, enc, PDF_NAME(P), (int32_t)(uint32_t)permissions);
        pdf_dict_put_drop(ctx, enc, PDF_NAME(Perms), pdf_new_string(ctx, (const char *)sealed, 16));
        kw_ok(st);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_SECURITY);
        rc = -1;
    }
    return rc;
}

/* A password of the older handlers (revisions 2 to 4) as readers take it:
 * PDFDocEncoding, at most 32 bytes. */
static size_t docenc_password(const char *utf8, unsigned char out[32])
{
    size_t n = 0;
    while (*utf8 && n < 32) {
        int c = 0;
        utf8 += fz_chartorune(&c, utf8);
        for (int k = 0; k < 256; ++k)
            if (fz_unicode_from_pdf_doc_encoding[k] == c) {
                out[n++] = (unsigned char)k;
                break;
            }
    }
    return n;
}

static void padded_password(const unsigned char *pw, size_t n, unsigned char out[32])
{
    memcpy(out, pw, n);
    memcpy(out + n, pad32, 32 - n);
}

/* The MD5 of `data` hashed again 50 times over its first 16 bytes. */
static void md5_51(const unsigned char *a, size_t alen, const unsigned char *b, size_t blen, unsigned char digest[16])
{
    fz_md5 md5;
    fz_md5_init(&md5);
    fz_md5_update(&md5, a, alen);
    if (b)
        fz_md5_update(&md5, b, blen);
    fz_md5_final(&md5, digest);
    for (int i = 0; i < 50; ++i) {
        fz_md5_init(&md5);
        fz_md5_update(&md5, digest, 16);
        fz_md5_final(&md5, digest);
    }
}

/* RC4 with the key, then 19 more times with the key XOR the round. */
static void rc4_20(const unsigned char key[16], unsigned char *data, size_t n)
{
    for (int round = 0; round < 20; ++round) {
        unsigned char k[16];
        for (int i = 0; i < 16; ++i)
            k[i] = key[i] ^ (unsigned char)round;
        fz_arc4 arc4;
        fz_arc4_init(&arc4, k, 16);
        fz_arc4_encrypt(&arc4, data, data, n);
    }
}

/* The /Encrypt dictionary of a new AES encryption (`method` 3: AES-128,
 * revision 4; 4: AES-256, revision 6) that leaves the metadata in the
 * clear. Revision 4 takes that into its key (algorithms 2, 3 and 5 of the
 * standard), revision 6 into its sealed permissions. */
pdf_obj *kw_clear_metadata_encryption(fz_context *ctx, pdf_document *doc, int method, const char *upw,
                                      const char *opw, int permissions, pdf_obj *id0)
{
    const int aes256 = method == 4;
    pdf_obj *enc = pdf_new_dict(ctx, doc, 16);
    pdf_crypt *made = NULL;
    fz_var(made);
    fz_try(ctx) {
        pdf_dict_put(ctx, enc, PDF_NAME(Filter), PDF_NAME(Standard));
        pdf_dict_put_int(ctx, enc, PDF_NAME(V), aes256 ? 5 : 4);
        pdf_dict_put_int(ctx, enc, PDF_NAME(R), aes256 ? 6 : 4);
        pdf_dict_put_int(ctx, enc, PDF_NAME(Length), aes256 ? 256 : 128);
        pdf_dict_put_int(ctx, enc, PDF_NAME(P), (int32_t)(uint32_t)permissions);
        pdf_obj *cf = pdf_dict_put_dict(ctx, enc, PDF_NAME(CF), 1);
        cf = pdf_dict_put_dict(ctx, cf, PDF_NAME(StdCF), 3);
        pdf_dict_put_name(ctx, cf, PDF_NAME(AuthEvent), "DocOpen");
        pdf_dict_put(ctx, cf, PDF_NAME(CFM), aes256 ? PDF_NAME(AESV3) : PDF_NAME(AESV2));
        pdf_dict_put_int(ctx, cf, PDF_NAME(Length), aes256 ? 32 : 16);
        pdf_dict_put(ctx, enc, PDF_NAME(StmF), PDF_NAME(StdCF));
        pdf_dict_put(ctx, enc, PDF_NAME(StrF), PDF_NAME(StdCF));
        pdf_dict_put_bool(ctx, enc, PDF_NAME(EncryptMetadata), 0);
        if (aes256) {
            /* The passwords' entries as MuPDF makes them; the permissions
             * sealed again with F for the metadata. */
            made = pdf_new_encrypt(ctx, opw, upw, id0, permissions, PDF_ENCRYPT_AES_256);
            const unsigned char *key = pdf_crypt_key(ctx, made);
            pdf_dict_put_string(ctx, enc, PDF_NAME(O), (const char *)pdf_crypt_owner_password(ctx, made), 48);
            pdf_dict_put_string(ctx, enc, PDF_NAME(U), (const char *)pdf_crypt_user_password(ctx, made), 48);
            pdf_dict_put_string(ctx, enc, PDF_NAME(OE), (const char *)pdf_crypt_owner_encryption(ctx, made), 32);
            pdf_dict_put_string(ctx, enc, PDF_NAME(UE), (const char *)pdf_crypt_user_encryption(ctx, made), 32);
            unsigned char sealed[16];
            seal_permissions(ctx, key, permissions, 0, sealed);
            pdf_dict_put_string(ctx, enc, PDF_NAME(Perms), (const char *)sealed, 16);
        } else {
            unsigned char user[32], owner[32], upad[32], opad[32], okey[16], key[16], o[32], u[32];
            padded_password(user, docenc_password(upw, user), upad);
            padded_password(owner, docenc_password(opw, owner), opad);
            /* The owner entry: the padded user password sealed by the owner's. */
            md5_51(opad, 32, NULL, 0, okey);
            memcpy(o, upad, 32);
            rc4_20(okey, o, 32);
            /* The file key, from the user password, the owner entry, the
             * permissions, the file's identifier and the clear metadata. */
            const uint32_t p = (uint32_t)permissions;
            unsigned char tail[4] = {(unsigned char)p, (unsigned char)(p >> 8), (unsigned char)(p >> 16),
                                     (unsigned char)(p >> 24)};
            const unsigned char clear[4] = {0xFF, 0xFF, 0xFF, 0xFF};
            fz_md5 md5;
            fz_md5_init(&md5);
            fz_md5_update(&md5, upad, 32);
            fz_md5_update(&md5, o, 32);
            fz_md5_update(&md5, tail, 4);
            fz_md5_update(&md5, (const unsigned char *)pdf_to_str_buf(ctx, id0), pdf_to_str_len(ctx, id0));
            fz_md5_update(&md5, clear, 4);
            fz_md5_final(&md5, key);
            for (int i = 0; i < 50; ++i) {
                fz_md5_init(&md5);
                fz_md5_update(&md5, key, 16);
                fz_md5_final(&md5, key);
            }
            /* The user entry: the identifier's hash sealed by the file key. */
            fz_md5_init(&md5);
            fz_md5_update(&md5, pad32, 32);
            fz_md5_update(&md5, (const unsigned char *)pdf_to_str_buf(ctx, id0), pdf_to_str_len(ctx, id0));
            fz_md5_final(&md5, u);
            rc4_20(key, u, 16);
            memcpy(u + 16, pad32, 16);
            pdf_dict_put_string(ctx, enc, PDF_NAME(O), (const char *)o, 32);
            pdf_dict_put_string(ctx, enc, PDF_NAME(U), (const char *)u, 32);
            memset(key, 0, sizeof key);
            memset(okey, 0, sizeof okey);
            memset(upad, 0, sizeof upad);
            memset(opad, 0, sizeof opad);
        }
    }
    fz_always(ctx)
        pdf_drop_crypt(ctx, made);
    fz_catch(ctx) {
        pdf_drop_obj(ctx, enc);
        fz_rethrow(ctx);
    }
    return enc;
}

int kw_doc_clear_metadata_payload(kw_doc *written, unsigned char *bytes, size_t len, size_t base, kw_status *st)
{
    fz_context *ctx = kw_enter_checked(written, bytes != NULL, "no document or bytes", st);
    if (!ctx)
        return -1;
    int rc = 0;
    fz_stream *raw = NULL, *plain = NULL;
    fz_buffer *clear = NULL;
    fz_var(raw);
    fz_var(plain);
    fz_var(clear);
    fz_var(rc);
    fz_try(ctx) {
        pdf_document *pdf = KW_DOC(written);
        pdf_obj *meta = kw_catalog_metadata(ctx, pdf);
        if (pdf->crypt && !pdf_crypt_encrypt_metadata(ctx, pdf->crypt) && meta && pdf_is_indirect(ctx, meta)
            && has_identity_crypt(ctx, meta)) {
            const int num = pdf_to_num(ctx, meta), gen = pdf_to_gen(ctx, meta);
            pdf_xref_entry *entry = pdf_cache_object(ctx, pdf, num);
            const int64_t length = pdf_dict_get_int(ctx, meta, PDF_NAME(Length));
            /* Only a stream these bytes hold: one of the file they were
             * appended to was put in the clear when it was written. */
            if (entry && entry->stm_ofs >= (int64_t)base && length > 0
                && (uint64_t)(entry->stm_ofs - (int64_t)base) + (uint64_t)length <= len) {
                unsigned char *payload = bytes + (entry->stm_ofs - (int64_t)base);
                raw = fz_open_memory(ctx, payload, (size_t)length);
                plain = pdf_open_crypt(ctx, raw, pdf->crypt, num, gen);
                clear = fz_read_all(ctx, plain, (size_t)length);
                unsigned char *data = NULL;
                const size_t n = fz_buffer_storage(ctx, clear, &data);
                if (n > (size_t)length)
                    fz_throw(ctx, FZ_ERROR_GENERIC, "the metadata does not fit its stream");
                memcpy(payload, data, n);
                memset(payload + n, '\n', (size_t)length - n);
                rc = 1;
            }
        }
        kw_ok(st);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, clear);
        fz_drop_stream(ctx, plain);
        fz_drop_stream(ctx, raw);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}
