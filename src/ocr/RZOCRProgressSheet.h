#pragma once

#include "ocr/OCRProgressDelegate.h"
#include "platform/Progress.h"
#include "platformwindow/ProgressSheet.h"

#include <functional>

// The progress sheet of recognition and conversion over the document
// window: exactly one caption line shows (a one-page recognition on the
// title line, every other kind of run on the text line), then the bar and
// Cancel. At the verdict it plays the recognition sound, posts a desktop
// notification and, on failure, shows an alert on the document window.
class RZOCRProgressSheet : public platform::ProgressSheet, public OCRProgressDelegate
{
    Q_OBJECT
public:
    explicit RZOCRProgressSheet(QWidget *documentWindow);

    void resetForDetectingFormFields() override;
    void resetForOCRDocument() override;
    void resetForOCRPage() override;
    void resetForConvertingDocument() override;
    void close() override;
    void finishedDocument(const QString &displayName, bool success, int messageType, bool cancelled,
                          const QString &refusal) override;
    platform::Progress &runProgress() override { return m_runProgress; }
    QWidget *windowForSheet() override { return this; }

    // What the verdict does besides the alert, replaceable (tests record it;
    // the application routes notices to its notification service). A sound
    // left unset plays the one chosen in the preferences.
    struct Feedback {
        std::function<void()> completedSound;
        std::function<void()> failedSound;
        std::function<void(const QString &title, const QString &info)> notify;
    };
    static Feedback &feedback();

private:
    void showCaption(bool firstLine, const QString &caption);

    QPointer<QWidget> m_documentWindow;
    platform::Progress m_runProgress;
};
