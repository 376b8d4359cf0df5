#pragma once

#include "ocr/RZCorrectOCRTextViewController.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QObject>
#include <QPointer>

class RZPDFDocDisplay;

// Correcting one recognised word in place ("doCorrectOCRText:"): for a
// text selection on the editing page that is recognised text, a popup
// over it shows the selected characters; applying replaces them on the
// page through the page-text edit (one Undo step), cancelling or clicking
// elsewhere changes nothing. Reached as of(view); main thread only.
class RZPDFDocDisplayOCRCorrection : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayOCRCorrection>
{
    Q_OBJECT
public:
    explicit RZPDFDocDisplayOCRCorrection(RZPDFDocDisplay &view);

    // Opens the popup; false when it does not apply (no permission, no
    // selection, or the selection is not recognised text).
    bool doCorrectOCRText();
    // Whether the editing page's selection is recognised text.
    bool selectionIsOCRText() const;
    // The popup while it shows, else null.
    RZCorrectOCRTextViewController *correctOCRTextPopover() const { return m_popover; }

    // The popup is as wide as the selection on the screen, at least 150.
    static int popoverWidth(double scale, double selectionWidth);

private:
    RZPDFDocDisplay &m_view;
    QPointer<RZCorrectOCRTextViewController> m_popover;
};
