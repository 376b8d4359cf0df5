#pragma once
// The Word writer keeps a page's text only up to its first picture: the
// words the page draws after a picture (the rest of a page under a small
// picture at its top) never reach the document. The pictures are therefore
// handed to it after all of the page's text and drawing.

extern "C" {
#include <mupdf/fitz.h>
}

namespace DocxPictures {

// A device that passes everything to `target` as it comes, but the
// pictures, which it keeps and passes on, in their order, when it is
// closed (fz_close_device), before `target` ends its page.
fz_device *newPicturesLastDevice(fz_context *ctx, fz_device *target);

} // namespace DocxPictures
