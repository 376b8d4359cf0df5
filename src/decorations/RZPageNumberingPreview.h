/*
 * Keeps the values the sketch is drawn from and queues a repaint whenever one is set, so the owner
 * only pushes values in.
 */
#pragma once

#include <QWidget>

// A schematic of where the header's or footer's parts go: one page, or a
// facing pair for outside and inside numbers.
class RZPageNumberingPreview : public QWidget {
    Q_OBJECT
public:
    explicit RZPageNumberingPreview(QWidget *parent = nullptr);

    int position() const { return m_position; }
    void setPosition(int position) { set(m_position, position); }
    int pageNumberAlignment() const { return m_alignment; }
    void setPageNumberAlignment(int alignment) { set(m_alignment, alignment); }
    bool pageNumberingEnabled() const { return m_enabled; }
    void setPageNumberingEnabled(bool enabled) { set(m_enabled, enabled); }
    bool hasLeftOtherText() const { return m_left; }
    void setHasLeftOtherText(bool has) { set(m_left, has); }
    bool hasCenterText() const { return m_center; }
    void setHasCenterText(bool has) { set(m_center, has); }
    bool hasRightText() const { return m_right; }
    void setHasRightText(bool has) { set(m_right, has); }

    QSize sizeHint() const override { return QSize(120, 150); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // No range check, and a repaint even for an equal value; update() only queues the painting, so
    // several setters in a row cost one paint.
    template <class T>
    void set(T &field, T value)
    {
        field = value;
        update();
    }
    // 0 draws in the header band, other values in the footer band.
    int m_position = 1;
    // 0 to 2 pick a slot on the single page.
    int m_alignment = 0;
    bool m_enabled = false;
    bool m_left = false, m_center = false, m_right = false;
};
