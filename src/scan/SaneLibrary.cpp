/*
 * Loads libsane at run time and fills a table of function pointers from it. The first call of
 * shared does the work through loadSane, and later calls return the same answer, be it the table
 * or null.
 */
#include "scan/SaneLibrary.h"

#include "scan/ScanLog.h"

#include <dlfcn.h>

namespace ledrin {

namespace {

template<typename F>
bool resolveSaneEntry(void *handle, const char *name, F &into)
{
    // The target's own type F decides the cast, so each pointer keeps the signature declared in
    // the SANE header.
    into = reinterpret_cast<F>(::dlsym(handle, name));
    return into != nullptr;
}

const SaneLibrary *loadSane()
{
    void *handle = ::dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        ScanLog(QStringLiteral("SANE is not available: %1").arg(QString::fromLocal8Bit(::dlerror())));
        return nullptr;
    }
    // Static, because the address is handed out for the rest of the program.
    static SaneLibrary library;
    // The chain stops at the first missing name, leaving the later pointers null; the table is
    // then not handed out.
    const bool complete = resolveSaneEntry(handle, "sane_init", library.init)
                          && resolveSaneEntry(handle, "sane_get_devices", library.getDevices)
                          && resolveSaneEntry(handle, "sane_open", library.open)
                          && resolveSaneEntry(handle, "sane_close", library.close)
                          && resolveSaneEntry(handle, "sane_cancel", library.cancel)
                          && resolveSaneEntry(handle, "sane_get_option_descriptor", library.getOptionDescriptor)
                          && resolveSaneEntry(handle, "sane_control_option", library.controlOption)
                          && resolveSaneEntry(handle, "sane_get_parameters", library.getParameters)
                          && resolveSaneEntry(handle, "sane_start", library.start)
                          && resolveSaneEntry(handle, "sane_read", library.read)
                          && resolveSaneEntry(handle, "sane_strstatus", library.strstatus);
    if (!complete) {
        ScanLog(QStringLiteral("SANE lacks an entry point"));
        return nullptr;
    }
    // Never closed: backends loaded by sane_init stay in use.
    return &library;
}

} // namespace

const SaneLibrary *SaneLibrary::shared()
{
    // C++ runs this initialisation once even when threads arrive together. A failure is remembered
    // too, so loading is not tried again.
    static const SaneLibrary *const loaded = loadSane();
    return loaded;
}

} // namespace ledrin
