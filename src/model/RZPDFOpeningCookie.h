#pragma once

#include "kwpdf/KWPDFCookie.h"

// The cookie of an opening the user or a script asked for: cancelled once
// the system has asked the program to end (SIGTERM and the like), so that
// the request is answered within moments however long the file would take
// to open. Its progress is not shown.
class RZPDFOpeningCookie final : public KWPDFCookie {
public:
    void progressed(double fraction) override;
    bool isCancelled() const override;
};
