#pragma once

#include "model/RZPDFPage.h"

class RZPDFDocDisplay;

// Showing a page object to the user from elsewhere (the annotation list,
// search results): the page shown with the object selected, or with a run
// of characters selected inside its text (a text box's or comment's text,
// or a note's); and redrawing one object. Main thread only.
class RZPDFDocDisplayFinding {
public:
    // Shows page `pageNo` with `object` selected alone, the selection tool
    // chosen and the object scrolled into the middle.
    static void gotoPageIndexSelectImprint(RZPDFDocDisplay &view, qint64 pageNo, const RZPDFImprintPtr &object);
    // Shows page `pageNo` with characters [start, start + length) of the
    // object's text selected: a text box or comment edits them in place; with
    // `openPopup`, an annotation's note opens with them selected, unless
    // its note is empty (the annotation is then only selected).
    static void gotoPageIndexSelectTextFrom(RZPDFDocDisplay &view, qint64 pageNo, qint64 start, qint64 length,
                                            const RZPDFImprintPtr &object, bool openPopup);
    // Redisplays the object's area in the view.
    static void redrawImprint(RZPDFDocDisplay &view, const RZPDFImprintPtr &object);
};
