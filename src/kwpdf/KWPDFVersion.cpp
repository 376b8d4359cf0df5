/*
 * Returns a string literal, which callers must not free.
 */
#include "kwpdf/KWPDFVersion.h"

namespace kwpdf {
const char *engineVersion() { return "0.1"; }
}
