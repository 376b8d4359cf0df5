/* The C shim: the only code that includes MuPDF headers. Every function holds
 * its MuPDF calls in fz_try/fz_catch and reports failure as a status value;
 * nothing here ever lets a MuPDF error escape as a longjmp into C++.
 *
 * Each thread gets its own fz_context in each domain it works in (a clone of
 * the domain's template made on first use and dropped when the thread ends;
 * see kw_domain_enter). A document may be used by one thread at a time: the engine
 * classes hold a mutex per document around every call that takes a kw_doc. */
#ifndef KWPDF_SHIM_H
#define KWPDF_SHIM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    KW_OK = 0,
    KW_ERR_GENERIC = 1,
    KW_ERR_FORMAT = 2,        /* not a readable PDF */
    KW_ERR_SECURITY = 3,      /* encrypted with a handler we cannot open */
    KW_ERR_ARGUMENT = 4,
    KW_ERR_MEMORY = 5,
    KW_ERR_LOCKED = 6,        /* needs a password first */
    KW_ERR_TOO_LARGE = 7,     /* content past the size asked for */
    KW_ERR_CANCELLED = 8,     /* stopped by the thread's cancel check */
};

typedef struct kw_status {
    int code;
    char message[256];
} kw_status;

typedef struct kw_doc kw_doc;       /* pdf_document */
typedef struct kw_dlist kw_dlist;   /* fz_display_list and its domain */

typedef struct kw_rect { float x0, y0, x1, y1; } kw_rect;
typedef struct kw_matrix { float a, b, c, d, e, f; } kw_matrix;

/* Domains: every document and display list belongs to the domain the thread
 * was in when it was made, and is used only from within it (display lists
 * enter theirs by themselves). Each domain has its own MuPDF allocation lock
 * and object store, so threads working in different domains never wait for
 * each other there. Threads start in domain 0, where documents are edited;
 * the others hold read-only copies of files for recording pages. */
#define KW_DOMAINS 9
/* Makes the calling thread work in `domain`; answers the one it was in, for
 * kw_domain_leave. */
int kw_domain_enter(int domain);
void kw_domain_leave(int previous);
int kw_domain_current(void);

/* What opening a file may cost: MuPDF's allocations on the opening thread
 * are counted from kw_budget_begin (which answers 0, counting nothing new,
 * when a count already runs on this thread and domain) to kw_budget_end, and
 * any that would take the count past `limit` bytes fails as out of memory;
 * kw_budget_exceeded then answers 1. Opening and reading back a rebuilt
 * file count against kw_opening_memory_limit(file length): a floor (1 GiB
 * unless set for tests; 0 restores it) or four times the length. */
int kw_budget_begin(size_t limit);
int kw_budget_exceeded(void);
void kw_budget_end(int started);
size_t kw_opening_memory_limit(size_t len);
/* Fills st with the error of an opening past its limit. */
void kw_budget_fail(kw_status *st, size_t len);
void kw_set_opening_memory_floor(size_t bytes);

/* A check the shim makes now and then while it opens a file on the calling
 * thread (as MuPDF reads the file, as the page tree is walked), from
 * kw_cancel_begin to kw_cancel_end: once it answers nonzero the opening
 * stops at its next step and fails with KW_ERR_CANCELLED. kw_cancel_begin
 * answers the check it replaces, for kw_cancel_end. */
typedef struct kw_cancel {
    int (*cancelled)(void *opaque);
    void *opaque;
} kw_cancel;
kw_cancel kw_cancel_begin(kw_cancel check);
void kw_cancel_end(kw_cancel previous);

/* Bytes handed out by the shim; free with kw_free. */
void kw_free(void *p);

/* ---- documents ---- */

typedef struct kw_open_info {
    int repaired;          /* opened only through the repair road */
    int encrypted;         /* has an /Encrypt dictionary */
    int needs_password;    /* the empty password does not open it */
    int unsupported_security; /* encrypted with a handler MuPDF cannot use */
} kw_open_info;

