#pragma once

// A C library's functions, called as usual, with the library itself loaded
// the first time one of them is called. Linking a library makes every start
// of the program map and relocate it, also when the run never calls it: the
// cryptography library, say, which only signatures and the secret store use,
// costs each start about a tenth of what the loader does before main.
//
// In one source file of the library or program that calls the functions:
//
//   #define MY_FUNCTIONS(X, p) X(p, BIO_new) X(p, BIO_free)
//   KW_LAZY_LIBRARY(my_crypto, "libcrypto.so.3", MY_FUNCTIONS)
//
// defines each function named as a hidden entry point that jumps through a
// slot; every slot first leads to a common resolver that loads the library
// (once, under a lock), fills all slots and goes on into the real function
// with the caller's registers and stack untouched. A function called but not
// listed is an undefined symbol at link time (or, for a shared library, in
// the engine's link check), never a wrong call. A library that cannot be
// loaded ends the process with the loader's message, as a missing linked
// library would at start. x86-64 only.

#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#if !defined(__x86_64__)
// Elsewhere the build links the libraries at start as usual
// (LEDRIN_LAZY_LIBRARIES is off), and the lists define nothing.
#define KW_LAZY_LIBRARY(prefix, soname, LIST)
#else

#ifdef __cplusplus
#define KW_LAZY_EXTERN extern "C"
#else
#define KW_LAZY_EXTERN extern
#endif

// The entry point `name` and its first target.
#define KW_LAZY_ENTRY_ASM(prefix, name)                                                                              \
    ".globl " #name "\n.hidden " #name "\n.type " #name ",@function\n" #name ":\n"                                   \
    "\tjmp *" #prefix "_slot_" #name "(%rip)\n.size " #name ",.-" #name "\n" #prefix "_first_" #name ":\n"           \
    "\tleaq " #prefix "_slot_" #name "(%rip),%r11\n\tjmp " #prefix "_resolve_and_go\n"
#define KW_LAZY_SLOT_ASM(prefix, name)                                                                               \
    ".globl " #prefix "_slot_" #name "\n.hidden " #prefix "_slot_" #name "\n.balign 8\n" #prefix "_slot_" #name     \
    ":\n\t.quad " #prefix "_first_" #name "\n"
#define KW_LAZY_SLOT_DECL(prefix, name) KW_LAZY_EXTERN void *prefix##_slot_##name __attribute__((visibility("hidden")));
#define KW_LAZY_SLOT_ENTRY(prefix, name) {#name, &prefix##_slot_##name},

// The resolver keeps every argument register (and %rax, the vector register
// count of variadic calls) and the stack as the caller left them; the stack
// is 16-byte aligned at its call. %r11 holds the slot to go through.
#define KW_LAZY_LIBRARY(prefix, soname, LIST)                                                                        \
    __asm__(".pushsection .text\n" LIST(KW_LAZY_ENTRY_ASM, prefix) #prefix "_resolve_and_go:\n"                      \
            "\tpushq %rdi\n\tpushq %rsi\n\tpushq %rdx\n\tpushq %rcx\n\tpushq %r8\n\tpushq %r9\n\tpushq %rax\n"        \
            "\tpushq %r11\n\tsubq $136,%rsp\n"                                                                       \
            "\tmovdqa %xmm0,0(%rsp)\n\tmovdqa %xmm1,16(%rsp)\n\tmovdqa %xmm2,32(%rsp)\n\tmovdqa %xmm3,48(%rsp)\n"     \
            "\tmovdqa %xmm4,64(%rsp)\n\tmovdqa %xmm5,80(%rsp)\n\tmovdqa %xmm6,96(%rsp)\n\tmovdqa %xmm7,112(%rsp)\n"   \
            "\tcall " #prefix "_resolve\n"                                                                           \
            "\tmovdqa 0(%rsp),%xmm0\n\tmovdqa 16(%rsp),%xmm1\n\tmovdqa 32(%rsp),%xmm2\n\tmovdqa 48(%rsp),%xmm3\n"     \
            "\tmovdqa 64(%rsp),%xmm4\n\tmovdqa 80(%rsp),%xmm5\n\tmovdqa 96(%rsp),%xmm6\n\tmovdqa 112(%rsp),%xmm7\n"   \
            "\taddq $136,%rsp\n\tpopq %r11\n\tpopq %rax\n\tpopq %r9\n\tpopq %r8\n\tpopq %rcx\n\tpopq %rdx\n"         \
            "\tpopq %rsi\n\tpopq %rdi\n\tjmp *(%r11)\n"                                                             \
            ".popsection\n.pushsection .data\n" LIST(KW_LAZY_SLOT_ASM, prefix) ".popsection\n");                     \
    LIST(KW_LAZY_SLOT_DECL, prefix)                                                                                  \
    static void prefix##_load(void)                                                                                  \
    {                                                                                                                \
        static const struct {                                                                                        \
            const char *name;                                                                                        \
            void **slot;                                                                                             \
        } functions[] = {LIST(KW_LAZY_SLOT_ENTRY, prefix)};                                                          \
        void *library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);                                                       \
        if (!library) {                                                                                              \
            fprintf(stderr, "%s\n", dlerror());                                                                      \
            abort();                                                                                                 \
        }                                                                                                            \
        for (size_t i = 0; i < sizeof functions / sizeof functions[0]; ++i) {                                        \
            void *function = dlsym(library, functions[i].name);                                                      \
            if (!function) {                                                                                         \
                fprintf(stderr, "%s: no function %s\n", soname, functions[i].name);                                  \
                abort();                                                                                             \
            }                                                                                                        \
            __atomic_store_n(functions[i].slot, function, __ATOMIC_RELEASE);                                         \
        }                                                                                                            \
    }                                                                                                                \
    KW_LAZY_EXTERN void prefix##_resolve(void) __attribute__((visibility("hidden"), used));                          \
    void prefix##_resolve(void)                                                                                      \
    {                                                                                                                \
        static pthread_once_t once = PTHREAD_ONCE_INIT;                                                              \
        pthread_once(&once, prefix##_load);                                                                          \
    }
#endif
