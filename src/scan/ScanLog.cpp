#include "scan/ScanLog.h"

#include "foundation/KWLogging.h"
#include "platform/UserDefaults.h"

bool ScanLogEnabled()
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("ScanLog"));
}

void ScanLog(const QString &message)
{
    if (ScanLogEnabled())
        KWLog(QStringLiteral("[Scan] ") + message);
}
