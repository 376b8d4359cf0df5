#pragma once

// Progress and cancel of one long engine call, handed into it as MuPDF's
// cookie is: the call says how far it is, on the thread it runs on, and
// stops at its next step once cancelled, failing with
// KWPDFError::Cancelled and leaving what it was to write unwritten.
class KWPDFCookie {
public:
    virtual ~KWPDFCookie() = default;
    // `fraction` (0 to 1) of the call done; it never goes back.
    virtual void progressed(double fraction) = 0;
    // Whether whoever handed the cookie in asked the call to stop.
    virtual bool isCancelled() const = 0;
};
