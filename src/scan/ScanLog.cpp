/*
 * Sends scanning messages to the application log while a user default allows it, looked up anew
 * for each message.
 */
#include "scan/ScanLog.h"

#include "foundation/KWLogging.h"
#include "platform/UserDefaults.h"

bool ledrin::ScanLogEnabled()
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("ScanLog"));
}

void ScanLog(const QString &message)
{
    if (ledrin::ScanLogEnabled())
        KWLog(QStringLiteral("[Scan] ") + message);
}
