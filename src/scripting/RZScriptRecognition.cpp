/*
 * Starts text recognition in the first window of the document that holds a display view. A waiting
 * D-Bus call is answered with an error from one of the early exits, or later with the run's
 * verdict; without a call, refusals stay silent.
 */
#include "scripting/RZScriptRecognition.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "ocr/RZPDFDocDisplayOCR.h"
#include "scripting/RZScriptingBus.h"
#include "view/RZPDFDocDisplay.h"
#include "platformwindow/DocumentWindows.h"

#include <QWidget>

void RZScriptRecognizeText(RZPDFDocument *document, int first, int count, const std::optional<QDBusMessage> &call,
                           const QDBusConnection &bus)
{
    QDBusConnection connection = bus;
    const auto refuse = [&](int number, const QString &message) {
        if (call)
            connection.send(RZScriptingBus::errorReply(*call, number, message));
    };
    if (!document->canModify()) {
        refuse(RZPDFDocumentScripting::ScriptSecurityError,
               RZLocalizedString(QStringLiteral("The document's permissions do not allow changing it.")));
        return;
    }
    RZPDFDocDisplay *view = nullptr;
    for (QWidget *window : platform::widgetWindows(*document))
        if ((view = window->findChild<RZPDFDocDisplay *>()))
            break;
    if (!view) {
        refuse(RZPDFDocumentScripting::ScriptNoSuchObjectError,
               RZLocalizedString(QStringLiteral("The document has no window to recognize its text in.")));
        return;
    }
    RZPDFDocDisplayOCR &ocr = RZPDFDocDisplayOCR::of(*view);
    if (!ocr.recognizePages(first, count, false)) {
        refuse(RZPDFDocumentScripting::ScriptParameterError,
               RZLocalizedString(QStringLiteral("The text cannot be recognized now.")));
        return;
    }
    if (!call)
        return;
    const QDBusMessage message = *call;
    // The verdict comes after this function has returned, so the lambda holds its own copies of
    // the message and the connection. Single-shot keeps the verdict of a later run from answering
    // the same call again, and `ocr` as context drops the connection with it.
    QObject::connect(
        &ocr, &RZPDFDocDisplayOCR::recognitionVerdict, &ocr,
        [message, connection](bool success, int, bool) mutable {
            connection.send(message.createReply(QVariant(success)));
        },
        Qt::SingleShotConnection);
}
