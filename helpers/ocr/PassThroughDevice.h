#pragma once
// A MuPDF device that hands every call on to the device it wraps, as it
// comes. The devices that prepare a page for the Word writer start from it
// and change only what they change.

extern "C" {
#include <mupdf/fitz.h>
}

namespace PassThroughDevice {

// What a device keeps of its own, dropped with it by `dropState`.
using DropState = void (*)(fz_context *ctx, void *state);

struct Device {
    fz_device super;
    fz_device *target;
    void *state;
    DropState dropState;
};

// A new device whose every call is handed on to `target`; the caller sets
// the ones it changes. It owns `state` from the call on: dropped with the
// device, or at once when the device cannot be made.
fz_device *make(fz_context *ctx, fz_device *target, void *state, DropState dropState);

inline fz_device *targetOf(fz_device *dev)
{
    return reinterpret_cast<Device *>(dev)->target;
}

template <typename State>
State &stateOf(fz_device *dev)
{
    return *static_cast<State *>(reinterpret_cast<Device *>(dev)->state);
}

} // namespace PassThroughDevice
