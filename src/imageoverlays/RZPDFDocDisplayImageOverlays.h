#pragma once

#include "platform/CompanionTable.h"
#include "platform/NotificationToken.h"
#include "platform/Responder.h"

#include <QObject>
#include <QPointer>

class QAction;
class RZCropImageOverlayViewController;
class RZDeskewImageOverlayViewController;
class RZPDFDocDisplay;
class RZResampleImageOverlayViewController;

// The image bars of one document view: "resampleImage:", "cropImage:" and
// "deskewAndAdjustImage:" open them (each made on first use) in a document
// that may be modified. A selection change closes the resample and crop
// bars unless the crop bar is open (the user is dragging its rectangle);
// choosing the select-objects tool closes them too. Reached as
// RZPDFDocDisplayImageOverlays::of(view); main thread only.
class RZPDFDocDisplayImageOverlays : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayImageOverlays> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayImageOverlays(RZPDFDocDisplay &view);
    // Joins every new document view (once).
    static void install();

    void resampleImage();
    void cropImage();
    void deskewAndAdjustImage();
    // Closes the resample and crop bars when they are open.
    void hideOverlays();

    RZResampleImageOverlayViewController *resampleImageOverlayViewController();
    RZCropImageOverlayViewController *cropImageOverlayViewController();
    RZDeskewImageOverlayViewController *deskewImageOverlayViewController();

private:
    // Opens the bar when the document may be modified, else asks for the
    // owner password and opens it once given.
    void ifModifiable(QAction *sender, void (RZPDFDocDisplayImageOverlays::*open)());
    bool cropActive() const;

    RZPDFDocDisplay &m_view;
    QPointer<RZResampleImageOverlayViewController> m_resample;
    QPointer<RZCropImageOverlayViewController> m_crop;
    QPointer<RZDeskewImageOverlayViewController> m_deskew;
    platform::NotificationToken m_selectionChanged;
    platform::NotificationToken m_toolChanged;
};
