#include "model/RZPDFSaveProgress.h"

#include "kwpdf/KWPDFDocument.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <cmath>

RZPDFSaveProgress::RZPDFSaveProgress(QObject *engine)
{
    m_progress.setTotal(100);
    m_observer = platform::NotificationCenter::defaultCenter().addObserver(
        KWPDFDocumentSaveProgressNotification, engine, [this](const platform::Notification &note) {
            saveProgress(note.userInfo.value(KWPDFDocumentSavePercentage).toDouble());
        });
}

void RZPDFSaveProgress::saveProgress(double fraction)
{
    if (!std::isfinite(fraction))
        return;
    const qint64 percent = qint64(std::clamp(fraction, 0.0, 1.0) * 100);
    if (percent > m_progress.count())
        m_progress.setCount(percent);
}
