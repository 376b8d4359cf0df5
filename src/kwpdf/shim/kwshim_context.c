#define _GNU_SOURCE
#include "kwshim_internal.h"

#include <linux/futex.h>
#include <malloc.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <valgrind/helgrind.h>

/* Exported by MuPDF without a public prototype (glyph-cache-imp.h). */
void fz_new_glyph_cache_context(fz_context *ctx);
void fz_drop_glyph_cache_context(fz_context *ctx);
fz_glyph_cache *fz_keep_glyph_cache(fz_context *ctx);

/* Every MuPDF object lives in a domain: a template context with its own
 * locks and object store. Threads working in different domains share no
 * lock, not even the allocation lock MuPDF takes around every malloc, free
 * and reference count; within a domain each thread works in a clone of the
 * template (cloning copies it whole, so no thread works in the template
 * itself: its error stack moving with every fz_try would be read
 * half-written). */
typedef struct domain domain;
typedef struct lock_user {
    domain *dom;
    int own_glyph_cache;   /* the context's glyph cache is its own */
} lock_user;
/* Threads of different domains never share a cache line: with the domains
 * packed side by side, one domain's locks shared a line with the next one's
 * and every lock taken in one stalled the threads of the other. */
struct domain {
    _Alignas(64) atomic_int locks[FZ_LOCK_MAX];   /* see word_lock */
    _Alignas(64) lock_user shared, own;
    fz_context *root;
    int tried;
};
static domain domains[KW_DOMAINS];
static pthread_mutex_t domains_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_once_t global_once = PTHREAD_ONCE_INIT;
static pthread_key_t thread_ctx_key;
static _Thread_local int current_domain;

/* What a thread's context may still allocate while a file opens (see
 * kw_budget_begin): counted only while the limit is set. */
typedef struct budget {
    size_t limit; /* 0: not counting */
    size_t used;  /* bytes allocated since the count began, less those freed */
    int exceeded;
} budget;

/* A thread's contexts, one per domain it has worked in (its own domain
 * last), each with its own budget. */
typedef struct own_heap own_heap;
typedef struct thread_ctxs {
    fz_context *ctx[KW_DOMAINS + 1];
    budget budgets[KW_DOMAINS];
    own_heap *own;   /* the own context's allocations and budget */
} thread_ctxs;

/* MuPDF's allocations, counted against the budget of the context that
 * makes them while one is set. Freeing counts against the freeing
 * context's budget, so memory given back during an opening makes room. */
static int charge(budget *b, size_t more)
{
    if (b->used >= b->limit || more > b->limit - b->used) {
        b->exceeded = 1;
        return 0;
    }
    b->used += more;
    return 1;
}

static void refund(budget *b, size_t less)
{
    b->used = less < b->used ? b->used - less : 0;
}

static void *counted_malloc(void *user, size_t size)
{
    budget *b = (budget *)user;
    void *p = malloc(size);
    if (p && b && b->limit && !charge(b, malloc_usable_size(p))) {
        free(p);
        return NULL;
    }
    return p;
}

static void *counted_realloc(void *user, void *old, size_t size)
{
    budget *b = (budget *)user;
    if (!b || !b->limit)
        return realloc(old, size);
    const size_t before = old ? malloc_usable_size(old) : 0;
    /* Refused before anything moves, so the old block stays as it was. */
    if (size > before && (b->used >= b->limit || size - before > b->limit - b->used)) {
        b->exceeded = 1;
        return NULL;
    }
    void *p = realloc(old, size);
    if (p || size == 0) {
        refund(b, before);
        if (p)
            b->used += malloc_usable_size(p);
    }
    return p;
}

static void counted_free(void *user, void *p)
{
    budget *b = (budget *)user;
    if (p && b && b->limit)
        refund(b, malloc_usable_size(p));
    free(p);
}

static const fz_alloc_context counted_alloc = {NULL, counted_malloc, counted_realloc, counted_free};

