#define _GNU_SOURCE
#include "kwshim_internal.h"

#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Exported by MuPDF without a public prototype (glyph-cache-imp.h). */
void fz_new_glyph_cache_context(fz_context *ctx);
void fz_drop_glyph_cache_context(fz_context *ctx);
fz_glyph_cache *fz_keep_glyph_cache(fz_context *ctx);

/* The template every thread's context is cloned from. No thread works in it:
 * cloning copies it whole, and a thread working in it meanwhile (its error
 * stack moving with every fz_try) would be read half-written. */
static fz_context *root_ctx;
/* Marks a context whose glyph cache is its own (lock user data). */
static int private_glyph_cache;
static pthread_mutex_t locks[FZ_LOCK_MAX];
static pthread_once_t root_once = PTHREAD_ONCE_INIT;
static pthread_key_t thread_ctx_key;

static void lock_cb(void *user, int lock)
{
    /* A worker's own glyph cache is touched by that thread alone. */
    if (user == &private_glyph_cache && lock == FZ_LOCK_GLYPHCACHE)
        return;
    pthread_mutex_lock(&locks[lock]);
}

static void unlock_cb(void *user, int lock)
{
    if (user == &private_glyph_cache && lock == FZ_LOCK_GLYPHCACHE)
        return;
    pthread_mutex_unlock(&locks[lock]);
}

/* Every glyph drawn looks the cache up under its lock; with one cache for all
 * threads, rendering on several workers was slower than on one. Each thread
 * gets a cache of its own, so that lock is never shared. */
static void give_own_glyph_cache(fz_context *ctx)
{
    fz_drop_glyph_cache_context(ctx);   /* lets go of the shared one */
    ctx->glyph_cache = NULL;
    ctx->locks.user = &private_glyph_cache;
    fz_try(ctx)
        fz_new_glyph_cache_context(ctx);
    fz_catch(ctx) {
        /* Out of memory: fall back to the shared cache and its lock. */
        ctx->locks.user = NULL;
        ctx->glyph_cache = root_ctx->glyph_cache;
        fz_keep_glyph_cache(ctx);
    }
}

/* MuPDF reports every recoverable oddity of a damaged file on stderr; the
 * engine turns errors into values, so the chatter stays off unless asked for. */
static void quiet_cb(void *user, const char *message)
{
    (void)user;
    if (getenv("KWPDF_DEBUG"))
        fprintf(stderr, "mupdf: %s\n", message);
}

static void drop_thread_ctx(void *p)
{
    fz_drop_context((fz_context *)p);
}

#define KW_STORE_SIZE ((size_t)64 << 20)

static void make_root(void)
{
    /* Page bitmaps of a few megabytes come and go on the render threads;
     * with an arena per thread the freed ones fragment into hundreds of
     * megabytes held. A few shared arenas keep memory near the bitmap
     * budgets and the threads still rarely wait on each other. */
    mallopt(M_ARENA_MAX, 4);
    /* MuPDF takes its allocation lock around every malloc: short critical
     * sections that several rendering threads hit all the time, so spin a
     * little before sleeping in the kernel. */
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    for (int i = 0; i < FZ_LOCK_MAX; ++i)
        pthread_mutex_init(&locks[i], &attr);
    pthread_mutexattr_destroy(&attr);
    fz_locks_context lc;
    lc.user = NULL;
    lc.lock = lock_cb;
    lc.unlock = unlock_cb;
    /* The store keeps decoded images, fonts and parsed objects for reuse;
     * the page bitmaps above it have budgets of their own, so a smaller
     * store bounds the whole without costing repeat renders much. */
    root_ctx = fz_new_context(NULL, &lc, KW_STORE_SIZE);
    if (root_ctx) {
        fz_set_warning_callback(root_ctx, quiet_cb, NULL);
        fz_set_error_callback(root_ctx, quiet_cb, NULL);
    }
    pthread_key_create(&thread_ctx_key, drop_thread_ctx);
}

fz_context *kw_ctx(void)
{
    pthread_once(&root_once, make_root);
    if (!root_ctx)
        return NULL;
    fz_context *ctx = (fz_context *)pthread_getspecific(thread_ctx_key);
    if (!ctx) {
        ctx = fz_clone_context(root_ctx);
        if (ctx) {
            give_own_glyph_cache(ctx);
            pthread_setspecific(thread_ctx_key, ctx);
        }
    }
    return ctx;
}

fz_context *kw_enter_checked(const void *doc, int args_ok, const char *message, kw_status *st)
{
    fz_context *ctx = kw_ctx();
    if (!ctx) {
        kw_fail(st, KW_ERR_MEMORY, "no context");
        return NULL;
    }
    if (!doc) {
        kw_fail(st, KW_ERR_ARGUMENT, "no document");
        return NULL;
    }
    if (!args_ok) {
        kw_fail(st, KW_ERR_ARGUMENT, message ? message : "bad argument");
        return NULL;
    }
    return ctx;
}

int kw_run(kw_doc *doc, kw_status *st, kw_doc_fn fn, void *arg)
{
    fz_context *ctx = kw_enter(doc, st);
    if (!ctx)
        return -1;
    int rc = 0;
    fz_var(rc);
    fz_try(ctx) {
        rc = fn(ctx, KW_DOC(doc), arg);
        kw_ok(st);
    }
    fz_catch(ctx) {
        kw_caught(ctx, st, KW_ERR_GENERIC);
        rc = -1;
    }
    return rc;
}

void kw_ok(kw_status *st)
{
    if (st) {
        st->code = KW_OK;
        st->message[0] = 0;
    }
}

void kw_fail(kw_status *st, int code, const char *message)
{
    if (st) {
        st->code = code;
        snprintf(st->message, sizeof st->message, "%s", message ? message : "");
    }
}

void kw_caught(fz_context *ctx, kw_status *st, int code)
{
    if (fz_caught(ctx) == FZ_ERROR_MEMORY)
        code = KW_ERR_MEMORY;
    kw_fail(st, code, fz_caught_message(ctx));
}

void kw_free(void *p)
{
    free(p);
}