/* The parts of a file's bytes that hold its data, in order, [start, end)
 * each: the bytes between them are holes of a sparse file, which read as
 * zero, so the shim never reads them (touched, each page of a hole would
 * take memory). NULL where bytes are taken: all of them hold data. */
typedef struct kw_data_run {
    size_t start, end;
} kw_data_run;
typedef struct kw_data_runs {
    const kw_data_run *run;
    size_t count;
} kw_data_runs;

kw_doc *kw_doc_open(const unsigned char *data, size_t len, kw_open_info *info, kw_status *st);
/* Opens bytes without copying them: the caller keeps them alive and
 * unchanged until release(opaque) is called, once, when the document lets
 * go of them (at once when opening fails).
 * Before MuPDF reads them, the bytes are scanned for the object numbers
 * they ask for, and refused as damaged when those are more than their size
 * can hold. `entries_asked`, when given, carries that scan's finding between
 * openings of the same bytes: negative, the bytes are scanned and the
 * finding is stored there; otherwise it is what an earlier opening of
 * these very bytes stored (or 0, for bytes the engine wrote itself), and
 * is taken without scanning them again. */
kw_doc *kw_doc_open_borrowed(const unsigned char *data, size_t len, const kw_data_runs *runs, void (*release)(void *),
                             void *opaque, long long *entries_asked, kw_open_info *info, kw_status *st);
/* Opens a file the engine wrote as two parts, `head` followed by `tail`
 * (a file's own bytes and the update appended to them), without joining
 * them. Both are borrowed: the caller keeps them alive and unchanged until
 * the document is dropped. Not scanned for the table sizes they ask for
 * (see kw_doc_open_borrowed): they are the engine's own. */
kw_doc *kw_doc_open_written_parts(const unsigned char *head, size_t head_len, const unsigned char *tail,
                                  size_t tail_len, kw_open_info *info, kw_status *st);
kw_doc *kw_doc_new(kw_status *st);
/* A file read where it lies, a part at a time, until all of it is held in
 * memory: `read` fills `buf` with up to `n` bytes from `at` (the count, 0
 * past the end, negative on an error); `in_place` gives the `len` bytes
 * once they are held, NULL before, and keeps giving them from then on.
 * release(opaque) is called once, when the document lets go of it (at once
 * when opening fails). */
typedef struct kw_reader {
    size_t len;
    long long (*read)(void *opaque, unsigned char *buf, size_t n, long long at);
    const unsigned char *(*in_place)(void *opaque);
    void (*release)(void *opaque);
    void *opaque;
} kw_reader;
/* 1 when bytes of this length open without a pass over all of them first
 * (the check of the object numbers they ask for): only those open through
 * a reader. */
int kw_doc_opens_without_scan(size_t len);
/* Opens the file `reader` reads. A file that cannot be read to its end (cut
 * short meanwhile) fails to open, or fails to load what lies past the cut. */
kw_doc *kw_doc_open_reader(const kw_reader *reader, kw_open_info *info, kw_status *st);
void kw_doc_drop(kw_doc *doc);
/* Lets go of the parsed objects the document keeps for reuse that nothing
 * else holds, except its catalog and page tree root, which every page load
 * reads; they are read again from the file when next needed. For
 * documents without changes only. */
void kw_doc_forget_parsed(kw_doc *doc);
/* The same for the listed objects alone, and only while the document has
 * no unsaved changes (an object changed in place lives only in memory). */
void kw_doc_forget_parsed_objects(kw_doc *doc, const int *nums, int count);
/* Whether object `num` is held parsed (1) or would be read from the file. */
int kw_doc_object_parsed(kw_doc *doc, int num);
int kw_doc_page_count(kw_doc *doc, kw_status *st);
/* 1 once MuPDF had to rebuild the cross-reference table (also after opening). */
int kw_doc_was_repaired(kw_doc *doc, kw_status *st);
/* Pages are named by the object number of their page dictionary; no pdf_obj
 * leaves the shim. Answers the numbers of every page in order (malloc'd);
 * pages held directly in /Kids are made indirect first. */
