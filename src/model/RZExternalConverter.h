#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QProcess;
class QTimer;

// Domain of the conversion errors; the codes are RZExternalConverter::ErrorCode,
// or platform::Error's file codes for the input and work files.
inline const QString RZExternalConverterErrorDomain = QStringLiteral("RZExternalConverterErrorDomain");
// User-info key of an error: the last lines the program printed.
inline const QString RZExternalConverterOutputKey = QStringLiteral("RZExternalConverterOutput");

// Turns a file into PDF with an outside program: LibreOffice for word
// processing files, Ghostscript for PostScript. The program works on a copy
// of the input in a private folder of its own (mode 0700, removed as soon as
// the conversion ends, whatever the outcome), is started with an argument
// list and never through a shell, runs in a process group of its own so that
// a time limit or a cancel stops it and every helper it started, and reports
// every failure as one error value.
//
// One conversion at a time per converter. The asynchronous form waits in the
// event loop of the converter's thread (the main thread for the
// application); the waiting forms block and belong on worker threads.
class RZExternalConverter : public QObject
{
    Q_OBJECT

public:
    enum class Kind { LibreOffice, Ghostscript };
    enum ErrorCode : qint64 {
        ProgramMissing = 1,   // the program is not installed or cannot be run
        ConversionFailed = 2, // it ended with an error or crashed
        TimedOut = 3,         // it ran past the time limit and was stopped
        NoPDFProduced = 4,    // it ended well but left no PDF
    };
    // pdfData is empty exactly when error is not null.
    using Completion = std::function<void(const QByteArray &pdfData, const platform::Error &error)>;

    explicit RZExternalConverter(Kind kind, QObject *parent = nullptr);
    // A conversion still running is stopped, its completion not called.
    ~RZExternalConverter() override;

    Kind kind() const { return m_kind; }
    // The program's name as users know it ("LibreOffice", "Ghostscript").
    static QString programDisplayName(Kind kind);

    // The program run: the one set on this converter, else the default of
    // its kind.
    QString program() const;
    void setProgram(const QString &program);
    // The default program of a kind: a path or a name looked up on PATH
    // ("soffice", then "libreoffice"; "gs"). Settable for installations that
    // keep the program elsewhere and for tests; empty restores the lookup.
    static QString defaultProgram(Kind kind);
    static void setDefaultProgram(Kind kind, const QString &program);

    // Milliseconds the program may run (a fresh LibreOffice profile alone
    // takes a few seconds).
    int timeLimit() const { return m_timeLimitMs; }
    void setTimeLimit(int milliseconds) { m_timeLimitMs = milliseconds; }
    static int defaultTimeLimit(Kind kind);

    // The arguments for converting `input` into `outputFolder` (relative names
    // work: the program runs in the private folder); `profileUrl` is the
    // private LibreOffice profile.
    static QStringList arguments(Kind kind, const QString &input, const QString &outputFolder,
                                 const QString &profileUrl);

    // --- Asynchronous ------------------------------------------------------------
    // The completion is called once, later, on this converter's thread, unless
    // the converter is destroyed first. Starting another conversion cancels
    // the running one. `displayName` names the document in error messages
    // (the file name by default); `extension` tells the program what the data
    // is ("docx", "eps"...).
    void convertFile(const QString &path, Completion completion, const QString &displayName = {});
    void convertData(const QByteArray &data, const QString &extension, Completion completion,
                     const QString &displayName = {});
    bool isRunning() const;
    // Stops the running conversion (from any thread); its completion gets a
    // user-cancelled error.
    void cancel();

    // --- Waiting -----------------------------------------------------------------
    // The same, returning when the program has ended. Not on the main thread.
    QByteArray convertFileAndWait(const QString &path, platform::Error *error, const QString &displayName = {});
    QByteArray convertDataAndWait(const QByteArray &data, const QString &extension, platform::Error *error,
                                  const QString &displayName = {});

    // The private folder of the running conversion; empty when none runs.
    QString workFolder() const;

private:
    struct Job;

    std::unique_ptr<Job> prepare(const QString &path, const QByteArray *data, const QString &extension,
                                 const QString &displayName, platform::Error *error) const;
    void start(std::unique_ptr<Job> job, Completion completion);
    void onFinished();
    void onTimeout();
    void readOutput();
    void finish(const QByteArray &pdf, const platform::Error &error);
    QByteArray wait(std::unique_ptr<Job> job, platform::Error *error);

    Kind m_kind;
    QString m_program;
    int m_timeLimitMs;
    std::unique_ptr<Job> m_job;
    Completion m_completion;
    std::atomic<bool> m_cancelRequested{false};
};