/* The own context's allocations (one thread's alone): reading a page's
 * text makes and frees tens of thousands of small objects and the blocks
 * of a few kilobytes its characters are laid out in, and the C library's
 * allocator spent a quarter of that work sorting, merging, growing and
 * giving back its free memory. Blocks of up to 16 KB freed here are kept by
 * size, up to a bound, for the next of that size. Every block has a header
 * telling its size class; 0 for those the C library allocator serves and
 * takes back (larger ones, and all made while an opening's budget counts). */
#define OWN_CLASSES 63   /* 16-byte steps up to 512 bytes, then 512-byte steps */
#define OWN_LARGEST 16384
#define OWN_HEADER 16    /* keeps the blocks aligned as malloc's */
#define OWN_KEPT_MOST ((size_t)8 << 20)
/* None under a memory checker (kw_memory_checked), set once. */
static size_t own_kept_most = OWN_KEPT_MOST;
struct own_heap {
    budget b;   /* first: current_budget reads the context's user as one */
    void *kept[OWN_CLASSES + 1];
    size_t kept_bytes;
};

static size_t own_class(size_t size)
{
    if (size <= 512)
        return size ? (size + 15) / 16 : 1;
    return size <= OWN_LARGEST ? 31 + (size + 511) / 512 : 0;
}

static size_t own_capacity(size_t c)
{
    return c <= 32 ? 16 * c : 512 * (c - 31);
}

static void *own_malloc(void *user, size_t size)
{
    own_heap *h = (own_heap *)user;
    const size_t c = own_class(size);
    if (h && !h->b.limit && c) {
        void *p = h->kept[c];
        if (p) {
            h->kept[c] = *(void **)p;
            h->kept_bytes -= own_capacity(c) + OWN_HEADER;
            return p;
        }
        char *raw = (char *)malloc(own_capacity(c) + OWN_HEADER);
        if (!raw)
            return NULL;
        *(size_t *)raw = c;
        return raw + OWN_HEADER;
    }
    if (size > SIZE_MAX - OWN_HEADER)
        return NULL;
    char *raw = (char *)counted_malloc(h ? &h->b : NULL, size + OWN_HEADER);
    if (!raw)
        return NULL;
    *(size_t *)raw = 0;
    return raw + OWN_HEADER;
}

static void own_free(void *user, void *p)
{
    if (!p)
        return;
    own_heap *h = (own_heap *)user;
    char *raw = (char *)p - OWN_HEADER;
    const size_t c = *(size_t *)raw;
    if (!c) {
        counted_free(h ? &h->b : NULL, raw);
    } else if (h && h->kept_bytes < own_kept_most) {
        *(void **)p = h->kept[c];
        h->kept[c] = p;
        h->kept_bytes += own_capacity(c) + OWN_HEADER;
    } else {
        free(raw);
    }
}

static void *own_realloc(void *user, void *old, size_t size)
{
    if (!old)
        return own_malloc(user, size);
    own_heap *h = (own_heap *)user;
    char *raw = (char *)old - OWN_HEADER;
    const size_t c = *(size_t *)raw;
    if (!c) {
        if (size > SIZE_MAX - OWN_HEADER)
            return NULL;
        char *moved = (char *)counted_realloc(h ? &h->b : NULL, raw, size + OWN_HEADER);
        return moved ? moved + OWN_HEADER : NULL;
    }
    const size_t capacity = own_capacity(c);
    if (size && size <= capacity)
        return old;
    void *p = own_malloc(user, size);
    if (p) {
        memcpy(p, old, size < capacity ? size : capacity);
        own_free(user, old);
    }
    return p;
}

static void drop_own_heap(own_heap *h)
{
    if (!h)
        return;
    for (int c = 1; c <= OWN_CLASSES; ++c)
        while (h->kept[c]) {
            void *p = h->kept[c];
            h->kept[c] = *(void **)p;
            free((char *)p - OWN_HEADER);
        }
    free(h);
}

