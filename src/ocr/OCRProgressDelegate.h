#pragma once

#include <QString>

class QWidget;
namespace platform {
class Progress;
}

// The receiver of a recognition run, a form-field detection or a local
// conversion: the progress sheet over the document window, or the batch
// window. Called on the main thread; the run's workers poll its progress's
// cancel flag.
class OCRProgressDelegate
{
public:
    virtual ~OCRProgressDelegate() = default;
    virtual void resetForDetectingFormFields() = 0;
    virtual void resetForOCRDocument() = 0;
    virtual void resetForOCRPage() = 0;
    virtual void resetForConvertingDocument() = 0;
    // The run is over.
    virtual void close() = 0;
    // The verdict of a recognition or detection run (`cancelled`: the user
    // stopped it; it is then never a success). `refusal` says why a page was
    // not recognised when that is known (the page is too tall, say).
    virtual void finishedDocument(const QString &displayName, bool success, int messageType, bool cancelled,
                                  const QString &refusal) = 0;
    // The run's percent done (of 100) and the person's Cancel.
    virtual platform::Progress &runProgress() = 0;
    // The window shown over the document window while the run lasts.
    virtual QWidget *windowForSheet() = 0;
};
