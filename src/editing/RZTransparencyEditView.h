#pragma once

#include <QImage>
#include <QRectF>
#include <QTransform>
#include <QWidget>

class QCursor;

// Shows an image fitted into the view over a grey background, picks a colour
// where the user clicks (eye-dropper cursor over the image) and previews
// that colour made transparent within the current tolerance.
class RZTransparencyEditView : public QWidget {
    Q_OBJECT
public:
    // Tolerance 1 is a weighted colour distance of this many units.
    static constexpr float kToleranceScale = 300.0f;

    explicit RZTransparencyEditView(QWidget *parent = nullptr);

    // The image to edit; forgets any picked colour.
    void setImageRep(const QImage &image);
    const QImage &imageRep() const { return m_imageRep; }
    const QImage &pixelRep() const { return m_pixelRep; }
    // Null until a colour was picked.
    const QImage &transparentRep() const { return m_transparentRep; }

    // 0 … 1; recomputes the preview once a colour was picked.
    void setTolerance(float tolerance);
    float tolerance() const { return m_tolerance; }
    void computeTransparentRep();

    // Maps view points to image points (the inverse of the drawing transform).
    void setITransform(const QTransform &transform) { m_iTransform = transform; }
    const QTransform &iTransform() const { return m_iTransform; }
    // Where the image was last drawn; the eye-dropper cursor shows over it.
    QRectF cursorRect() const { return m_cursorRect; }

    bool clicked() const { return m_clicked; }
    // The picked colour's bytes as the RGBA bitmap holds them.
    uchar r() const { return m_r; }
    uchar g() const { return m_g; }
    uchar b() const { return m_b; }
    uchar a() const { return m_a; }

    // The edited image: a new bitmap with the picked colour made transparent,
    // or the image given to setImageRep itself when no colour was picked.
    QImage getImageRep() const;
    // getImageRep, then lets go of every image held.
    QImage getAndReleaseImageRep();

    // The shared eye-dropper cursor, its hot spot at the tip (0, 15).
    static QCursor eyeDropperCursor();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void pickColorAt(const QPointF &viewPoint);
    void updateCursor(const QPointF &viewPoint);

    QImage m_imageRep;
    QImage m_pixelRep;
    QImage m_transparentRep;
    QTransform m_iTransform;
    QRectF m_cursorRect;
    uchar m_r = 0;
    uchar m_g = 0;
    uchar m_b = 0;
    uchar m_a = 0;
    float m_tolerance = 0;
    bool m_clicked = false;
};