int *kw_doc_page_nums(kw_doc *doc, int *count, kw_status *st);
/* The same, with what kw_page_info_get answers for each page in `infos`
 * (malloc'd, `count` of them; a page whose dictionary cannot be read has an
 * empty media box), read in the same single walk. The pages' parsed objects
 * are let go as they are read while the document has no unsaved changes. */
typedef struct kw_page_info kw_page_info;
int *kw_doc_page_list(kw_doc *doc, int *count, kw_page_info **infos, kw_status *st);
/* The pages' object numbers as the page tree's counts place them, reading
 * only the nodes whose counts do not tell that their kids are all pages:
 * for a long file, far cheaper than kw_doc_page_list, which reads every
 * page. NULL with `count` 0 and st OK when the counts do not add up to the
 * root's /Count, or a page would be listed twice (list them fully then).
 * Nothing is checked of the pages themselves. */
int *kw_doc_page_list_by_counts(kw_doc *doc, int *count, kw_status *st);
/* 1 when object `num` is a dictionary and no page tree node, 0 when not,
 * -1 on failure. */
int kw_doc_is_page_leaf(kw_doc *doc, int num, kw_status *st);
/* Tells a document that is never changed where each page is: `nums` are
 * the object numbers of its pages in order, as kw_doc_page_nums answered
 * them for a document read from the same bytes. Loading a page then takes
 * its object at once instead of walking the page tree to it (reading every
 * page before it on a flat tree). Edits would not move the map along.
 * Answers 0 with the map in use, 1 when this MuPDF takes none, -1 when the
 * numbers do not fit the document. */
int kw_doc_set_page_map(kw_doc *doc, const int *nums, int count, kw_status *st);

/* Page tree edits. kw_doc_insert_page puts a page object of this document into
 * the tree at `at`; kw_doc_import_page copies page `src_index` of another
 * document into the tree at `at` and answers the new page's number. */
int kw_doc_insert_page(kw_doc *doc, int at, int page_num, kw_status *st);
int kw_doc_delete_page(kw_doc *doc, int at, kw_status *st);
int kw_doc_import_page(kw_doc *dst, int at, kw_doc *src, int src_index, kw_status *st);
/* A new blank page inserted at `at`; answers its number. */
int kw_doc_new_page(kw_doc *doc, int at, kw_rect mediabox, int rotate, kw_status *st);

/* Marks the document as a portfolio (an empty /Collection in the catalog). */
int kw_doc_make_portfolio(kw_doc *doc, kw_status *st);
int kw_doc_object_count(kw_doc *doc, kw_status *st);
/* 1 when the object table runs far past the objects it holds (numbers
 * that name nothing outnumber the objects four to one, and a few
 * thousand): written as it is, the file would list mostly missing objects. */
int kw_doc_is_sparse(kw_doc *doc, kw_status *st);
/* How many object numbers past 0 name no object (free entries the writer
 * would list). */
int kw_doc_unused_numbers(kw_doc *doc, kw_status *st);
/* Merges equal shareable objects (streams, font and graphics-state
 * dictionaries, plain arrays) into one each and points every reference at
 * it; answers how many objects are left unreferenced for the writer's
 * garbage collection to drop. */
int kw_doc_share_duplicates(kw_doc *doc, kw_status *st);
/* 1 when an object of a kind kw_doc_share_duplicates merges was added or
 * changed since the file was read (always 1 when the document keeps no
 * record of its changes). */
int kw_doc_gained_shareable(kw_doc *doc, kw_status *st);
/* 1 when any object was changed, added or removed since the file was read. */
int kw_doc_has_changes(kw_doc *doc, kw_status *st);
/* 1 when the changes since the file was read take nothing out of it and
 * the file can take them as an update appended to its bytes. Changes: its
 * document information (the Info dictionary; the catalog's XMP metadata
 * stream, whose texts the caller compares), objects added, and the file's
 * own objects changed only in their
 * settings or by what they gained (no object removed, no stream's bytes
 * replaced, no reference dropped, no text replaced: what an edit took out
 * would stay readable in the revision the update is appended to). The file:
 * its table was read as stored (not rebuilt), nothing was redacted, it
 * holds one kind of table and fewer than a handful of updates already, and
 * the Info dictionary is an object of its own. */
