#pragma once

// Where a file of the batch recognition window stands. `progress` carries
// the percentage done; `warning` is never stored: it is what a listed file
// without a recorded status shows. `stopped`: the batch was cancelled while
// the file was being recognised; it was left as it was.
struct OCRStatus {
    enum Kind { none, progress, success, error, stopped, warning };
    Kind kind = none;
    double value = 0;

    static OCRStatus inProgress(double percent) { return {progress, percent}; }
    bool operator==(const OCRStatus &other) const = default;
};
