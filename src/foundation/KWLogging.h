#pragma once

#include <QString>

class QTime;

// Diagnostic lines on standard error: "HH:mm:ss.SSS method:line - message".
// Lines written from several threads never interleave.
class KWLogging {
public:
    // The file name is accepted for the callers' convenience but not written.
    static void log(const QString &message, int lineNumber, const char *fileName, const char *methodName);
    // One line as log() writes it, ending in a line feed.
    static QString formatLine(const QTime &time, const QString &methodName, int lineNumber, const QString &message);
};

#define KWLog(message) KWLogging::log((message), __LINE__, __FILE__, __func__)