int kw_doc_takes_appended_update(kw_doc *doc, kw_status *st);
int kw_doc_page_mode(kw_doc *doc, kw_status *st);

/* Info dictionary: text values as UTF-8 (malloc'd, NULL when absent). */
char *kw_doc_info_get(kw_doc *doc, const char *key, kw_status *st);
/* value NULL removes the key. */
int kw_doc_info_set(kw_doc *doc, const char *key, const char *utf8, kw_status *st);

/* Takes the length of each stream whose /Length is negative or runs past
 * the file from where its "endstream" stands (`data` is the file as
 * opened). Loads the objects, so only once the document is unlocked: the
 * strings of objects loaded before that are decrypted with the wrong key. */
void kw_doc_repair_lengths(kw_doc *doc, const unsigned char *data, size_t len, const kw_data_runs *runs);
/* Whether kw_doc_repair_lengths may find anything to repair in `data`: the
 * pass over every byte of its data it makes first, on its own. */
int kw_bytes_may_hold_bad_length(const unsigned char *data, size_t len, const kw_data_runs *runs);

/* The object number of the catalog's XMP metadata stream, 0 without one
 * (its data: kw_stream_bytes). */
int kw_doc_metadata_num(kw_doc *doc, kw_status *st);
/* Replaces the data of the catalog's existing metadata stream (left
 * uncompressed, as XMP is meant to be found). 0 when done. */
int kw_doc_metadata_set(kw_doc *doc, const unsigned char *data, size_t len, kw_status *st);
/* The decoded data of the stream `num` as the file read stores it, when an
 * edit since changed it (malloc'd); NULL otherwise (an object added since,
 * or one unchanged), or with `st` set when it cannot be read. */
unsigned char *kw_doc_file_stream_bytes(kw_doc *doc, int num, size_t *len, kw_status *st);

/* File identifier halves (raw bytes, malloc'd). which 0 = first, 1 = second. */
unsigned char *kw_doc_id(kw_doc *doc, int which, size_t *len, kw_status *st);
int kw_doc_set_id(kw_doc *doc, const unsigned char *first, size_t flen,
                  const unsigned char *second, size_t slen, kw_status *st);

/* ---- objects ----
 * PDF values cross the shim as trees of kw_value; indirect references stay
 * references (num, gen) and are never followed while converting. */

enum {
    KW_V_NULL = 1, KW_V_BOOL = 2, KW_V_INT = 3, KW_V_REAL = 4, KW_V_NAME = 5,
    KW_V_STRING = 6, KW_V_DICT = 7, KW_V_STREAM = 8, KW_V_REF = 9, KW_V_ARRAY = 10,
};

typedef struct kw_value {
    int type;
    int boolean;
    double number;
    int num, gen;              /* references; the identity of a loaded object */
    char *bytes; size_t len;   /* string bytes or name (NUL-terminated too) */
    int count;                 /* array items; dictionary: key/value pairs */
    struct kw_value *items;    /* array: count items; dict/stream: 2*count (key, value) */
} kw_value;

void kw_value_free(kw_value *v);   /* frees the tree and v itself */
/* The object with this number (resolved once); NULL on failure. */
kw_value *kw_obj_get(kw_doc *doc, int num, kw_status *st);
/* A key of the page or its ancestors. */
kw_value *kw_page_inherited(kw_doc *doc, int page, const char *key, kw_status *st);
/* One key of dictionary num, not resolved; a value of type 0 when the key is
 * absent or num is no dictionary; NULL on failure. */
kw_value *kw_obj_dict_get(kw_doc *doc, int num, const char *key, kw_status *st);
/* The document information dictionary (followed when it is a reference);
 * a value of type 0 when there is none; NULL on failure. */
kw_value *kw_doc_info_value(kw_doc *doc, kw_status *st);
/* The trailer dictionary, references left as references; NULL on failure. */
kw_value *kw_doc_trailer_value(kw_doc *doc, kw_status *st);
/* Stores a value under num (a new object when num is 0); answers the number.
 * For a stream value, data/len are its raw (still encoded) bytes. */
