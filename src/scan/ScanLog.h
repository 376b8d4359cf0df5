#pragma once

#include <QString>

// The scanning log: written with the prefix "[Scan] " when the user default
// "ScanLog" is on, nothing otherwise. Any thread.
void ScanLog(const QString &message);
namespace ledrin {
// Whether ScanLog writes.
bool ScanLogEnabled();
} // namespace ledrin
