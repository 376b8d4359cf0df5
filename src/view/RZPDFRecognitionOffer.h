#pragma once

#include <functional>

class QWidget;
class RZPDFDocDisplay;
class RZPDFDocument;

// What the document view asks of text recognition when a document opens or
// its window becomes key. The recognition subsystem installs the one
// implementation; without it nothing is offered.
class RZPDFRecognitionOffer {
public:
    virtual ~RZPDFRecognitionOffer() = default;

    // The window that shows the document's recognition sheets; null when
    // recognition has none for it.
    virtual QWidget *windowForSheet(RZPDFDocument *document) = 0;
    // Offers to recognise the text of the view's document (or page).
    virtual void showDocumentOCRDialog(RZPDFDocDisplay &view) = 0;
    // Shows the running recognition's progress again as a sheet on the
    // view's window; `ended` runs once that sheet closes. False when there
    // is nothing to show.
    virtual bool showProgressSheet(RZPDFDocDisplay &view, std::function<void()> ended) = 0;
    // Starts recognising the view's current page when it is a scan that
    // shows no text yet; false (nothing started) otherwise.
    virtual bool recognizeCandidatePage(RZPDFDocDisplay &) { return false; }

    // The installed implementation, or null; it is not owned here.
    static RZPDFRecognitionOffer *shared() { return slot(); }
    static void setShared(RZPDFRecognitionOffer *offer) { slot() = offer; }

private:
    static RZPDFRecognitionOffer *&slot()
    {
        static RZPDFRecognitionOffer *installed = nullptr;
        return installed;
    }
};
