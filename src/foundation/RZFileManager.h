#pragma once

#include "platform/Error.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace rzfilemanager {

// Called with each item; setting *stop ends the whole walk.
using FileBlock = std::function<void(const QUrl &url, bool *stop)>;

// Offers `url` itself when it is a file, or every item below it when it is a
// folder (files and subfolders, a subfolder after its contents), each exactly
// once, whose extension is in `types` (std::nullopt: all items). Hidden items
// are skipped; symbolic links are followed, to the item they point at, and a
// folder reached twice (a link loop) is walked once. Answers true when the walk
// ended without an error and without a stop; an error is described in
// *error when given.
bool enumerateFilesAtURL(const QUrl &url, const std::optional<QStringList> &types,
                         platform::Error *error, const FileBlock &block);

} // namespace rzfilemanager
