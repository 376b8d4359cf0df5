#pragma once

#include "widgets/RZViewController.h"

#include <QPointer>

class RZPDFDocScrollingView;

// The document window's canvas: holds the scroll view (tag 111) that makes
// the document view once the canvas is given its document.
class RZCanvasViewController : public RZViewController {
    Q_OBJECT
public:
    explicit RZCanvasViewController(QWidget *parent = nullptr);

    // The child with view tag 111, found on first use.
    RZPDFDocScrollingView *docScrollingView();
    // Hands the document on to the scroll view.
    void setRepresentedObject(platform::Document *document) override;

private:
    QPointer<RZPDFDocScrollingView> m_docScrollingView;
};
