#include "scan/SaneLibrary.h"

#include "scan/ScanLog.h"

#include <dlfcn.h>

namespace {

template<typename F>
bool resolve(void *handle, const char *name, F &into)
{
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
    static SaneLibrary sane;
    const bool complete = resolve(handle, "sane_init", sane.init) && resolve(handle, "sane_get_devices", sane.getDevices)
                          && resolve(handle, "sane_open", sane.open) && resolve(handle, "sane_close", sane.close)
                          && resolve(handle, "sane_cancel", sane.cancel)
                          && resolve(handle, "sane_get_option_descriptor", sane.getOptionDescriptor)
                          && resolve(handle, "sane_control_option", sane.controlOption)
                          && resolve(handle, "sane_get_parameters", sane.getParameters)
                          && resolve(handle, "sane_start", sane.start) && resolve(handle, "sane_read", sane.read)
                          && resolve(handle, "sane_strstatus", sane.strstatus);
    if (!complete) {
        ScanLog(QStringLiteral("SANE lacks an entry point"));
        return nullptr;
    }
    // Never closed: backends loaded by sane_init stay in use.
    return &sane;
}

} // namespace

const SaneLibrary *SaneLibrary::shared()
{
    static const SaneLibrary *const loaded = loadSane();
    return loaded;
}
