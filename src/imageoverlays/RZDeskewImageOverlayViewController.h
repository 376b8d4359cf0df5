#pragma once

#include "imageoverlays/RZImageOverlayBar.h"

#include <QHash>
#include <QImage>

class QSlider;
class RZDeskewPreview;

// The straighten and exposure bar: three sliders (skew, exposure,
// contrast, 0 neutral) whose correction is previewed over the page for the
// selected image, or for every image object of the editing page, and then
// applied to them or to every image of the document (one undo step each;
// a content image becomes a placed image object in the same step). The
// page grid is hidden while the bar is open. The values stay until Reset;
// selection changes do not close this bar.
class RZDeskewImageOverlayViewController : public RZImageOverlayBar {
    Q_OBJECT
public:
    explicit RZDeskewImageOverlayViewController(QWidget *parent = nullptr);
    ~RZDeskewImageOverlayViewController() override;

    QSlider *skewSlider() const { return m_skew; }
    QSlider *exposureSlider() const { return m_exposure; }
    QSlider *contrastSlider() const { return m_contrast; }
    // The sliders' values, -1 to 1.
    float skew() const;
    float exposure() const;
    float contrastValue() const;
    float contrast() const;

    void changedValue();
    void reset();
    // The corrected bitmap of `image` for the present values.
    QImage transformImageRep(const QImage &image) const;
    // The objects the preview and Apply work on.
    RZPDFImprintList targets() const;
    // The preview of one object, cached for its picture and the values.
    QImage previewOf(const RZPDFImprintPtr &imprint);
    int previewComputations() const { return m_computations; }
    void applyToImprint(const RZPDFImprintPtr &imprint);
    void apply();
    void applyToDocument();

protected:
    void opened() override;
    void closed() override;

private:
    QSlider *m_skew = nullptr;
    QSlider *m_exposure = nullptr;
    QSlider *m_contrast = nullptr;
    RZDeskewPreview *m_preview = nullptr;
    bool m_gridWasShown = false;
    QHash<QString, QImage> m_previews;
    int m_computations = 0;
};
