#pragma once

#include "widgets/RZViewController.h"

class QScrollArea;
class QSlider;
class RZPDFThumbDisplay;

// The sidebar's thumbnails tab: the thumbnail view in a scroll area with
// its zoom slider below. Hands the document to the view.
class RZThumbnailsViewController : public RZViewController {
    Q_OBJECT
public:
    explicit RZThumbnailsViewController(QWidget *parent = nullptr);

    RZPDFThumbDisplay *thumbDisplay() const { return m_thumbDisplay; }
    QSlider *zoomSlider() const { return m_slider; }
    QScrollArea *scrollView() const { return m_scrollArea; }

    void setRepresentedObject(platform::Document *document) override;

private:
    QScrollArea *m_scrollArea = nullptr;
    RZPDFThumbDisplay *m_thumbDisplay = nullptr;
    QSlider *m_slider = nullptr;
};
