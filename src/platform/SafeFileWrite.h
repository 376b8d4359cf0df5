#pragma once

#include "platform/Error.h"

#include <QByteArrayList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace platform {

// The safe write of a file, for whoever saves: the new contents go into a
// fresh temporary file beside the target, flushed to disk and renamed over
// it, so the old file stays intact until the new one is complete (a write
// that fails or stops half-way leaves it as it was). Any thread.
class SafeFileWrite {
public:
    // Fills the temporary file at `path`; false with `error` when it could
    // not.
    using Filler = std::function<bool(const QString &path, Error *error)>;
    // The error of a failed write, from a line saying what went wrong.
    using Failure = std::function<Error(const QString &detail)>;

    // Whether the write may put its file in the place of one already there.
    enum class Placing { Replace, NewFileOnly };

    // Writes the file `url` names through `fill`. Only a regular file on
    // this computer is replaced (a link's target, not the link); an existing
    // target that is not writable is refused; the new file keeps the old
    // one's mode, group and user attributes. With NewFileOnly, a file at the
    // target (found there first or come meanwhile) is never replaced: the
    // write fails. Answers the file written, or nothing with the error
    // (failure's, or fill's own).
    static std::optional<QString> write(const QUrl &url, const Filler &fill, const Failure &failure,
                                        Error *error, Placing placing = Placing::Replace);
    // Writes `parts` one after another into the file at `path`.
    static bool writeParts(const QString &path, const QByteArrayList &parts, const Failure &failure,
                           Error *error);
    // Removes the temporary files that safe writes of `path` left behind
    // when they were interrupted (our naming, our own, no write holding
    // them); answers how many went.
    static int removeStaleTemporaries(const QString &path);
    // The same for every file of `folder` (one that only our own files are
    // written in).
    static int removeStaleTemporariesIn(const QString &folder);
};

} // namespace platform
