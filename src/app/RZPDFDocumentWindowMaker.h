#pragma once

#include <QPoint>
#include <QRect>
#include <QSizeF>

class RZPDFDocument;
class RZPDFDocumentWindowController;

// Which window a document gets and where: the portfolio window for a
// portfolio (a new untitled document becomes one when the document
// controller asked for a new portfolio), the document window for any other
// document, placed and sized for the screen. Installed as the documents'
// window maker at start. Main thread.
class RZPDFDocumentWindowMaker {
public:
    static void makeWindowControllers(RZPDFDocument &document);
    // First size and place of a new document window.
    static void windowControllerDidLoadNib(RZPDFDocument &document, RZPDFDocumentWindowController *controller);

    // What the first content size depends on.
    struct FirstContentSizeInput {
        QSizeF documentSize;              // the document's bounds, or the default page
        bool actualSize = false;          // the viewing-scale preference asks for printed size
        double printViewingScaleFactor = 1;
        int windowHeight = 0;             // preference: 1 fit the height, 2 fit the width
        QSizeF visibleSize;               // what the main screen offers the content
        double editingBarHeight = -1;     // -1: no editing bar view
        double sidebarWidth = -1;         // -1: no sidebar view
        bool sidebarCollapsed = false;
        QSizeF savedContentSize;          // remembered for the document; width 0 when none
    };
    // The content size of a new window: the document's size (at printed size
    // when asked), scaled to fill the screen's height or width when asked,
    // with room for the editing bar and the sidebar, cut to the screen; a
    // remembered size wins.
    static QSizeF firstContentSize(const FirstContentSizeInput &input);
    // The window's top edge meets the top of the main screen's visible
    // area, its left edge the left of its own screen's (0 without one).
    static QPoint firstWindowOrigin(const QRect &mainVisible, const QRect &ownScreenVisible, bool hasOwnScreen);
};
