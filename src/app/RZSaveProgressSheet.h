#pragma once

#include "platform/NotificationToken.h"

#include <QPointer>

class QObject;
class QProgressDialog;
class QWidget;

// The progress sheet of a long save: a progress bar on the document window
// fed by the save-progress notifications of one engine document. The value
// is in whole percent and never goes back. Main thread.
class RZSaveProgressSheet {
public:
    // Starts at 0 and observes `engine`'s save progress; shows the sheet on
    // `window` when one is given.
    RZSaveProgressSheet(QObject *engine, QWidget *window);
    // Stops observing and ends the sheet on the next pass of the event loop,
    // so the save's caller returns first.
    ~RZSaveProgressSheet();
    RZSaveProgressSheet(const RZSaveProgressSheet &) = delete;
    RZSaveProgressSheet &operator=(const RZSaveProgressSheet &) = delete;

    int value() const { return m_value; }
    // `fraction` of the save done (0 to 1).
    void saveProgress(double fraction);

private:
    int m_value = 0;
    QPointer<QProgressDialog> m_dialog;
    platform::NotificationToken m_observer;
};
