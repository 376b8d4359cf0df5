#pragma once

#include "kwpdf/KWPDFObject.h"

#include <memory>

class KWPDFDocument;

namespace kwpdf {
// The catalog dictionary (/Root); invalid when there is none.
KWPDFObject catalog(const std::shared_ptr<KWPDFDocument> &document);
} // namespace kwpdf
