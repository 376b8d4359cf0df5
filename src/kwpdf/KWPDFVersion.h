#pragma once

namespace kwpdf {
// Version of the engine library, for diagnostics.
const char *engineVersion();
}
