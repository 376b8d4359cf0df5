/*
 * Shows a dialog whose controls edit one Settings value and previews the picture that value gives.
 * The sliders and crop boxes go through settingsChanged(), which rebuilds their part of
 * m_settings, while the rotate buttons change the turn count directly; both then call
 * updatePreview(). The preview runs apply() on a reduced copy to stay quick, and result() runs the
 * same apply() on the full picture when it is asked for. setSettings() goes the other way, from a
 * value to the controls, with m_updating holding back their signals.
 */
#include "editing/RZImageAdjustDialog.h"

#include "foundation/RZLocalizedString.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int previewSide = 320;

// Made without a parent; the dialog's layout takes it over once it is placed there. The range
// comes first because setValue() clamps to it.
QSlider *slider(int low, int high, int value)
{
    auto *s = new QSlider(Qt::Horizontal);
    s->setRange(low, high);
    s->setValue(value);
    return s;
}

// Rounds to nearest after clamping, so -12.3 gives 0 and 254.6 gives 255; without the clamp the
// value would spill into neighbouring channels in qRgba().
int clampByte(double v)
{
    return int(std::lround(std::clamp(v, 0.0, 255.0)));
}

} // namespace

RZImageAdjustDialog::RZImageAdjustDialog(const QImage &image, QWidget *parent) : QDialog(parent), m_image(image)
{
    setObjectName(QStringLiteral("RZImageAdjustDialog"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Adjust Image")));
    // Only larger pictures are reduced, 3200 x 1600 to 320 x 160 for example; small ones are used
    // at their own size and never enlarged.
    m_small = image.width() > previewSide || image.height() > previewSide
        ? image.scaled(previewSide, previewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : image;

    m_previewLabel = new QLabel;
    m_previewLabel->setObjectName(QStringLiteral("preview"));
    m_previewLabel->setAlignment(Qt::AlignCenter);
    m_previewLabel->setMinimumSize(previewSide, previewSide);

    // Sliders in hundredths.
    m_exposure = slider(-200, 200, 0);
    m_exposure->setObjectName(QStringLiteral("exposure"));
    m_contrast = slider(-200, 200, 0); // log2 of the factor
    m_contrast->setObjectName(QStringLiteral("contrast"));
    m_saturation = slider(0, 200, 100);
    m_saturation->setObjectName(QStringLiteral("saturation"));
    auto *form = new QFormLayout;
    form->addRow(RZLocalizedString(QStringLiteral("Exposure")), m_exposure);
    form->addRow(RZLocalizedString(QStringLiteral("Contrast")), m_contrast);
    form->addRow(RZLocalizedString(QStringLiteral("Saturation")), m_saturation);

    auto *turns = new QHBoxLayout;
    auto *left = new QPushButton(RZLocalizedString(QStringLiteral("Rotate Left")));
    left->setObjectName(QStringLiteral("rotateLeft"));
    auto *right = new QPushButton(RZLocalizedString(QStringLiteral("Rotate Right")));
    right->setObjectName(QStringLiteral("rotateRight"));
    turns->addWidget(left);
    turns->addWidget(right);
    form->addRow(RZLocalizedString(QStringLiteral("Rotate")), turns);

    // The crop as pixels taken off each edge of the picture.
    auto *crop = new QHBoxLayout;
    static const char *const edges[] = {"cropLeft", "cropTop", "cropRight", "cropBottom"};
    for (int i = 0; i < 4; ++i) {
        m_crop[i] = new QSpinBox;
        m_crop[i]->setObjectName(QString::fromLatin1(edges[i]));
        // Even indexes are left and right and are bounded by the width, odd ones are top and
        // bottom and are bounded by the height. One edge alone can't take the whole picture, but
        // two opposite ones together can, which settingsChanged() deals with. The outer max keeps
        // the range valid for a null image.
        m_crop[i]->setRange(0, std::max(0, (i % 2 == 0 ? image.width() : image.height()) - 1));
        crop->addWidget(m_crop[i]);
        connect(m_crop[i], &QSpinBox::valueChanged, this, &RZImageAdjustDialog::settingsChanged);
    }
    form->addRow(RZLocalizedString(QStringLiteral("Crop")), crop);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Both buttons just close the dialog and leave m_settings as it stands, so a caller has to
    // check for acceptance before using result().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_previewLabel);
    layout->addLayout(form);
    layout->addWidget(buttons);

    for (QSlider *s : {m_exposure, m_contrast, m_saturation})
        connect(s, &QSlider::valueChanged, this, &RZImageAdjustDialog::settingsChanged);
    connect(left, &QPushButton::clicked, this, [this] {
        // Three turns clockwise equal one to the left; adding 3 rather than subtracting 1 keeps
        // the count within 0 to 3.
        m_settings.quarterTurns = (m_settings.quarterTurns + 3) % 4;
        updatePreview();
    });
    connect(right, &QPushButton::clicked, this, [this] {
        m_settings.quarterTurns = (m_settings.quarterTurns + 1) % 4;
        updatePreview();
    });
    updatePreview();
}

void RZImageAdjustDialog::setSettings(const Settings &settings)
{
    // Each setValue() below may emit valueChanged; without this flag settingsChanged() would
    // rebuild m_settings from controls that are only partly set.
    m_updating = true;
    m_settings = settings;
    m_exposure->setValue(int(std::lround(settings.exposure * 100)));
    // The slider holds log2 of the factor, so 2 becomes 100. The floor of 0.01 keeps log2 away
    // from zero and negative input; the slider then clamps the result to -200.
    m_contrast->setValue(int(std::lround(std::log2(std::max(settings.contrast, 0.01)) * 100)));
    m_saturation->setValue(int(std::lround(settings.saturation * 100)));
    // A null crop stands for the whole picture, which sets all four boxes to 0.
    const QRect c = settings.crop.isNull() ? m_image.rect() : settings.crop;
    m_crop[0]->setValue(c.left());
    m_crop[1]->setValue(c.top());
    // QRect::right() is the last column inside the rectangle, hence the 1: in a picture 100 wide,
    // a crop whose right is 89 takes 10 pixels off.
    m_crop[2]->setValue(m_image.width() - 1 - c.right());
    m_crop[3]->setValue(m_image.height() - 1 - c.bottom());
    m_updating = false;
    // Keeps the values as given, not rounded to the hundredths the sliders can show.
    m_settings = settings;
    updatePreview();
}

void RZImageAdjustDialog::settingsChanged()
{
    if (m_updating)
        return;
    m_settings.exposure = m_exposure->value() / 100.0;
    // Undoes the log2 scale: -200 gives 0.25, 0 gives 1 and 200 gives 4.
    m_settings.contrast = std::exp2(m_contrast->value() / 100.0);
    m_settings.saturation = m_saturation->value() / 100.0;
    const int l = m_crop[0]->value(), t = m_crop[1]->value(), r = m_crop[2]->value(), b = m_crop[3]->value();
    // Both corners are inclusive: at width 100, taking 10 off the left and 20 off the right keeps
    // columns 10 to 79, 70 in all.
    const QRect kept(QPoint(l, t), QPoint(m_image.width() - 1 - r, m_image.height() - 1 - b));
    // With nothing taken off, the crop goes back to null so that isIdentity() can hold. Edges that
    // cross leave an invalid rectangle, and then the whole picture is kept.
    m_settings.crop = (l || t || r || b) && kept.isValid() ? kept : QRect();
    updatePreview();
}

void RZImageAdjustDialog::updatePreview()
{
    // Worked on as a copy, since m_settings must keep its crop in full-size pixels for result().
    Settings small = m_settings;
    if (!small.crop.isNull() && !m_image.isNull()) {
        // The crop in the preview's pixels.
        const double sx = double(m_small.width()) / m_image.width(), sy = double(m_small.height()) / m_image.height();
        // At a scale of 0.1, a crop at x 105 and 4 wide becomes x 10 and width 1; without the
        // minimum of 1 the width would round to 0 and the crop would be ignored.
        small.crop = QRect(int(small.crop.x() * sx), int(small.crop.y() * sy),
                           std::max(1, int(std::lround(small.crop.width() * sx))),
                           std::max(1, int(std::lround(small.crop.height() * sy))));
    }
    m_preview = apply(m_small, small);
    m_previewLabel->setPixmap(QPixmap::fromImage(m_preview));
}

QRectF RZImageAdjustDialog::cropFraction(const QImage &image, const QRect &crop)
{
    if (crop.isNull() || image.isNull())
        return QRectF(0, 0, 1, 1);
    // Clipped to the picture first, so no fraction goes past 1: in a 200 x 100 picture, a crop at
    // x 50 that is 100 wide and full height gives 0.25, 0, 0.5, 1.
    const QRect kept = crop & image.rect();
    return QRectF(double(kept.x()) / image.width(), double(kept.y()) / image.height(),
                  double(kept.width()) / image.width(), double(kept.height()) / image.height());
}

QImage RZImageAdjustDialog::apply(const QImage &image, const Settings &settings)
{
    if (image.isNull())
        return image;
    QImage out = image;
    // Cropping comes before turning because the crop is given in unturned coordinates. A crop that
    // misses the picture altogether is ignored.
    if (!settings.crop.isNull()) {
        const QRect kept = settings.crop & image.rect();
        if (!kept.isEmpty())
            out = out.copy(kept);
    }
    // The % of a negative number is negative in C++, so 4 is added and the remainder taken again:
    // -1 becomes 3.
    const int turns = ((settings.quarterTurns % 4) + 4) % 4;
    if (turns)
        out = out.transformed(QTransform().rotate(90 * turns));
    // Without a colour change the picture is returned here and skips the 32-bit conversion below.
    const bool pixels = settings.exposure != 0 || settings.contrast != 1 || settings.saturation != 1;
    if (!pixels)
        return out;

    // Worked on in 32-bit colour, then handed back in the picture's own
    // form when it was grey or one-bit and stays so.
    const QImage::Format original = image.format();
    // Both formats store one QRgb per pixel, which the cast of the scan line below relies on.
    // ARGB32 is not premultiplied, so colours can change without regard to alpha.
    QImage work = out.convertToFormat(out.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // One stop doubles the light: exposure 1 gives a gain of 2, -1 gives 0.5.
    const double gain = std::exp2(settings.exposure);
    for (int y = 0; y < work.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(work.scanLine(y));
        for (int x = 0; x < work.width(); ++x) {
            const QRgb p = line[x];
            double c[3] = {double(qRed(p)), double(qGreen(p)), double(qBlue(p))};
            // Gain first, then contrast around 127.5: 100 with gain 2 and contrast 2 becomes 200,
            // then 272.5. Such values are not clamped until the pixel is written, so the
            // saturation step still sees the full difference.
            for (double &v : c)
                v = ((v * gain) / 255.0 - 0.5) * settings.contrast * 255.0 + 127.5;
            // The weights add up to 1, so a grey pixel equals its own luminance and saturation
            // leaves it grey. At saturation 0 all three channels become the luminance.
            const double lum = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
            for (double &v : c)
                v = lum + (v - lum) * settings.saturation;
            line[x] = qRgba(clampByte(c[0]), clampByte(c[1]), clampByte(c[2]), qAlpha(p));
        }
    }
    const bool alpha = work.hasAlphaChannel();
    // Thresholding gives plain black and white where the default conversion would dither.
    if (!alpha && (original == QImage::Format_Mono || original == QImage::Format_MonoLSB))
        return work.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    // 16-bit grey also comes back as 8-bit, since the work was done in 8 bits per channel.
    if (!alpha && (original == QImage::Format_Grayscale8 || original == QImage::Format_Grayscale16))
        return work.convertToFormat(QImage::Format_Grayscale8);
    return work;
}