int kw_obj_put(kw_doc *doc, int num, const kw_value *v, const unsigned char *data, size_t len, kw_status *st);
/* Stream bytes as stored, or decoded (malloc'd). */
unsigned char *kw_stream_bytes(kw_doc *doc, int num, int decoded, size_t *len, kw_status *st);
/* Decoded stream bytes, failing once they pass cap bytes (malloc'd). */
unsigned char *kw_stream_bytes_capped(kw_doc *doc, int num, size_t cap, size_t *len, kw_status *st);
/* Where the stream's bytes lie in the file read (-1 when not from the file). */
int kw_stream_range(kw_doc *doc, int num, long long *offset, long long *length, kw_status *st);
/* Copies the object and every object it reaches (except through the given
 * keys, NULL-terminated) into new objects; answers the copy's number. */
int kw_obj_deep_copy(kw_doc *doc, int num, const char *const *skip_keys, kw_status *st);
/* Every indirect object reachable from num (not through skip_keys), num first. */
int *kw_obj_reachable(kw_doc *doc, int num, const char *const *skip_keys, int *count, kw_status *st);

/* ---- security ---- */

typedef struct kw_crypt_info {
    int encrypted;
    char method[16];  /* "RC4", "AES", "None", "Unknown" */
    int revision;
    int length;       /* key bits */
    int permissions;  /* /P */
} kw_crypt_info;

int kw_doc_crypt_info(kw_doc *doc, kw_crypt_info *info, kw_status *st);
/* 0 none, 2 user, 4 owner, 6 both (see pdf_authenticate_password). A failed
 * try may spoil the keys: the caller authenticates again with the good one. */
int kw_doc_authenticate(kw_doc *doc, const char *utf8, kw_status *st);
/* Recovers the user password from the owner password for RC4/AES-128
 * (revisions 2 to 4). Answers malloc'd bytes or NULL. */
char *kw_doc_recover_user_password(kw_doc *doc, const char *owner_utf8, kw_status *st);
/* AES-256 (revisions 5 and 6), authenticated as owner: writes new
 * permissions into the /Encrypt dictionary (/P and its sealed copy /Perms)
 * under the file key already there, so a save that keeps the encryption
 * keeps both passwords without knowing the user's. A non-empty owner_utf8
 * also seals that key under a new owner password (/O and /OE, made from
 * the user's entry /U, which stays): the user's password keeps opening the
 * file, unknown. 0 when done. */
int kw_doc_reseal_permissions(kw_doc *doc, int permissions, const char *owner_utf8, kw_status *st);

/* ---- writing ---- */

typedef struct kw_write_opts {
    int encrypt;       /* -1 keep, 0 none, 1 RC4-40, 2 RC4-128, 3 AES-128, 4 AES-256 */
    int permissions;
    const char *user_password;
    const char *owner_password;
    int garbage;       /* 1: drop unused objects; 2: also number the rest anew, without gaps */
    int compress;
    /* 1: the changes as an update to append to the file's own bytes as
     * read (encrypt -1 and garbage 0 only; ask kw_doc_takes_appended_update
     * first). Only the update is written, its offsets counted from the end
     * of those bytes: the written file is the file's bytes followed by it.
     * Every such writing is made against the file's own bytes and holds all
     * changes since they were read, whatever an earlier one wrote. */
    int append;
    /* progress: called with bytes written so far; may be NULL */
    void (*progress)(void *opaque, size_t written);
    void *opaque;
    /* New AES encryption (3, 4) leaves the catalog's XMP metadata in the
     * clear (/EncryptMetadata false), its stream marked with the Identity
     * crypt filter; other encryptions ignore it. The writer encrypts that
     * stream all the same: kw_doc_clear_metadata_payload puts it back. */
    int clear_metadata;
} kw_write_opts;

unsigned char *kw_doc_write(kw_doc *doc, const kw_write_opts *opts, size_t *len, kw_status *st);

/* `written` is a document read from `bytes` (preceded by `base` bytes of
 * the file they were appended to). When its encryption leaves the catalog's
 * metadata in the clear and the metadata stream carries the Identity crypt
 * filter, that stream's bytes in `bytes`, which the writer encrypted, are
 * decrypted in place (padded with line ends to their length, so no offset
 * moves). 1 when changed, 0 when nothing was to do, -1 on failure. */
