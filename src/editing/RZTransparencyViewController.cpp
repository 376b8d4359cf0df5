/*
 * Builds the panel around an edit view and passes it what the user sets. setImageRep() gives the
 * view an 8-bit copy of the image together with the current tolerance, and later slider moves send
 * only a new tolerance. Both buttons end the enclosing QDialog through endSheet(), with 1 or 0.
 * getAndReleaseImageRep() then fetches the result and compares it with the copy kept by
 * setImageRep(), so that call has to come first.
 */
#include "editing/RZTransparencyViewController.h"

#include "foundation/RZLocalizedString.h"
#include "editing/RZTransparencyEditView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

RZTransparencyViewController::RZTransparencyViewController(QWidget *parent)
    : QWidget(parent)
{
    m_transparencyEditView = new RZTransparencyEditView(this);
    m_transparencyEditView->setMinimumSize(360, 270);
    m_transparencyEditView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_toleranceSlider = new QSlider(Qt::Horizontal, this);
    m_toleranceSlider->setRange(0, 100);
    m_toleranceSlider->setValue(0);
    auto *toleranceLabel = new QLabel(RZLocalizedString(QStringLiteral("Tolerance:")), this);
    toleranceLabel->setBuddy(m_toleranceSlider);

    m_cancelButton = new QPushButton(RZLocalizedString(QStringLiteral("Cancel")), this);
    m_makeTransparentButton = new QPushButton(RZLocalizedString(QStringLiteral("Make Transparent")), this);
    m_makeTransparentButton->setDefault(true);

    auto *toleranceRow = new QHBoxLayout;
    toleranceRow->addWidget(toleranceLabel);
    toleranceRow->addWidget(m_toleranceSlider, 1);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_cancelButton);
    buttonRow->addWidget(m_makeTransparentButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_transparencyEditView, 1);
    layout->addLayout(toleranceRow);
    layout->addLayout(buttonRow);

    // Connected after the slider got its initial value, so the view gets its tolerance from
    // setImageRep() or from a later slider move.
    connect(m_toleranceSlider, &QSlider::valueChanged, this, &RZTransparencyViewController::changedTolerance);
    connect(m_makeTransparentButton, &QPushButton::clicked, this, &RZTransparencyViewController::makeTransparent);
    connect(m_cancelButton, &QPushButton::clicked, this, &RZTransparencyViewController::cancel);
}

void RZTransparencyViewController::setImageRep(const QImage &image)
{
    m_imageRepOriginal = image;
    m_imageRepCopy = makeResolutionIndependentRep(image);
    m_transparencyEditView->setImageRep(m_imageRepCopy);
    // The slider is not reset for a new image, so the view must be told the position it already
    // has.
    m_transparencyEditView->setTolerance(sliderTolerance());
}

QImage RZTransparencyViewController::makeResolutionIndependentRep(const QImage &image)
{
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888_Premultiplied
                                                         : QImage::Format_RGBX8888);
}

QImage RZTransparencyViewController::getAndReleaseImageRep()
{
    const QImage edited = m_transparencyEditView->getAndReleaseImageRep();
    // cacheKey() stays equal while QImages share one buffer and changes once one of them is
    // written to. Equal keys therefore mean untouched pixels, and the original is returned in its
    // own format rather than as the 8-bit copy.
    if (edited.cacheKey() == m_imageRepCopy.cacheKey())
        return m_imageRepOriginal;
    return edited;
}

float RZTransparencyViewController::sliderTolerance() const
{
    const int maximum = m_toleranceSlider->maximum();
    // The cast comes before the division, which would otherwise be an integer one: 25 of 100 gives
    // 0.25, not 0. A maximum of 0 gives 0 instead of dividing by it.
    return maximum > 0 ? float(m_toleranceSlider->value()) / float(maximum) : 0.0f;
}

void RZTransparencyViewController::changedTolerance()
{
    m_transparencyEditView->setTolerance(sliderTolerance());
}

void RZTransparencyViewController::makeTransparent()
{
    setFocus(Qt::OtherFocusReason); // ends editing in any field first
    auto *dialog = qobject_cast<QDialog *>(window());
    if (!dialog)
        return;
    // Not while a sheet of the sheet's own is still open on it.
    for (const QDialog *child : dialog->findChildren<QDialog *>(Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            return;
    endSheet(1);
}

void RZTransparencyViewController::cancel()
{
    // Unlike makeTransparent(), this does not look for open child dialogs.
    endSheet(0);
}

void RZTransparencyViewController::endSheet(int returnCode)
{
    if (auto *dialog = qobject_cast<QDialog *>(window()))
        dialog->done(returnCode);
}
