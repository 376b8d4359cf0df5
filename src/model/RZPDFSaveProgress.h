#pragma once

#include "kwpdf/KWPDFCookie.h"
#include "platform/Progress.h"

// How far one save is, in whole percent of 100: the cookie handed into the
// engine's writing, which tells the progress the sheet shows straight from
// the writer and never goes back; cancelling the progress stops the
// writing. Main thread.
class RZPDFSaveProgress : public KWPDFCookie {
public:
    RZPDFSaveProgress();
    RZPDFSaveProgress(const RZPDFSaveProgress &) = delete;
    RZPDFSaveProgress &operator=(const RZPDFSaveProgress &) = delete;

    platform::Progress &progress() { return m_progress; }
    int value() const { return int(m_progress.count()); }
    // `fraction` of the save done (0 to 1).
    void progressed(double fraction) override;
    bool isCancelled() const override { return m_progress.isCancelled(); }

private:
    platform::Progress m_progress;
};
