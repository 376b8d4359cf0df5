#pragma once

#include <QColor>
#include <QPointer>
#include <QToolButton>

class QColorDialog;

// A button that shows a colour and, when clicked, opens a colour dialog
// to change it. Only the user's choices are signalled.
class KWColorWell : public QToolButton {
    Q_OBJECT
public:
    explicit KWColorWell(QWidget *parent = nullptr);
    ~KWColorWell() override;

    QColor color() const { return m_color; }
    // Shows `color`, in the open dialog too; no signal.
    void setColor(const QColor &color);

    // Whether the dialog offers an opacity control; on unless turned off.
    void setShowsAlpha(bool shows) { m_showsAlpha = shows; }
    // The open dialog, or null.
    QColorDialog *colorPanel() const;
    void openColorPanel();

signals:
    void colorChanged(const QColor &color);

private:
    void paintSwatch();

    QColor m_color;
    bool m_showsAlpha = true;
    QPointer<QColorDialog> m_panel;
};
