/*
 * Draws a corner badge that sums up a set of signatures and turns clicks on it into calls of a
 * handler. The constructor reduces the signatures to two flags, which then decide colour and icon;
 * they are not worked out again later. The mouse events move the badge between its idle, hover and
 * pressed states and remember whether the press began inside the triangle. A completed click goes
 * straight to the handler for one signature, or through a popup menu for several.
 */
#include "security/RZDigitalSignatureIndicator.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDigitalSignature.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A rosette with a check mark (valid) or a cross (invalid), in a 21-point box.
void drawCertificateIcon(QPainter &painter, const QRectF &box, bool valid, const QColor &color)
{
    // Saved and restored so that the caller's pen, brush and hints come back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The seal is a square taken from the box's width, leaving room below for the ribbons. For the
    // badge's box at (32, 7), 21 wide, it runs from (35, 8) to (50, 23), and the ribbons end at
    // 28.
    const QRectF seal(box.left() + 3, box.top() + 1, box.width() - 6, box.width() - 6);
    painter.drawEllipse(seal);
    // Two ribbons below the seal.
    painter.drawLine(QPointF(seal.center().x() - 3, seal.bottom() - 1), QPointF(seal.center().x() - 5, box.bottom()));
    painter.drawLine(QPointF(seal.center().x() + 3, seal.bottom() - 1), QPointF(seal.center().x() + 5, box.bottom()));
    const QPointF c = seal.center();
    if (valid) {
        painter.drawPolyline(QPolygonF({c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)}));
    } else {
        painter.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
        painter.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
    }
    painter.restore();
}

} // namespace

RZDigitalSignatureIndicator::RZDigitalSignatureIndicator(std::vector<Signature> signatures, QWidget *parent)
    : QWidget(parent), m_signatures(std::move(signatures))
{
    setObjectName(QStringLiteral("RZDigitalSignatureIndicator"));
    resize(side, side);
    // Without tracking, move events would come only while a button is held, and the hover state
    // would never show.
    setMouseTracking(true);
    std::size_t valid = 0, trusted = 0;
    for (const Signature &s : m_signatures) {
        // A null entry counts as not valid, and trust counts only for a valid signature. With
        // three valid signatures of which two are trusted, valid is 3 and trusted is 2, so the
        // badge is yellow; one broken signature makes it red.
        if (s && s->signatureValid) {
            ++valid;
            if (s->trusted)
                ++trusted;
        }
    }
    m_allValid = valid == m_signatures.size();
    m_allValidAndTrusted = trusted == m_signatures.size();
    // Widget coordinates run down: the corner at the top right.
    m_backgroundPath.moveTo(0, 0);
    m_backgroundPath.lineTo(side, 0);
    m_backgroundPath.lineTo(side, side);
    m_backgroundPath.closeSubpath();
    // Clicks outside the triangle reach the page below.
    setMask(QRegion(QPolygon({QPoint(0, 0), QPoint(side, 0), QPoint(side, side)})));
}

QColor RZDigitalSignatureIndicator::validColor()
{
    return QColor(255, 204, 0);
}

QColor RZDigitalSignatureIndicator::badgeColor() const
{
    // The stricter flag is tested first, because signatures that are all trusted are also all
    // valid and would otherwise show yellow.
    if (m_allValidAndTrusted)
        return trustedColor();
    if (m_allValid)
        return validColor();
    return invalidColor();
}

void RZDigitalSignatureIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = badgeColor();
    // The fill grows stronger from idle (0.2) over hover (0.3) to pressed (0.8), where the icon
    // turns white to stand out.
    fill.setAlphaF(m_state == 2 ? 0.8f : m_state == 1 ? 0.3f : 0.2f);
    painter.fillPath(m_backgroundPath, fill);
    QColor icon = badgeColor();
    if (m_state == 2)
        icon = Qt::white;
    else
        icon.setAlphaF(0.7f);
    // The check mark needs trust as well as validity, so a yellow badge carries the cross. The box
    // lies wholly inside the triangle: its lower left corner (32, 28) is still above the diagonal.
    drawCertificateIcon(painter, QRectF(32, 7, 21, 21), m_allValidAndTrusted, icon);
}

void RZDigitalSignatureIndicator::setState(int state)
{
    // Move events arrive in quick succession; a repaint is asked for only when the look changes.
    if (m_state == state)
        return;
    m_state = state;
    update();
}

void RZDigitalSignatureIndicator::mouseMoveEvent(QMouseEvent *event)
{
    const bool inside = mouseInside(event->position());
    // Dragging out of the triangle shows idle but keeps the press remembered, so dragging back in
    // shows pressed again. A drag that began elsewhere gets no more than the hover look.
    if (event->buttons() & Qt::LeftButton)
        setState(inside ? (m_hadMouseDownInside ? 2 : 1) : 0);
    else
        setState(inside ? 1 : 0);
}

void RZDigitalSignatureIndicator::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !mouseInside(event->position())) {
        // An ignored press is passed on to the parent widget.
        event->ignore();
        return;
    }
    m_hadMouseDownInside = true;
    setState(2);
}

void RZDigitalSignatureIndicator::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The press is read and cleared before any return below, so a release outside cancels the
    // click and leaves nothing behind for the next one.
    const bool pressedHere = m_hadMouseDownInside;
    m_hadMouseDownInside = false;
    if (!mouseInside(event->position())) {
        setState(0);
        return;
    }
    setState(1);
    if (!pressedHere || m_signatures.empty())
        return;
    if (m_signatures.size() < 2) {
        if (m_clickHandler)
            m_clickHandler(m_signatures.back());
        return;
    }
    // popup() returns at once, so the menu must delete itself when it closes; otherwise each click
    // would leave one more child on the badge.
    QMenu *menu = signaturesMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(event->position().toPoint()));
}

void RZDigitalSignatureIndicator::leaveEvent(QEvent *)
{
    // During a press the state is left to the move and release events, which keep coming while the
    // button is held.
    if (!m_hadMouseDownInside)
        setState(0);
}

QMenu *RZDigitalSignatureIndicator::signaturesMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("signaturesMenu"));
    // Each item tells, as the badge's tip does, whether its signature holds.
    menu->setToolTipsVisible(true);
    for (const Signature &s : m_signatures) {
        const QString email = s ? s->signerEmail() : QString();
        QAction *item = menu->addAction(email.isEmpty() ? QStringLiteral("()") : email);
        // A trusted signer's broken signature gets no check mark.
        const bool good = s && s->signatureValid && s->trusted;
        QPixmap pixmap(21, 21);
        pixmap.fill(Qt::transparent);
        {
            // The painter's own scope ends its work on the pixmap before the icon is made from it.
            QPainter painter(&pixmap);
            drawCertificateIcon(painter, QRectF(0, 0, 21, 21), good, palette().color(QPalette::WindowText));
        }
        item->setIcon(QIcon(pixmap));
        item->setData(good);
        if (s)
            item->setToolTip(s->description());
        // The lambda holds its own shared pointer, so the signature lives at least as long as the
        // menu item.
        connect(item, &QAction::triggered, this, [this, s] { signatureMenuItemSelected(s); });
    }
    return menu;
}

void RZDigitalSignatureIndicator::signatureMenuItemSelected(const Signature &signature)
{
    // Calling an empty std::function would throw, so without a handler the choice does nothing.
    if (m_clickHandler)
        m_clickHandler(signature);
}