/* MuPDF takes its allocation lock around every malloc and free and every
 * reference count it changes: millions of times to read a long document's
 * text, and nearly always free. A word of our own takes one atomic step
 * each way and little else; a pthread mutex cost some sixty instructions a
 * pair besides, a tenth of all the work of reading text. The word is 0
 * when free, 1 when held, 2 when held with threads perhaps asleep on it. */
static void take_word(atomic_int *word)
{
    int seen = 0;
    if (atomic_compare_exchange_strong_explicit(word, &seen, 1, memory_order_acquire, memory_order_relaxed))
        return;
    /* The sections are short: spin a little before sleeping in the kernel. */
    for (int spin = 0; spin < 100; ++spin) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        seen = 0;
        if (atomic_load_explicit(word, memory_order_relaxed) == 0 &&
            atomic_compare_exchange_weak_explicit(word, &seen, 1, memory_order_acquire, memory_order_relaxed))
            return;
    }
    while (atomic_exchange_explicit(word, 2, memory_order_acquire) != 0)
        syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, 2, NULL, NULL, 0);
}

/* A thread checker (valgrind's helgrind) sees pthread locks only: under it
 * the words are announced as locks, else every object MuPDF shares under
 * them reads as a race. Elsewhere that costs the test of a flag set once. */
static int announce_words;

static void word_lock(atomic_int *word)
{
    take_word(word);
    if (announce_words)
        ANNOTATE_RWLOCK_ACQUIRED(word, 1);
}

static void word_unlock(atomic_int *word)
{
    if (announce_words)
        ANNOTATE_RWLOCK_RELEASED(word, 1);
    if (atomic_exchange_explicit(word, 0, memory_order_release) == 2)
        syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, NULL, NULL, 0);
}

static void lock_cb(void *user, int lock)
{
    lock_user *u = (lock_user *)user;
    /* A worker's own glyph cache is touched by that thread alone. */
    if (u->own_glyph_cache && lock == FZ_LOCK_GLYPHCACHE)
        return;
    word_lock(&u->dom->locks[lock]);
}

static void unlock_cb(void *user, int lock)
{
    lock_user *u = (lock_user *)user;
    if (u->own_glyph_cache && lock == FZ_LOCK_GLYPHCACHE)
        return;
    word_unlock(&u->dom->locks[lock]);
}

/* Every glyph drawn looks the cache up under its lock; with one cache for all
 * threads, rendering on several workers was slower than on one. Each thread
 * gets a cache of its own, so that lock is never shared. */