int kw_doc_clear_metadata_payload(kw_doc *written, unsigned char *bytes, size_t len, size_t base, kw_status *st);

/* Writes as kw_doc_write, handing the bytes to `sink` piece by piece as
 * they are written, instead of into a buffer of the shim's; a sink that
 * answers non-zero stops the writing, which then fails. 0 when written. */
typedef int (*kw_sink)(void *opaque, const unsigned char *data, size_t n);
int kw_doc_write_to(kw_doc *doc, const kw_write_opts *opts, kw_sink sink, void *sink_opaque, kw_status *st);

/* Replaces the images the pages show (also inside forms) by grey copies
 * (grey != 0) and/or copies of at most max_ppi pixels per inch of the
 * page's longer side (max_ppi > 0). Stencil masks and images that cannot be
 * decoded stay as they are. 1 when an image changed, 0 when none, -1 on
 * failure. */
int kw_doc_filter_images(kw_doc *doc, int grey, int max_ppi, kw_status *st);

/* ---- pages ---- */

struct kw_page_info {
    kw_rect mediabox;   /* PDF space, normalised */
    kw_rect cropbox;    /* PDF space, normalised, inherited or mediabox */
    int has_cropbox;
    int rotate;         /* as stored (inherited) */
    int has_rotate;
    int has_group;      /* transparency group */
    int has_annots;
    int contents_parts; /* entries of a /Contents array; 1 a single stream, 0 none */
    kw_matrix ctm;      /* PDF space -> fz page space (y down, rotated) */
};

int kw_page_info_get(kw_doc *doc, int page, kw_page_info *info, kw_status *st);
int kw_page_set_rotate(kw_doc *doc, int page, int rotate, kw_status *st);
/* which: "MediaBox" or "CropBox". */
int kw_page_set_box(kw_doc *doc, int page, const char *which, kw_rect r, kw_status *st);
/* Folds /Rotate into the content: 1 done, 0 nothing to do or not possible
 * (a page with annotations keeps its rotation). */
int kw_page_fold_rotation(kw_doc *doc, int page, kw_status *st);
/* The page's additional actions: answers whether /AA holds trigger `name`. */
int kw_page_has_action(kw_doc *doc, int page, const char *name, kw_status *st);
/* Whether the page's content draws an image (an image XObject, one inside a
 * form, or an inline image), read from its streams' Do and BI operators
 * alone, without interpreting the rest: 1 or 0, -1 with st filled on failure. */
int kw_page_draws_images(kw_doc *doc, int page, kw_status *st);
/* Whether the page's content, or a form it draws, may mark content as an
 * artifact ("/Artifact <<...>> BDC"), read the same way: 0 when it surely
 * does not (1 also when an inline image stops the reading). */
int kw_page_may_mark_artifacts(kw_doc *doc, int page, kw_status *st);

/* ---- structured text ---- */

typedef struct kw_char {
    int c;                /* Unicode scalar */
    float ox, oy;         /* origin, PDF space */
    float quad[8];        /* ul, ur, ll, lr in PDF space */
    float size;
    int line;             /* index into lines */
    int color;            /* sRGB 0xRRGGBB */
    int font;             /* index into fonts */
} kw_char;

typedef struct kw_font_info {
    char name[64];        /* without a subset prefix */
    int bold, italic;
} kw_font_info;

typedef struct kw_line {
    kw_rect bbox;         /* PDF space */
    float dirx, diry;     /* baseline direction in PDF space */
    int block;
    int first, count;     /* range in chars */
    int wmode;
} kw_line;

typedef struct kw_text {
    kw_char *chars; int nchars;
    kw_line *lines; int nlines;
    kw_font_info *fonts; int nfonts;
    int *codes;           /* from kw_page_text_codes only, instead of chars */
} kw_text;

int kw_page_text(kw_doc *doc, int index, kw_text *out, kw_status *st);
/* The same characters and lines with only what the page string needs: each
 * character's code in `codes` (chars stays NULL), each line's block and
 * range (no boxes, fonts, colours or directions). */
