#pragma once

#include <QtGlobal>

class QObject;

// What a recognition link reports to, and asks of, the run that owns it.
// Called on the link's worker thread: an implementation moves what it shows
// to the main thread itself.
class RZProgressExtensions
{
public:
    virtual ~RZProgressExtensions() = default;
    virtual void setProgress(float percent, int idNumber) = 0;
    virtual void setConvertProgress(float fraction, int idNumber) = 0;
    virtual bool isCancelled(QObject *sender) = 0;
    virtual void launchedOCRProcess(qint64 processIdentifier, int idNumber) = 0;
};
