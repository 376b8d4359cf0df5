#include "app/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace ledrin {

// Fontconfig makes its configuration once, whichever thread asks first.
FontConfigWarmUp::FontConfigWarmUp() : m_thread([] { FcInit(); }) {}

FontConfigWarmUp::~FontConfigWarmUp()
{
    m_thread.join();
}

} // namespace ledrin