static void give_own_glyph_cache(fz_context *ctx, domain *dom)
{
    fz_drop_glyph_cache_context(ctx);   /* lets go of the shared one */
    ctx->glyph_cache = NULL;
    ctx->locks.user = &dom->own;
    fz_try(ctx)
        fz_new_glyph_cache_context(ctx);
    fz_catch(ctx) {
        /* Out of memory: fall back to the shared cache and its lock. */
        ctx->locks.user = &dom->shared;
        ctx->glyph_cache = dom->root->glyph_cache;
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

static void drop_thread_ctxs(void *p)
{
    thread_ctxs *t = (thread_ctxs *)p;
    for (int i = 0; i <= KW_DOMAINS; ++i)
        if (t->ctx[i])
            fz_drop_context(t->ctx[i]);
    /* After its context, which frees through it. */
    drop_own_heap(t->own);
    free(t);
}

/* The store keeps decoded images, fonts and parsed objects for reuse; the
 * page bitmaps above it have budgets of their own, so a smaller store bounds
 * the whole without costing repeat renders much. The other domains hold
 * read-only copies of files for recording pages: 2 MB each. They record
 * pages one after another, rarely the same again, and every byte they keep
 * is held once per copy; what they keep most is what served one page only
 * (its shadings, its functions), while the fonts in use are held by the
 * recordings that draw them anyway. */
#define KW_STORE_SIZE ((size_t)64 << 20)
#define KW_COPY_STORE_SIZE (KW_STORE_SIZE / 32)

/* A thread's own context: made alone, not cloned, so it shares no lock,
 * store or cache with any other; without locks MuPDF calls functions that
 * do nothing. A thread reading page after page of a file's copy there
 * skips the atomic steps taken around every allocation and reference count
 * elsewhere, a fifth of the work of reading text. */
static fz_context *new_own_ctx(thread_ctxs *t)
{
    if (!t->own)
        t->own = (own_heap *)calloc(1, sizeof *t->own);
    if (!t->own)
        return NULL;
    const fz_alloc_context own_alloc = {t->own, own_malloc, own_realloc, own_free};
    fz_context *ctx = fz_new_context(&own_alloc, NULL, KW_COPY_STORE_SIZE);
    if (ctx) {
        fz_set_warning_callback(ctx, quiet_cb, NULL);
        fz_set_error_callback(ctx, quiet_cb, NULL);
    }
    return ctx;
}

static void make_global(void)
{
    /* Page bitmaps of a few megabytes come and go on the render threads;
     * with an arena per thread the freed ones fragment into hundreds of
     * megabytes held. A few shared arenas keep memory near the bitmap
     * budgets and the threads still rarely wait on each other. */
    mallopt(M_ARENA_MAX, 4);
    /* Reading a page's text or recording it allocates and frees about a
     * megabyte; with the default thresholds the heap's top was given back
     * to the system after every page and faulted in again for the next,
     * a third of the time of reading every page's text. Freed tops up to
     * 8 MB stay (the default comes to the same after the first freed page
     * bitmap), and blocks of 4 MB and up, bitmaps, go back at once. */
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    pthread_key_create(&thread_ctx_key, drop_thread_ctxs);
    announce_words = RUNNING_ON_VALGRIND ? 1 : 0;
    if (kw_memory_checked())
        own_kept_most = 0;
}

int kw_memory_checked(void)
{
#if defined(__SANITIZE_ADDRESS__)
    return 1;
#else
    return RUNNING_ON_VALGRIND ? 1 : 0;
#endif
}

/* The template of domain i, made on first use; NULL when it cannot be. */
static fz_context *domain_root(int i)
{
    domain *dom = &domains[i];
    pthread_mutex_lock(&domains_mutex);
    if (!dom->tried) {
        dom->tried = 1;
        for (int l = 0; l < FZ_LOCK_MAX; ++l) {
            atomic_init(&dom->locks[l], 0);
            if (announce_words)
                ANNOTATE_RWLOCK_CREATE(&dom->locks[l]);
        }
        dom->shared.dom = dom->own.dom = dom;
        dom->own.own_glyph_cache = 1;
        fz_locks_context lc;
        lc.user = &dom->shared;
        lc.lock = lock_cb;
        lc.unlock = unlock_cb;
        dom->root = fz_new_context(&counted_alloc, &lc, i == 0 ? KW_STORE_SIZE : KW_COPY_STORE_SIZE);
        if (dom->root) {
            fz_set_warning_callback(dom->root, quiet_cb, NULL);
            fz_set_error_callback(dom->root, quiet_cb, NULL);
        }
    }
    pthread_mutex_unlock(&domains_mutex);
    return dom->root;
}

fz_context *kw_ctx(void)
{
    pthread_once(&global_once, make_global);
    thread_ctxs *t = (thread_ctxs *)pthread_getspecific(thread_ctx_key);
    if (!t) {
        t = (thread_ctxs *)calloc(1, sizeof *t);
        if (!t)
            return NULL;
        pthread_setspecific(thread_ctx_key, t);
    }
    const int i = current_domain;
    if (!t->ctx[i] && i == KW_OWN_DOMAIN) {
        t->ctx[i] = new_own_ctx(t);
    } else if (!t->ctx[i]) {
        fz_context *root = domain_root(i);
        fz_context *ctx = root ? fz_clone_context(root) : NULL;
        if (ctx) {
            give_own_glyph_cache(ctx, &domains[i]);
            ctx->alloc.user = &t->budgets[i];
        }
        t->ctx[i] = ctx;
    }
    return t->ctx[i];
}

void kw_own_domain_release(void)
{
    pthread_once(&global_once, make_global);
    thread_ctxs *t = (thread_ctxs *)pthread_getspecific(thread_ctx_key);
    if (!t)
        return;
    if (t->ctx[KW_OWN_DOMAIN])
        fz_drop_context(t->ctx[KW_OWN_DOMAIN]);
    t->ctx[KW_OWN_DOMAIN] = NULL;
    drop_own_heap(t->own);
    t->own = NULL;
}

int kw_domain_enter(int domain)
{
    const int previous = current_domain;
    if (domain >= 0 && domain <= KW_OWN_DOMAIN)
        current_domain = domain;
    return previous;
}

void kw_domain_leave(int previous)
{
    if (previous >= 0 && previous <= KW_OWN_DOMAIN)
        current_domain = previous;
}

int kw_domain_current(void)
{
    return current_domain;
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

/* The calling thread's cancel check, and whether it has stopped a step. */
static _Thread_local kw_cancel cancel_check;
static _Thread_local int cancel_stopped;

kw_cancel kw_cancel_begin(kw_cancel check)
{
    const kw_cancel previous = cancel_check;
    cancel_check = check;
    cancel_stopped = 0;
    return previous;
}

void kw_cancel_end(kw_cancel previous)
{
    cancel_check = previous;
    cancel_stopped = 0;
}

void kw_check_cancel(fz_context *ctx)
{
    if (!cancel_stopped && cancel_check.cancelled && cancel_check.cancelled(cancel_check.opaque))
        cancel_stopped = 1;
    /* Stopped once, every later step stops too: MuPDF may catch the first
     * and try another way (a repair). */
    if (cancel_stopped)
        fz_throw(ctx, FZ_ERROR_ABORT, "cancelled");
}

int kw_cancel_seen(void)
{
    return cancel_stopped;
}

void kw_caught(fz_context *ctx, kw_status *st, int code)
{
    if (cancel_stopped) {
        kw_fail(st, KW_ERR_CANCELLED, "cancelled");
        return;
    }
    if (fz_caught(ctx) == FZ_ERROR_MEMORY)
        code = KW_ERR_MEMORY;
    kw_fail(st, code, fz_caught_message(ctx));
}

void kw_free(void *p)
{
    free(p);
}

/* A file may cost this much, or four times its size, while it opens. */
static _Atomic size_t opening_floor = (size_t)1 << 30;

void kw_set_opening_memory_floor(size_t bytes)
{
    opening_floor = bytes ? bytes : (size_t)1 << 30;
}

size_t kw_opening_memory_limit(size_t len)
{
    const size_t floor = opening_floor;
    return len > floor / 4 ? (len > SIZE_MAX / 4 ? SIZE_MAX : 4 * len) : floor;
}

static budget *current_budget(void)
{
    fz_context *ctx = kw_ctx();
    return ctx ? (budget *)ctx->alloc.user : NULL;
}

int kw_budget_begin(size_t limit)
{
    budget *b = current_budget();
    if (!b || b->limit)
        return 0;
    b->limit = limit ? limit : 1;
    b->used = 0;
    b->exceeded = 0;
    return 1;
}

int kw_budget_exceeded(void)
{
    const budget *b = current_budget();
    return b && b->limit && b->exceeded;
}

void kw_budget_end(int started)
{
    budget *b = current_budget();
    if (b && started)
        b->limit = 0;
}

void kw_budget_fail(kw_status *st, size_t len)
{
    char message[96];
    snprintf(message, sizeof message, "opening the file would take more than %zu MB of memory",
             kw_opening_memory_limit(len) >> 20);
    kw_fail(st, KW_ERR_MEMORY, message);
}
