/*
 * Keeps the one process-wide services object in a function-local static: installing destroys the
 * previous one, and lookups borrow a raw pointer.
 */
#include "platform/WindowServices.h"

namespace platform {

namespace {
std::unique_ptr<WindowServices> &current()
{
    static std::unique_ptr<WindowServices> services;
    return services;
}
} // namespace

void WindowServices::install(std::unique_ptr<WindowServices> services)
{
    current() = std::move(services);
}

WindowServices *WindowServices::installed()
{
    return current().get();
}

} // namespace platform
