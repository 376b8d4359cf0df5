/*
 * Shows a dialog without blocking, hands its result to the completion and then schedules its
 * deletion. An installed responder supplies the result instead, and the completion then runs
 * before begin() returns.
 */
#include "platform/Sheet.h"

#include <QDialog>

namespace platform {

namespace {
Sheet::Responder &responder()
{
    static Sheet::Responder r;
    return r;
}
} // namespace

void Sheet::begin(QDialog *dialog, QWidget *window, std::function<void(int)> completion)
{
    if (!dialog)
        return;
    // The flags are passed along because setParent() with a parent alone would make the dialog an
    // embedded child widget.
    if (window && dialog->parentWidget() != window)
        dialog->setParent(window, dialog->windowFlags() | Qt::Dialog);
    if (responder()) {
        const int result = responder()(dialog);
        // setResult() does not emit finished, so the completion is called by hand.
        dialog->setResult(result);
        if (completion)
            completion(result);
        dialog->deleteLater();
        return;
    }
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
    responder() = std::move(r);
}

bool Sheet::hasResponder()
{
    return bool(responder());
}

} // namespace platform
