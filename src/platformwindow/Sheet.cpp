/*
 * Brings a dialog to its result code by one of two paths: an installed responder answers at once,
 * or the dialog is shown and its finished signal delivers the code later. On both, the completion
 * runs before the deferred deletion, so it can still read the dialog.
 */
#include "platformwindow/Sheet.h"

#include "platformwindow/WindowRoom.h"

#include <QDialog>

namespace platform {

namespace {
Sheet::Responder &installed()
{
    static Sheet::Responder r;
    return r;
}
} // namespace

void Sheet::begin(QDialog *dialog, QWidget *window, std::function<void(int)> completion)
{
    if (!dialog)
        return;
    // The flags are passed along because setParent() without them would turn the dialog into a
    // child embedded in the window.
    if (window && dialog->parentWidget() != window)
        dialog->setParent(window, dialog->windowFlags() | Qt::Dialog);
    if (installed()) {
        const int result = installed()(dialog);
        dialog->setResult(result);
        if (completion)
            completion(result);
        dialog->deleteLater();
        return;
    }
    WindowRoom::makeRoomForTitle(dialog);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion](int result) {
        if (completion)
            completion(result);
        dialog->deleteLater();
    });
    if (window) {
        dialog->open(); // window-modal
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    }
}

void Sheet::setResponder(Responder r)
{
    installed() = std::move(r);
}

bool Sheet::hasResponder()
{
    return bool(installed());
}

Sheet::Responder Sheet::responder()
{
    return installed();
}

} // namespace platform
