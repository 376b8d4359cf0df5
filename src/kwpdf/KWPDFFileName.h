#pragma once

#include <QString>

namespace kwpdf {
// A stored name made safe to use as a file name: its last path component,
// without control characters; never empty, "." or "..".
QString safeFileName(const QString &name);
}
