/*
 * Discards progress and asks the termination signal state afresh at every cancellation query.
 */
#include "model/RZPDFOpeningCookie.h"

#include "platform/TerminationSignals.h"

void RZPDFOpeningCookie::progressed(double fraction)
{
    Q_UNUSED(fraction);
}

bool RZPDFOpeningCookie::isCancelled() const
{
    return platform::TerminationSignals::received();
}
