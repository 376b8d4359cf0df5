#pragma once

#include "ocr/OCRProgressDelegate.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress sheet of recognition and conversion: two caption lines
// (exactly one shows: a one-page recognition on the first, every other kind
// of run on the second), a bar and Cancel, window-modal over the document
// window. At the verdict it plays the recognition sound, posts a desktop
// notification and, on failure, shows an alert on the document window.
class RZOCRProgressSheet : public QDialog, public OCRProgressDelegate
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
    void setProgressValue(int percent) override;
    int progressValue() const override;
    bool isCancelled() const override { return m_cancelled.load(); }
    QWidget *windowForSheet() override { return this; }

    // Shows the sheet over its document window.
    void present();
    void doCancel();

    QLabel *documentText() const { return m_documentText; }
    QLabel *pageText() const { return m_pageText; }
    QProgressBar *progressIndicator() const { return m_progress; }
    QPushButton *cancelButton() const { return m_cancel; }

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
    void reset();
    void showCaption(bool firstLine, const QString &caption);

    QPointer<QWidget> m_documentWindow;
    QLabel *m_documentText = nullptr;
    QLabel *m_pageText = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
    std::atomic<bool> m_cancelled{false};
};
