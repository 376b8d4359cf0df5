/*
 * Shows the progress of a recognition or conversion and announces its verdict. A reset method puts
 * up the caption and restarts m_runProgress, which drives the bar; finishedDocument() then chooses
 * between sound, notice and alert. On failure the sound and the notice wait until the alert is
 * answered, or come at once when the document window is gone. The hooks in feedback() are shared
 * by all sheets and are looked up at the time they are needed.
 */
#include "ocr/RZOCRProgressSheet.h"

#include "foundation/RZLocalizedString.h"
#include "ocr/OCRSounds.h"
#include "platform/Alert.h"

namespace {

const char *const LowQualityHint =
    "This could be due to low-resolution, handwritten, or unusual input. If none of these apply, please send the "
    "document to Ledrin support so that we can look into it.";

} // namespace

RZOCRProgressSheet::Feedback &RZOCRProgressSheet::feedback()
{
    static Feedback hooks;
    return hooks;
}

RZOCRProgressSheet::RZOCRProgressSheet(QWidget *documentWindow)
    : platform::ProgressSheet(nullptr, documentWindow, RZLocalizedString(QStringLiteral("Cancel"))),
      m_documentWindow(documentWindow)
{
    setObjectName(QStringLiteral("RZOCRProgressSheet"));
    // m_runProgress is a member and does not exist until the base class has been constructed, so
    // it is attached here.
    m_runProgress.setCancellable(true);
    setProgress(&m_runProgress);
}

void RZOCRProgressSheet::showCaption(bool firstLine, const QString &caption)
{
    m_runProgress.restart(100);
    // The line not used is emptied, or the caption of an earlier run would stay beside the new
    // one.
    setTitle(firstLine ? caption : QString());
    m_runProgress.setText(firstLine ? QString() : caption);
}

void RZOCRProgressSheet::resetForOCRPage()
{
    showCaption(true, RZLocalizedString(QStringLiteral("Recognizing text on the page…")));
}

void RZOCRProgressSheet::resetForOCRDocument()
{
    showCaption(false, RZLocalizedString(QStringLiteral("Recognizing text in the document…")));
}

void RZOCRProgressSheet::resetForDetectingFormFields()
{
    showCaption(false, RZLocalizedString(QStringLiteral("LedrinDetectingFields")));
}

void RZOCRProgressSheet::resetForConvertingDocument()
{
    showCaption(false, RZLocalizedString(QStringLiteral("LedrinConvertDocument")));
}

void RZOCRProgressSheet::close()
{
    dismiss();
}

void RZOCRProgressSheet::finishedDocument(const QString &displayName, bool success, int messageType, bool cancelled,
                                          const QString &refusal)
{
    const Feedback &hooks = feedback();
    // Without a hook of its own the chosen recognition sound plays.
    const auto play = [](const std::function<void()> &sound, void (*chosen)()) {
        if (sound)
            sound();
        else
            chosen();
    };
    const auto notify = [](const QString &titleKey, const QString &infoKey, const QString &name) {
        if (feedback().notify)
            feedback().notify(RZLocalizedString(titleKey), RZLocalizedString(infoKey).arg(name));
    };
    // Stopped by the user: nothing to tell but the sound.
    if (cancelled) {
        // The cancel is looked at before `success`, so a stopped run posts no notice and shows no
        // alert whatever its result.
        play(hooks.failedSound, KWPlayOCRFailedSound);
        return;
    }
    if (success) {
        play(hooks.completedSound, KWPlayOCRCompletedSound);
        if (messageType == 1)
            notify(QStringLiteral("CREATE_FIELDS_COMPLETED_NOTIF_TITLE"),
                   QStringLiteral("CREATE_FIELDS_COMPLETED_NOTIF_INFO_TEXT"), displayName);
        else
            notify(QStringLiteral("OCR_COMPLETED_NOTIF_TITLE"), QStringLiteral("OCR_COMPLETED_NOTIF_INFO_TEXT"),
                   displayName);
        return;
    }
    platform::Alert alert;
    alert.style = platform::Alert::Style::Warning;
    // The numbers are read differently by outcome: 1 marks form fields after a success, 3 marks
    // them after a failure. `refusal` is used for 2 alone.
    switch (messageType) {
    case 1:
        alert.messageText = RZLocalizedString(QStringLiteral("OCRFailed"));
        alert.informativeText = RZLocalizedString(QStringLiteral("OCRFailedMsg"));
        break;
    case 2:
        alert.messageText = RZLocalizedString(QStringLiteral("Optical Character Recognition (OCR) failed"));
        // A page refused for what it is has that cause, not its quality.
        alert.informativeText = refusal.isEmpty() ? RZLocalizedString(QString::fromUtf8(LowQualityHint)) : refusal;
        break;
    case 3:
        alert.messageText = RZLocalizedString(QStringLiteral("CREATE_FIELDS_FAILED_NOTIF_TITLE"));
        alert.informativeText = RZLocalizedString(QStringLiteral("OCR_FAILED_NOTIF_INFO_TEXT")).arg(displayName);
        break;
    default:
        break;
    }
    alert.buttons = {RZLocalizedString(QStringLiteral("OK"))};
    // Captured by value and without `this`: it runs when the alert is answered, after this
    // function has returned and possibly after the sheet is deleted. The hooks are looked up again
    // at that moment.
    const auto after = [play, notify, messageType, displayName] {
        play(feedback().failedSound, KWPlayOCRFailedSound);
        if (messageType == 3)
            notify(QStringLiteral("CREATE_FIELDS_FAILED_NOTIF_TITLE"),
                   QStringLiteral("CREATE_FIELDS_FAILED_NOTIF_INFO_TEXT"), displayName);
        else
            notify(QStringLiteral("OCR_FAILED_NOTIF_TITLE"), QStringLiteral("OCR_FAILED_NOTIF_INFO_TEXT"),
                   displayName);
    };
    // The sheet is gone by now: the alert goes on the document window.
    if (m_documentWindow)
        alert.beginSheet(m_documentWindow, [after](int) { after(); });
    else
        after();
}