int kw_page_text_codes(kw_doc *doc, int index, kw_text *out, kw_status *st);
void kw_text_free(kw_text *t);

/* The font programs the page's content draws its text with: each font's
 * name (as kw_font_info names it) and the bytes the engine sets it from,
 * its embedded program or, for a font the file does not carry, the
 * engine's own stand-in (the standard fonts among them). Type 3 fonts,
 * which have no program, are left out. */
typedef struct kw_font_program {
    char name[64];
    unsigned char *data;
    size_t size;
} kw_font_program;
int kw_page_font_programs(kw_doc *doc, int index, kw_font_program **out, int *count, kw_status *st);
void kw_font_programs_free(kw_font_program *programs, int count);

/* ---- display lists and rendering ---- */

/* A display list of the page in fz page space; bounds gets its box. */
kw_dlist *kw_page_display_list(kw_doc *doc, int index, int with_annots, kw_rect *bounds, kw_status *st);
kw_dlist *kw_dlist_keep(kw_dlist *list);
void kw_dlist_drop(kw_dlist *list);
/* Rasterises into a caller-owned RGBA buffer of w x h pixels (stride bytes per
 * row), cleared to opaque white first; ctm maps fz page space to pixels. Any
 * thread. */
int kw_dlist_render(kw_dlist *list, kw_matrix ctm, unsigned char *rgba, int w, int h, int stride, kw_status *st);
/* The same in blue, green, red, alpha byte order: the order of the window
 * system's 32-bit surfaces, so a screen draws it by a copy. */
int kw_dlist_render_bgra(kw_dlist *list, kw_matrix ctm, unsigned char *bgra, int w, int h, int stride, kw_status *st);

/* ---- application page objects ---- */

/* Another reference to the document (drop it with kw_doc_drop). */
kw_doc *kw_doc_keep(kw_doc *doc);
/* The catalog's object number (made indirect when it was not). */
int kw_doc_root_num(kw_doc *doc, kw_status *st);
/* Writes (value) or removes (value NULL) one key of a dictionary object. */
int kw_obj_dict_put(kw_doc *doc, int num, const char *key, const kw_value *value, kw_status *st);

typedef struct kw_found_imprint {
    int xobj;          /* the Form XObject */
    kw_matrix cm;      /* the matrix it was drawn with */
    kw_rect box;       /* its /BBox through its /Matrix */
} kw_found_imprint;

/* Recognises the page's tagged stream of application objects. When the page
 * has one whose every object is one of ours, takes it and the bracketing
 * "q" out of /Contents, drops the objects' names from the page's (now
 * private) resources and answers 1 with the objects in z-order (malloc'd).
 * 0 when the page has none (or a damaged one, which then stays content). */
int kw_page_strip_imprints(kw_doc *doc, int page, kw_found_imprint **found, int *count, kw_status *st);
/* Appends to dst a page that shows Form XObject xobj of src (copied along
 * with what it uses); answers the new page's number. */
int kw_doc_page_from_xobject(kw_doc *dst, kw_doc *src, int xobj, kw_status *st);
/* Appends to dst a page of w x h points showing image XObject `image` of src
 * (copied along with what it uses) filling the page; answers its number. */
int kw_doc_page_from_image(kw_doc *dst, kw_doc *src, int image, float w, float h, kw_status *st);
/* A Form XObject in dst holding page page_index of src (its content streams
 * and resources, /BBox the crop box); bbox gets the box. */
int kw_xobject_from_page(kw_doc *dst, kw_doc *src, int page_index, kw_rect *bbox, kw_status *st);
/* As kw_xobject_from_page, holding only what the page shows: content a
 * hidden layer holds, in the page or in the forms it draws, is left out
 * (the layers stay behind: in dst it would be shown). */
int kw_shown_xobject_from_page(kw_doc *dst, kw_doc *src, int page_index, kw_rect *bbox, kw_status *st);
/* As kw_xobject_from_page for n pages of src at once: forms[i] and bboxes[i]
 * for pages[i]. What the pages share (a font, an image) is copied once and
 * shared by the forms. 0 or -1. */
