/*
 * Turns off the frame, the background fill and QScrollArea's own viewport painting.
 */
#include "widgets/RZScrollView.h"

RZScrollView::RZScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void RZScrollView::paintEvent(QPaintEvent *)
{
}
