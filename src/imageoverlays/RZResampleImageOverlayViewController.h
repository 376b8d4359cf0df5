#pragma once

#include "imageoverlays/RZImageOverlayBar.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class RZPDFPage;

// The resample bar: lowers the resolution of images, changes their colour
// depth and recompresses them as JPEG, for the selected image, every image
// of the editing page or every image of the document (one undo step
// each). Each image goes to the resolution asked for or stays at its
// own when that is lower.
class RZResampleImageOverlayViewController : public RZImageOverlayBar {
    Q_OBJECT
public:
    explicit RZResampleImageOverlayViewController(QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    QSpinBox *ppi() const { return m_ppi; }
    QComboBox *resolution() const { return m_resolution; }
    QComboBox *qualityJPEG() const { return m_qualityJPEG; }
    QPushButton *applyButton() const { return m_apply; }

    // The only selected object, else the first image object of the editing
    // page (its content images listed first); null when there is none.
    RZPDFImprintPtr selectedImprint();
    int percentageJPEG() const;
    void changedResolution();
    // Resamples one image object with the bar's values.
    void applyToImprint(const RZPDFImprintPtr &imprint);
    void apply();
    void applyToPage(RZPDFPage &page);
    void applyToDocument();

protected:
    void opened() override;

private:
    QLabel *m_label = nullptr;
    QSpinBox *m_ppi = nullptr;
    QComboBox *m_resolution = nullptr;
    QComboBox *m_qualityJPEG = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_applyToDocument = nullptr;
};