int kw_xobjects_from_pages(kw_doc *dst, kw_doc *src, const int *pages, int n, int *forms, kw_rect *bboxes,
                           kw_status *st);
/* A new copy of Form XObject xobj of src in dst (src may be dst: then only
 * the form itself is new). */
int kw_xobject_clone(kw_doc *dst, kw_doc *src, int xobj, kw_status *st);
/* A new Form XObject of doc with /BBox box that draws form `inner` as it is
 * (with `unit`: with /BBox [0 0 1 1], `box` drawn scaled into it); the
 * resources naming `inner` are made on the first call (*resources 0) and
 * shared by the later ones. */
int kw_xobject_wrap(kw_doc *doc, int inner, kw_rect box, int unit, int *resources, kw_status *st);
/* Appends the tagged stream drawing the forms with their matrices, brackets
 * the page's content with q/Q and names the forms in its private resources. */
int kw_page_put_imprints(kw_doc *doc, int page, const int *xobjs, const kw_matrix *cms, int count, kw_status *st);

/* ---- annotations ---- */

/* The numbers of the page's annotations in /Annots order (direct ones are
 * made indirect first); malloc'd. */
int *kw_page_annot_nums(kw_doc *doc, int page, int *count, kw_status *st);
/* Puts annotation `annot` into the page's /Annots at `at` (-1: the end) and
 * points its /P at the page; a widget's field joins /AcroForm /Fields. */
int kw_page_annot_insert(kw_doc *doc, int page, int at, int annot, kw_status *st);
/* Takes it out of /Annots (the object stays); a widget's field leaves the form. */
int kw_page_annot_remove(kw_doc *doc, int page, int annot, kw_status *st);
/* Takes the fields of the page's widgets out of the form (parents' /Kids,
 * /AcroForm /Fields and /CO), so that nothing of the form leads to the page
 * any more; answers the removals as (holder, index, object) triples
 * (malloc'd, *count triples) for kw_doc_restore_fields. All or nothing. */
int *kw_doc_detach_page_fields(kw_doc *doc, int page, int *count, kw_status *st);
/* Undoes such removals, last first, each at its index. */
int kw_doc_restore_fields(kw_doc *doc, const int *removals, int count, kw_status *st);
/* Has MuPDF draw the annotation's appearance again; 1 done, 0 when MuPDF
 * does not list it (popups). */
int kw_annot_update(kw_doc *doc, int page, int annot, kw_status *st);
/* A copy of annotation `annot` of src as a new object of dst, without its
 * links to page, parent, popup and replied-to annotation; a widget takes
 * the field attributes it inherited. Page references inside become null
 * when the documents differ. */
int kw_annot_copy(kw_doc *dst, kw_doc *src, int annot, kw_status *st);
/* 1 when annotation `annot` belongs to a layer (its /OC) that the document's
 * layer configuration hides, 0 when not, -1 on failure. */
int kw_annot_on_hidden_layer(kw_doc *doc, int annot, kw_status *st);
/* Copies the annotations of src_page into dst_page's /Annots (popup and
 * reply links kept among them); answers (old, new) number pairs (malloc'd). */
int *kw_page_copy_annots(kw_doc *dst, int dst_page, kw_doc *src, int src_page, int *count, kw_status *st);

/* The calling thread's own domain: a context no other thread ever uses,
 * with no locks at all (neither around MuPDF's allocations nor around its
 * reference counts). Entered with kw_domain_enter like the others; what is
 * made in it must be used and dropped by the same thread, before it ends. */
#define KW_OWN_DOMAIN KW_DOMAINS
/* Drops the calling thread's own context with the memory it keeps (a new
 * one is made when the thread enters its own domain again); everything made
 * in it must be dropped first. */
void kw_own_domain_release(void);

/* 1 when a memory checker watches the process (AddressSanitizer, valgrind):
 * memory kept for reuse, or objects carved from a block of their own, would
 * hide a use after free from it, so every block goes to the C library. */
int kw_memory_checked(void);

#ifdef __cplusplus
}
#endif

#endif
