#pragma once

#include "platform/NotificationToken.h"
#include "platform/Progress.h"

class QObject;

// How far one save is, in whole percent of 100, fed by the save-progress
// notifications of one engine document; it never goes back. Main thread.
class RZPDFSaveProgress {
public:
    explicit RZPDFSaveProgress(QObject *engine);
    RZPDFSaveProgress(const RZPDFSaveProgress &) = delete;
    RZPDFSaveProgress &operator=(const RZPDFSaveProgress &) = delete;

    platform::Progress &progress() { return m_progress; }
    int value() const { return int(m_progress.count()); }
    // `fraction` of the save done (0 to 1).
    void saveProgress(double fraction);

private:
    platform::Progress m_progress;
    platform::NotificationToken m_observer;
};
