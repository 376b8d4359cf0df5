#include "ocr/RZCorrectOCRTextViewController.h"

#include "foundation/RZLocalizedString.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

RZCorrectOCRTextViewController::RZCorrectOCRTextViewController(QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("RZCorrectOCRTextViewController"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("correctTextField"));
    m_cancel = new QPushButton(RZLocalizedString(QStringLiteral("Cancel")));
    m_apply = new QPushButton(RZLocalizedString(QStringLiteral("LedrinCorrectOCRTextApply")));
    m_apply->setDefault(true);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_cancel);
    layout->addWidget(m_apply);
    connect(m_apply, &QPushButton::clicked, this, &RZCorrectOCRTextViewController::apply);
    connect(m_cancel, &QPushButton::clicked, this, &RZCorrectOCRTextViewController::cancel);
    connect(m_field, &QLineEdit::returnPressed, this, &RZCorrectOCRTextViewController::apply);
    setWidthConstraint(m_width);
}

void RZCorrectOCRTextViewController::setWidthConstraint(int width)
{
    m_width = width;
    setFixedWidth(width);
}

bool RZCorrectOCRTextViewController::answer(bool applied)
{
    if (!m_completionHandler)
        return false;
    // Set first: the handler closes the popup, which must not answer again.
    m_didClose = true;
    const CompletionHandler handler = m_completionHandler;
    handler(applied, applied ? m_field->text() : QString());
    return true;
}

void RZCorrectOCRTextViewController::apply()
{
    answer(true);
}

void RZCorrectOCRTextViewController::cancel()
{
    answer(false);
}

void RZCorrectOCRTextViewController::popoverDidClose()
{
    if (!m_didClose)
        cancel();
}

void RZCorrectOCRTextViewController::showRelativeTo(const QRect &rect, QWidget *view)
{
    adjustSize();
    const QSize size(m_width, sizeHint().height());
    const QPoint topLeft = view->mapToGlobal(rect.topLeft());
    const QPoint bottomLeft = view->mapToGlobal(rect.bottomLeft());
    QPoint at(topLeft.x() + (rect.width() - size.width()) / 2, topLeft.y() - size.height());
    const QScreen *screen = view->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (available.isValid()) {
        if (at.y() < available.top())
            at.setY(bottomLeft.y() + 1);
        at.setX(qBound(available.left(), at.x(), std::max(available.left(), available.right() - size.width())));
    }
    move(at);
    show();
    m_field->setFocus(Qt::PopupFocusReason);
    m_field->selectAll();
}

void RZCorrectOCRTextViewController::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    popoverDidShow();
}

void RZCorrectOCRTextViewController::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    popoverDidClose();
}

void RZCorrectOCRTextViewController::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        hide();
        return;
    }
    QFrame::keyPressEvent(event);
}
