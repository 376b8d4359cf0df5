/*
 * Builds the tab's widgets and connects them: the display is placed in the scroll area, is told of
 * that area and of the slider, and from then on only receives documents through
 * setRepresentedObject.
 */
#include "sidebars/thumbnails/RZThumbnailsViewController.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "widgets/RZBandedStyle.h"
#include "sidebars/thumbnails/RZPDFThumbDisplay.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

RZThumbnailsViewController::RZThumbnailsViewController(QWidget *parent)
    : RZViewController(parent), m_scrollArea(new QScrollArea(this)), m_thumbDisplay(new RZPDFThumbDisplay),
      m_slider(new QSlider(Qt::Horizontal, this))
{
    setTitle(RZLocalizedTitle(QStringLiteral("Thumbnails")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_scrollArea->setObjectName(QStringLiteral("thumbnailsScrollView"));
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *barStyle = new RZBandedStyle(QApplication::style()->name());
    // A widget does not take ownership of the style set on it, so the controller becomes its
    // parent and deletes it.
    barStyle->setParent(this);
    m_scrollArea->verticalScrollBar()->setStyle(barStyle);
    m_scrollArea->setWidget(m_thumbDisplay);
    m_thumbDisplay->setScrollArea(m_scrollArea);
    // The area does not resize its widget here, so the display watches the area's events, size
    // changes among them, to follow it.
    m_scrollArea->installEventFilter(m_thumbDisplay);
    m_slider->setObjectName(QStringLiteral("thumbnailsZoomSlider"));
    m_thumbDisplay->setZoomSlider(m_slider);
    layout->addWidget(m_scrollArea, 1);
    layout->addWidget(m_slider);
}

void RZThumbnailsViewController::setRepresentedObject(platform::Document *document)
{
    RZViewController::setRepresentedObject(document);
    // A document of another kind casts to null, so the display then gets no document.
    m_thumbDisplay->setDocument(qobject_cast<RZPDFDocument *>(document));
}
