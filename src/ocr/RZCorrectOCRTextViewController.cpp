/*
 * Wires a word-correction popup: the buttons, Return and Escape all lead to answer(), which calls
 * the completion handler with the verdict. m_didClose records that an answer was given, so the
 * hide that follows does not produce a second one. Showing the popup clears the flag, which lets
 * one popup serve several words in turn.
 */
#include "ocr/RZCorrectOCRTextViewController.h"

#include "foundation/RZLocalizedString.h"
#include "widgets/RZPopoverPlacement.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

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
    // Called through a copy: the handler may replace m_completionHandler or delete the popup, and
    // the function being run must outlive that. Nothing after the call touches a member.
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
    // A hide ends here; the flag tells a click outside, still unanswered, from a close that the
    // handler or Escape caused.
    if (!m_didClose)
        cancel();
}

void RZCorrectOCRTextViewController::showRelativeTo(const QRect &rect, QWidget *view)
{
    RZShowPopover(this, QRect(view->mapToGlobal(rect.topLeft()), rect.size()), RZPopoverSide::Above, 0, true);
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
        // Answered before hiding, so that hideEvent() finds m_didClose set and does not cancel a
        // second time.
        cancel();
        hide();
        return;
    }
    QFrame::keyPressEvent(event);
}
