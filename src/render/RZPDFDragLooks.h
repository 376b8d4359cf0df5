#pragma once

#include "model/RZPDFPage.h"

class QWidget;
class RZCanvas;
class RZPDFImprint;

// While objects of a page are moved, each of its objects is drawn from a
// bitmap of its look, made when the move first painted it: the moved ones
// carry theirs along, the others keep theirs in place, and a frame of a
// drag costs a copy per object it shows, not a drawing of each. A look is
// made again when the zoom, the backing resolution, the drawing options or
// the object's size change. The looks go once nothing on the page moves, so
// everything is drawn for real again. A companion of the page, made for
// each use; the looks live in the page's RZPDFPageExtraVars. Main thread.
class RZPDFDragLooks {
public:
    explicit RZPDFDragLooks(RZPDFPage &page);

    // Whether an object of the page is being moved now.
    bool moving() const;
    // Whether the object is drawn from a look while its page moves objects:
    // not text, which lays itself out as it moves, nor what keeps a bitmap
    // of its own anyway.
    static bool applies(const RZPDFImprint &imprint);
    // Draws the object through its look (made now when there is none that
    // fits); directly when no look can be made.
    void draw(const RZPDFImprintPtr &imprint, RZCanvas &canvas, QWidget *view, float scale, double alpha);
    // Drops every look of the page.
    void forget();

private:
    RZPDFPage &m_page;
};
