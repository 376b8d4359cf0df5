#pragma once

#include <QString>

// Where a file of the batch recognition window stands. `progress` carries
// the percentage done; `warning` is never stored: it is what a listed file
// without a recorded status shows. `stopped`: the batch was cancelled while
// the file was being recognised; it was left as it was. `reason` says why
// a file ended in `error`, for the user.
struct OCRStatus {
    enum Kind { none, progress, success, error, stopped, warning };
    Kind kind = none;
    double value = 0;
    QString reason = {};

    static OCRStatus inProgress(double percent) { return {progress, percent, {}}; }
    bool operator==(const OCRStatus &other) const = default;
};
