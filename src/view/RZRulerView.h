#pragma once

#include <QPointer>
#include <QWidget>

class RZPDFDocDisplay;

// The scroll view's horizontal ruler: a scale along the top of the visible
// area, zero at the left edge of the editing page, in the measurement unit
// of the preferences (points, inches or millimetres).
class RZRulerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int rulerThickness = 18;

    explicit RZRulerView(QWidget *parent = nullptr);
    void setDocumentView(RZPDFDocDisplay *view) { m_view = view; }
    QSize sizeHint() const override { return {100, rulerThickness}; }

    // Points per labelled step for the unit (0 points, 1 inches, 2
    // millimetres), widened until labels at `scale` stand `minimumGap`
    // pixels apart; *subdivisions gets the ticks between labels.
    static double labelStep(int unit, double scale, double minimumGap, int *subdivisions);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<RZPDFDocDisplay> m_view;
};
