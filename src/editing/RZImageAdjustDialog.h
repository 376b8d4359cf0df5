#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>

class QLabel;
class QSlider;
class QSpinBox;

// The image adjustment sheet of an image object: exposure, contrast and
// saturation sliders, quarter turns and a crop, with a preview that follows
// every change. Accepting hands back the adjusted picture; cancelling
// changes nothing.
class RZImageAdjustDialog : public QDialog {
    Q_OBJECT
public:
    struct Settings {
        double exposure = 0;   // stops, -2 .. 2
        double contrast = 1;   // factor around mid grey, 0.25 .. 4
        double saturation = 1; // 0 grey .. 2
        int quarterTurns = 0;  // clockwise, 0 .. 3
        QRect crop;            // in the picture's pixels before turning; null keeps all
        bool isIdentity() const
        {
            return exposure == 0 && contrast == 1 && saturation == 1 && quarterTurns % 4 == 0 && crop.isNull();
        }
    };

    explicit RZImageAdjustDialog(const QImage &image, QWidget *parent = nullptr);

    Settings settings() const { return m_settings; }
    void setSettings(const Settings &settings);
    // The picture as the settings make it.
    QImage result() const { return apply(m_image, m_settings); }
    // What the preview shows now (for tests and the eye).
    QImage previewImage() const { return m_preview; }

    // The picture cropped, turned and adjusted. A grey picture stays grey
    // and a one-bit picture stays one-bit when no colour was brought in.
    static QImage apply(const QImage &image, const Settings &settings);
    // The share of the picture's rectangle the crop keeps, as fractions
    // (x, y from the top left, width, height); the whole for no crop.
    static QRectF cropFraction(const QImage &image, const QRect &crop);

private:
    void settingsChanged();
    void updatePreview();

    QImage m_image;
    QImage m_small; // the picture the preview is made from
    QImage m_preview;
    Settings m_settings;
    QLabel *m_previewLabel = nullptr;
    QSlider *m_exposure = nullptr;
    QSlider *m_contrast = nullptr;
    QSlider *m_saturation = nullptr;
    QSpinBox *m_crop[4] = {};
    bool m_updating = false;
};
