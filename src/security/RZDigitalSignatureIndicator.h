#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class KWPDFDigitalSignature;
class QMenu;

// The triangular badge in the top-right corner of a document's scroll view:
// green when every signature is valid and trusted, yellow when every one is
// valid, red otherwise. A click runs the click handler with the signature,
// or with two or more first offers a menu of them.
class RZDigitalSignatureIndicator : public QWidget
{
    Q_OBJECT
public:
    using Signature = std::shared_ptr<KWPDFDigitalSignature>;
    static constexpr int side = 60;

    explicit RZDigitalSignatureIndicator(std::vector<Signature> signatures, QWidget *parent = nullptr);
    static RZDigitalSignatureIndicator *indicatorWithSignatures(std::vector<Signature> signatures)
    {
        return new RZDigitalSignatureIndicator(std::move(signatures));
    }

    const std::vector<Signature> &signatures() const { return m_signatures; }
    void setClickHandler(std::function<void(const Signature &)> handler) { m_clickHandler = std::move(handler); }
    bool allValid() const { return m_allValid; }
    bool allValidAndTrusted() const { return m_allValidAndTrusted; }
    // 0 normal, 1 pointer over the triangle, 2 pressed.
    int state() const { return m_state; }
    QColor badgeColor() const;
    // One item per signature: the signer's e-mail address ("()" without one),
    // a check mark only for a valid signature of a trusted signer (the
    // item's data), and the signature's description as its tip.
    QMenu *signaturesMenu();
    // The closed triangle holding the top-right corner, in widget coordinates.
    const QPainterPath &backgroundPath() const { return m_backgroundPath; }
    bool mouseInside(const QPointF &point) const { return m_backgroundPath.contains(point); }
    QSize sizeHint() const override { return {side, side}; }

    static QColor trustedColor() { return QColor::fromRgbF(0.27f, 0.65f, 0.17f, 1.0f); }
    static QColor validColor();
    static QColor invalidColor() { return QColor::fromRgbF(0.85f, 0.13f, 0.18f, 1.0f); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setState(int state);
    void signatureMenuItemSelected(const Signature &signature);

    std::vector<Signature> m_signatures;
    std::function<void(const Signature &)> m_clickHandler;
    bool m_allValid = false;
    bool m_allValidAndTrusted = false;
    QPainterPath m_backgroundPath;
    int m_state = 0;
    bool m_hadMouseDownInside = false;
};
