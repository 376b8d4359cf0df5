#pragma once

#include <QImage>
#include <QWidget>

class QPushButton;
class QSlider;
class RZTransparencyEditView;

// The content of the make-transparent sheet: the edit view, the tolerance
// slider and the buttons that end the sheet (1 to confirm, 0 to cancel).
class RZTransparencyViewController : public QWidget {
    Q_OBJECT
public:
    explicit RZTransparencyViewController(QWidget *parent = nullptr);

    QSlider *toleranceSlider() const { return m_toleranceSlider; }
    RZTransparencyEditView *transparencyEditView() const { return m_transparencyEditView; }
    QPushButton *makeTransparentButton() const { return m_makeTransparentButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

    // Keeps the image, and edits a copy of it in a plain 8-bit RGB(A) layout.
    void setImageRep(const QImage &image);
    const QImage &imageRepOriginal() const { return m_imageRepOriginal; }
    const QImage &imageRepCopy() const { return m_imageRepCopy; }

    // The image in 8 bits per sample, with alpha only when it has an alpha
    // channel; same pixels and resolution.
    static QImage makeResolutionIndependentRep(const QImage &image);

    // The edited image; the image handed in when nothing was picked (so the
    // caller can tell that nothing changed). The edit view lets go of its images.
    QImage getAndReleaseImageRep();

public slots:
    void changedTolerance();
    void makeTransparent();
    void cancel();

private:
    float sliderTolerance() const;
    void endSheet(int returnCode);

    QSlider *m_toleranceSlider = nullptr;
    RZTransparencyEditView *m_transparencyEditView = nullptr;
    QPushButton *m_makeTransparentButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QImage m_imageRepOriginal;
    QImage m_imageRepCopy;
};
