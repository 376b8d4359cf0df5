// Preloaded into a program by bench_loader: the program ends where its main
// would begin, after the loader mapped and relocated its libraries and ran
// their initialisers, so what is timed is the start up to main alone.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <unistd.h>

typedef int (*Main)(int, char **, char **);
typedef int (*StartMain)(Main, int, char **, void (*)(void), void (*)(void), void (*)(void), void *);

static int exitAtMain(int argc, char **argv, char **envp)
{
    (void)argc;
    (void)argv;
    (void)envp;
    _exit(0);
}

int __libc_start_main(Main main, int argc, char **argv, void (*init)(void), void (*fini)(void),
                      void (*rtldFini)(void), void *stackEnd)
{
    (void)main;
    const StartMain next = (StartMain)dlsym(RTLD_NEXT, "__libc_start_main");
    return next(exitAtMain, argc, argv, init, fini, rtldFini, stackEnd);
}
