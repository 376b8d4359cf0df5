#pragma once

// A seam for tests of the failure road of content edits: the edit chosen
// fails once it has written the page's /Contents and /Resources, as a write
// failing half way does. Nothing in the program sets it.
class KWPDFContentEditFault
{
public:
    // The `nth` content edit from now on fails (1: the next one); 0 lets
    // every edit through again.
    static void failEdit(int nth);
    // Counts one edit; true when it is the one to fail.
    static bool editFails();
};
