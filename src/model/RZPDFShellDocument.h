#pragma once

#include <QRectF>

class QObject;

// What the application shell asks of a PDF document: whether it is a
// portfolio, and how a new untitled document gets its first page. The
// document class of the model implements it beside platform::Document; the
// document controller and the main-menu delegate reach documents only
// through it.
class RZPDFShellDocument {
public:
    virtual ~RZPDFShellDocument() = default;

    virtual bool isPortfolio() const = 0;
    virtual int pageCount() const = 0;

    // Size and rotation of the page of a new one-page document.
    virtual QRectF defaultPageSizeForCreation() const = 0;
    virtual int defaultPageRotationWhenNone() const = 0;
    // Makes a blank page of `rect`, turned by `rotation` degrees when that is
    // not 0, the document's only page (no link destinations).
    virtual void setBlankPage(const QRectF &rect, int rotation) = 0;
    // Makes the first page of the blank portfolio engine document, turned by
    // `rotation` when not 0, the document's only page.
    virtual void setPortfolioFirstPage(int rotation) = 0;
    // Fills the metadata as for a new blank document.
    virtual void blankDocumentInfo() = 0;

    // A duplicate's window title shows no page position.
    virtual void setSuppressShowingPagesInWindowTitle(bool suppress) = 0;
    virtual bool suppressShowingPagesInWindowTitle() const { return false; }

    // --- What the document's windows ask ---------------------------------------
    // The engine document's page mode: 0 none, 1 attachments, 2 outlines,
    // 3 thumbnails, 4 full screen, 5 layers.
    virtual int enginePageMode() const { return 0; }
    // The user asked to close `window`. True: the window may simply close.
    // False: the document took the request over: for one of its own
    // windows it decides (it may ask about unsaved changes, and closing its
    // window closes it); any other window it only hides.
    virtual bool shouldCloseWindow(QObject *window)
    {
        (void)window;
        return true;
    }
};
