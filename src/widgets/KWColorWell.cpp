/*
 * Shows a colour as a button icon and edits it in a dialog that is created on the first click and
 * then reused. Picks in the dialog go through setColor(), which updates the swatch, and are then
 * signalled; colours set by the program take the same path without the signal.
 */
#include "widgets/KWColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

KWColorWell::KWColorWell(QWidget *parent) : QToolButton(parent)
{
    setIconSize(QSize(40, 16));
    connect(this, &QToolButton::clicked, this, &KWColorWell::openColorPanel);
    paintSwatch();
}

KWColorWell::~KWColorWell()
{
    // The dialog's parent is the window, not this button, so it would otherwise outlive the
    // button. If the window has already destroyed it, the pointer is null and the delete does
    // nothing.
    delete m_panel.data();
}

QColorDialog *KWColorWell::colorPanel() const
{
    return m_panel.data();
}

void KWColorWell::setColor(const QColor &color)
{
    m_color = color;
    paintSwatch();
    if (m_panel) {
        // Blocking the dialog's signals keeps a colour set by the program from coming back as a
        // user's choice.
        const QSignalBlocker quiet(m_panel.data());
        m_panel->setCurrentColor(color);
    }
}

void KWColorWell::paintSwatch()
{
    QPixmap swatch(iconSize());
    // A checkerboard under the colour shows its opacity.
    swatch.fill(Qt::white);
    QPainter painter(&swatch);
    // Odd columns start 8 pixels lower, which makes the squares alternate.
    for (int x = 0; x < swatch.width(); x += 8)
        for (int y = (x / 8) % 2 * 8; y < swatch.height(); y += 16)
            painter.fillRect(x, y, 8, 8, Qt::lightGray);
    painter.fillRect(swatch.rect(), m_color);
    painter.setPen(Qt::darkGray);
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    setIcon(QIcon(swatch));
}

void KWColorWell::openColorPanel()
{
    if (!m_panel) {
        m_panel = new QColorDialog(m_color, window());
        // The opacity option is read only when the dialog is created; a later setShowsAlpha() does
        // not change an existing one.
        m_panel->setOption(QColorDialog::ShowAlphaChannel, m_showsAlpha);
        // Changes apply as they are picked, as with the other preferences.
        m_panel->setOption(QColorDialog::NoButtons, true);
        connect(m_panel, &QColorDialog::currentColorChanged, this, [this](const QColor &color) {
            // Drops the echo when the dialog is merely given the present colour, as on reopening.
            if (color == m_color)
                return;
            setColor(color);
            emit colorChanged(color);
        });
    }
    m_panel->setCurrentColor(m_color);
    m_panel->show();
    m_panel->raise();
}
