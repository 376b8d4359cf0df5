/*
 * Turns three menu commands into image bars placed over a document view. A command first goes
 * through ifModifiable, which either calls the opening method at once or leaves a retry with the
 * password dialog. The opening method takes its bar from a getter that builds it when needed, then
 * adds it for the page in view; cropping also prepares the selection and its rectangle beforehand.
 * Two observers on the view's notifications lead to hideOverlays, which acts on bars that already
 * exist.
 */
#include "imageoverlays/RZPDFDocDisplayImageOverlays.h"

#include "imageoverlays/RZCropImageOverlayViewController.h"
#include "imageoverlays/RZDeskewImageOverlayViewController.h"
#include "imageoverlays/RZResampleImageOverlayViewController.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/ActionInfo.h"
#include "platform/NotificationCenter.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>

void RZPDFDocDisplayImageOverlays::install()
{
    // The flag is shared by the whole program, so a repeated call registers no second maker.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayImageOverlays>(RZPDFDocDisplay::CompanionPlace::Panels);
}

RZPDFDocDisplayImageOverlays::RZPDFDocDisplayImageOverlays(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayImageOverlays"));
    // Enabling comes from the view's menu rules.
    addCommands({
        {QStringLiteral("resampleImage:"),
         {[this](QAction *sender) { ifModifiable(sender, &RZPDFDocDisplayImageOverlays::resampleImage); }, {}}},
        {QStringLiteral("cropImage:"),
         {[this](QAction *sender) { ifModifiable(sender, &RZPDFDocDisplayImageOverlays::cropImage); }, {}}},
        {QStringLiteral("deskewAndAdjustImage:"),
         {[this](QAction *sender) { ifModifiable(sender, &RZPDFDocDisplayImageOverlays::deskewAndAdjustImage); },
          {}}},
    });
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    m_selectionChanged = center.addObserver(RZPDFDocDisplaySelectionChangedNotification, &view,
                                            [this](const auto &) {
                                                if (!cropActive())
                                                    hideOverlays();
                                            });
    // Unlike the selection observer, this one does not spare an open crop bar: going back to
    // selecting objects ends the cropping. Other tools leave the bars as they are.
    m_toolChanged = center.addObserver(RZPDFDocDisplayToolChangedNotification, &view, [this](const auto &) {
        if (m_view.toolPalette().paletteState() == RZPDFDocDisplayPalette::SelectObjects)
            hideOverlays();
    });
}

void RZPDFDocDisplayImageOverlays::ifModifiable(QAction *sender, void (RZPDFDocDisplayImageOverlays::*open)())
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    // The bars change the pictures of the document, with nothing selected
    // every picture of the page or of the document: the owner password is
    // asked for first, and the command runs again once it is given.
    if (!document->canModify()) {
        // The password dialog may answer after this object or the action is gone, so the retry
        // holds both weakly. It goes through ifModifiable again instead of calling open directly,
        // so canModify is tested afresh.
        QPointer<RZPDFDocDisplayImageOverlays> self(this);
        QPointer<QAction> again(sender);
        m_view.permissions().showPermissionsDisallowDialog(platform::actionShownTitle(sender), [self, again, open] {
            if (self)
                self->ifModifiable(again, open);
        });
        return;
    }
    (this->*open)();
}

bool RZPDFDocDisplayImageOverlays::cropActive() const
{
    return m_crop && m_crop->isActive();
}

RZResampleImageOverlayViewController *RZPDFDocDisplayImageOverlays::resampleImageOverlayViewController()
{
    // The pointer turns null when the bar is destroyed, so a later command builds a new one. The
    // view is its parent and owns it; the other two getters work alike.
    if (!m_resample)
        m_resample = new RZResampleImageOverlayViewController(&m_view);
    return m_resample;
}

RZCropImageOverlayViewController *RZPDFDocDisplayImageOverlays::cropImageOverlayViewController()
{
    if (!m_crop)
        m_crop = new RZCropImageOverlayViewController(&m_view);
    return m_crop;
}

RZDeskewImageOverlayViewController *RZPDFDocDisplayImageOverlays::deskewImageOverlayViewController()
{
    if (!m_deskew)
        m_deskew = new RZDeskewImageOverlayViewController(&m_view);
    return m_deskew;
}

void RZPDFDocDisplayImageOverlays::hideOverlays()
{
    // The members are read directly, since the getters would build a bar just to close it.
    if (m_resample)
        m_resample->cancelIfActive();
    if (m_crop)
        m_crop->cancelIfActive();
}

void RZPDFDocDisplayImageOverlays::resampleImage()
{
    resampleImageOverlayViewController()->addTo(&m_view, m_view.startingPageInView());
}

void RZPDFDocDisplayImageOverlays::cropImage()
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    const RZPDFImprintPtr picture = selection.imageToCrop();
    if (!picture)
        return;
    // A locked page picture is taken into the selection the crop works on.
    if (!selection.hasSelection())
        selection.select({picture});
    // The rectangle starts as the picture's full bounds, so nothing is cut until the user changes
    // it. The bar is added last, when tool, selection and rectangle are already in place.
    const QRectF bounds = picture->bounds();
    // Rectangle mode with the object still selected, the rectangle on it.
    m_view.toolPalette().setPaletteItemSelectsRect(false);
    selection.setHasSelectionRect(true);
    selection.setSelectionRect(bounds);
    m_view.update();
    cropImageOverlayViewController()->addTo(&m_view, m_view.startingPageInView());
}

void RZPDFDocDisplayImageOverlays::deskewAndAdjustImage()
{
    deskewImageOverlayViewController()->addTo(&m_view, m_view.startingPageInView());
}
