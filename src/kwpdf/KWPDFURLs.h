#pragma once

#include <QString>

// Path conveniences for file destinations.
namespace kwpdfurl {
// The path of `file` relative to the folder of `base` (a file), with "../"
// steps where needed; `file` unchanged when either is not absolute.
QString pathStringRelativeToFileURL(const QString &file, const QString &base);
} // namespace kwpdfurl
