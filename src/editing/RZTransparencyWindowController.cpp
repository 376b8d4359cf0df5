/*
 * Wraps the view controller in a dialog and turns the way the dialog ended into a completion call.
 * setImageRep() comes before beginSheet(), so that there is an image to edit and hand back.
 */
#include "editing/RZTransparencyWindowController.h"

#include "foundation/RZLocalizedString.h"
#include "platformwindow/Sheet.h"
#include "editing/RZTransparencyViewController.h"

#include <QVBoxLayout>

RZTransparencyWindowController::RZTransparencyWindowController(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(RZLocalizedString(QStringLiteral("Make Transparent")));
    m_contentViewController = new RZTransparencyViewController(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_contentViewController);
}

void RZTransparencyWindowController::setImageRep(const QImage &image)
{
    m_contentViewController->setImageRep(image);
}

void RZTransparencyWindowController::beginSheet(QWidget *window, Completion completion)
{
    // The lambda reaches the view controller through this, so it has to run before the sheet
    // deletes the dialog.
    platform::Sheet::begin(this, window, [this, completion = std::move(completion)](int returnCode) {
        // Taken in either case, so the sheet lets go of its images at once.
        QImage edited = m_contentViewController->getAndReleaseImageRep();
        // Calling an empty std::function would throw.
        if (!completion)
            return;
        // Any code but the 1 from makeTransparent() counts as cancelled.
        if (returnCode == 1)
            completion(std::move(edited));
        else
            completion(std::nullopt);
    });
}
