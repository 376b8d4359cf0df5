#pragma once

#include <QRectF>
#include <QTransform>

#include <memory>

class QWidget;
class RZCanvas;
class RZPDFImprint;

// Draws one page object under a transform, for the view it draws for (the
// per-object bitmap cache).
class RZPDFPageImprintRenderer {
public:
    static std::unique_ptr<RZPDFPageImprintRenderer> imprintRendererWithImprint(
        const std::shared_ptr<RZPDFImprint> &imprint, const QRectF &frame, QWidget *view, const QTransform &transform);

    QRectF frame() const { return m_frame; }
    std::shared_ptr<RZPDFImprint> imprint() const { return m_imprint; }
    QTransform preTransform() const { return m_preTransform; }
    void drawRect(RZCanvas &canvas, const QRectF &rect);

private:
    std::shared_ptr<RZPDFImprint> m_imprint;
    QWidget *m_imprintview = nullptr;
    QTransform m_preTransform;
    QRectF m_frame;
};
