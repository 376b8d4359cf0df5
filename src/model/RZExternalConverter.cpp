/*
 * Turns a document into PDF by running LibreOffice or Ghostscript on a private copy of it and
 * reading back the file the program writes. prepare() checks the input and the program and fills a
 * Job with its folder and command line. start() then runs the job from the event loop, while
 * wait() runs it in the calling thread; both judge the end with Job::result(). The event loop form
 * keeps its job and completion in m_job and m_completion, which finish() empties before it posts
 * the answer. The waiting form keeps its job local and shares only the cancel flag and the
 * settings with the other.
 */
#include "model/RZExternalConverter.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZDocumentTypes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using platform::Error;

namespace {

// Bytes of converter output kept for an error report. The tail is kept, not the start, so the last
// messages before a failure survive.
constexpr int OutputLimit = 8 * 1024;

// Guards the two strings of defaultProgramSetting(), since converters may be used from several
// threads.
QMutex &defaultsMutex()
{
    static QMutex mutex;
    return mutex;
}

// Answers a reference into shared state, so the caller must hold defaultsMutex() for as long as it
// uses it. An empty string means that no default was set.
QString &defaultProgramSetting(RZExternalConverter::Kind kind)
{
    static QString libreOffice;
    static QString ghostscript;
    return kind == RZExternalConverter::Kind::LibreOffice ? libreOffice : ghostscript;
}

// An absolute path to run, or empty when the program cannot be run.
QString resolveProgram(const QString &program)
{
    // A name with a slash is a path and is not searched for. It is made absolute because the
    // process later runs in another working folder, where a relative path would point elsewhere.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

// Lowercases a plain extension and answers an empty string for others: "DOCX" gives "docx", while
// "a/b" and "tar.gz" give nothing. The result becomes part of a file name, so slashes and dots
// must not get in.
QString safeExtension(const QString &extension)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    return plain.match(extension).hasMatch() ? extension.toLower() : QString();
}

// Empty parts are left out of the map, so a key that is present has text behind it.
Error makeError(qint64 code, const QString &description, const QString &reason = {},
                const QString &suggestion = {}, const QByteArray &output = {})
{
    QVariantMap info{{Error::LocalizedDescriptionKey, description}};
    if (!reason.isEmpty())
        info.insert(Error::LocalizedFailureReasonKey, reason);
    if (!suggestion.isEmpty())
        info.insert(Error::LocalizedRecoverySuggestionKey, suggestion);
    if (!output.isEmpty())
        info.insert(RZExternalConverterOutputKey, QString::fromLocal8Bit(output));
    return Error(RZExternalConverterErrorDomain, code, info);
}

// Serves two moments: prepare() finding no program to run, and result() seeing that the process
// never started.
Error missingProgramError(RZExternalConverter::Kind kind, const QString &displayName)
{
    if (kind == RZExternalConverter::Kind::LibreOffice) {
        return makeError(RZExternalConverter::ProgramMissing,
                         RZLocalizedString(QStringLiteral("LibreOffice is not installed, so “%1” cannot be opened."))
                             .arg(displayName),
                         {},
                         RZLocalizedString(QStringLiteral("Word documents are opened by converting them to PDF "
                                                          "with LibreOffice. Install LibreOffice Writer and try "
                                                          "again.")));
    }
    return makeError(RZExternalConverter::ProgramMissing,
                     RZLocalizedString(QStringLiteral("Ghostscript is not installed, so “%1” cannot be opened."))
                         .arg(displayName),
                     {},
                     RZLocalizedString(QStringLiteral("PostScript and EPS files are opened by converting them to "
                                                      "PDF with Ghostscript. Install Ghostscript and try again.")));
}

// Carries the general "user cancelled" domain and code instead of the converter's own, so a caller
// can tell a cancelled conversion from a failed one.
Error cancelledError()
{
    return Error(Error::CocoaDomain, Error::UserCancelled,
                 RZLocalizedString(QStringLiteral("The conversion to PDF was cancelled.")));
}

} // namespace

// One conversion: its private folder, the program and its arguments, and
// while it runs the process.
struct RZExternalConverter::Job {
    RZExternalConverter::Kind kind = RZExternalConverter::Kind::LibreOffice;
    // Removes the folder and its contents when destroyed. It is declared before the process, so it
    // is destroyed after it.
    std::unique_ptr<QTemporaryDir> folder;
    QString displayName;
    QString program;
    QStringList arguments;
    QString outputPath;
    std::unique_ptr<QProcess> process;
    std::unique_ptr<QTimer> timer;
    // Standard output and standard error together, because makeProcess() merges the channels.
    QByteArray output;
    int timeLimitMs = 0;
    // This flag and the next must be set before stop(): a killed program looks like a crashed one,
    // and only the flags tell result() why it ended.
    bool timedOut = false;
    bool cancelled = false;

    ~Job()
    {
        // A job from prepare() has no process until start() or wait() gives it one.
        if (!process)
            return;
        process->disconnect(); // nothing more is heard of this conversion
        if (process->state() != QProcess::NotRunning) {
            stop();
            // Waits for the killed program to end before the folder is removed. This can hold up
            // the destroying thread for as long as five seconds.
            process->waitForFinished(5000);
        }
    }

    // Kills the program and every helper it started (its process group).
    void stop()
    {
        if (!process || process->state() == QProcess::NotRunning)
            return;
        // The child leads its own session, so its process id is also its group id, and the
        // negative id reaches the whole group. The test for a positive id matters: kill() with 0
        // would signal this application's own group.
        const qint64 pid = process->processId();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        // Reaches the child even when it has not yet called setsid() and its group does not exist.
        process->kill();
    }

    // Trims only past twice the limit, so that not every small read copies the buffer. For
    // example, 16,000 bytes plus 1,000 make 17,000, more than 16,384, and are cut to the last
    // 8,192. The buffer may thus hold up to twice the limit, which is why result() cuts it again.
    void appendOutput(const QByteArray &more)
    {
        output += more;
        if (output.size() > 2 * OutputLimit)
            output = output.right(OutputLimit);
    }

    // The outcome once the program has ended (or never started).
    QByteArray result(Error *error) const
    {
        const QString name = RZExternalConverter::programDisplayName(kind);
        // Comes first because a cancelled program was killed and would otherwise be reported as a
        // crash; it also wins over a timeout.
        if (cancelled) {
            Error::assign(error, cancelledError());
            return {};
        }
        if (!process || process->error() == QProcess::FailedToStart) {
            Error::assign(error, missingProgramError(kind, displayName));
            return {};
        }
        // Must precede the exit status test for the same reason. The limit is rounded up to whole
        // seconds for the message: 1,500 ms reads as 2, and 120,000 ms as 120.
        if (timedOut) {
            Error::assign(error, makeError(TimedOut,
                                           RZLocalizedString(QStringLiteral("Converting “%1” to PDF took too long "
                                                                            "and was stopped."))
                                               .arg(displayName),
                                           RZLocalizedString(QStringLiteral("%1 did not finish within %2 seconds."))
                                               .arg(name)
                                               .arg((timeLimitMs + 999) / 1000),
                                           {}, output.right(OutputLimit)));
            return {};
        }
        const QString failed =
            RZLocalizedString(QStringLiteral("“%1” could not be converted to PDF.")).arg(displayName);
        if (process->exitStatus() == QProcess::CrashExit) {
            Error::assign(error, makeError(ConversionFailed, failed,
                                           RZLocalizedString(QStringLiteral("%1 stopped unexpectedly.")).arg(name),
                                           {}, output.right(OutputLimit)));
            return {};
        }
        if (process->exitCode() != 0) {
            Error::assign(error,
                          makeError(ConversionFailed, failed,
                                    RZLocalizedString(QStringLiteral("%1 ended with status %2.")).arg(name).arg(
                                        process->exitCode()),
                                    {}, output.right(OutputLimit)));
            return {};
        }
        // An exit status of 0 is not taken as proof of a result. A file that is missing or cannot
        // be opened reads as empty data, which fails the PDF test below just as foreign content
        // does.
        QFile file(outputPath);
        const QByteArray pdf = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (!RZDocumentTypes::isPDFData(pdf)) {
            Error::assign(error,
                          makeError(NoPDFProduced, failed,
                                    RZLocalizedString(QStringLiteral("%1 made no PDF from it. The file may be "
                                                                     "damaged or of another kind."))
                                        .arg(name),
                                    {}, output.right(OutputLimit)));
            return {};
        }
        return pdf;
    }
};

RZExternalConverter::RZExternalConverter(Kind kind, QObject *parent)
    : QObject(parent), m_kind(kind), m_timeLimitMs(defaultTimeLimit(kind))
{
}

// The completion is dropped, not called. An answer that finish() has already queued is lost too,
// since it is bound to this object. Destroying a running job kills its program and may wait for
// it.
RZExternalConverter::~RZExternalConverter()
{
    m_completion = nullptr;
    m_job.reset();
}

QString RZExternalConverter::programDisplayName(Kind kind)
{
    return kind == Kind::LibreOffice ? QStringLiteral("LibreOffice") : QStringLiteral("Ghostscript");
}

QString RZExternalConverter::program() const
{
    // Looked up at each call, so a converter without a program of its own follows later changes of
    // the default.
    return m_program.isEmpty() ? defaultProgram(m_kind) : m_program;
}

void RZExternalConverter::setProgram(const QString &program)
{
    m_program = program;
}

QString RZExternalConverter::defaultProgram(Kind kind)
{
    {
        // The lock covers only the setting; the inner block releases it before the search of the
        // path below.
        QMutexLocker lock(&defaultsMutex());
        if (!defaultProgramSetting(kind).isEmpty())
            return defaultProgramSetting(kind);
    }
    if (kind == Kind::Ghostscript)
        return QStringLiteral("gs");
    // Debian installs both names; other installations may have only one.
    return QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() ? QStringLiteral("libreoffice")
                                                                                : QStringLiteral("soffice");
}

// An empty program brings back the built-in choice of defaultProgram().
void RZExternalConverter::setDefaultProgram(Kind kind, const QString &program)
{
    QMutexLocker lock(&defaultsMutex());
    defaultProgramSetting(kind) = program;
}

int RZExternalConverter::defaultTimeLimit(Kind kind)
{
    return kind == Kind::LibreOffice ? 120 * 1000 : 60 * 1000;
}

// The result must be written as the input's base name plus ".pdf" in the output folder, because
// prepare() fixes that path in advance. LibreOffice names it so by itself; Ghostscript is told the
// name, so "input.ps" and "out" give "out/input.pdf".
QStringList RZExternalConverter::arguments(Kind kind, const QString &input, const QString &outputFolder,
                                           const QString &profileUrl)
{
    if (kind == Kind::LibreOffice) {
        // A profile of its own keeps the run apart from a LibreOffice the user has open, which
        // would otherwise take over the request.
        return {QStringLiteral("-env:UserInstallation=") + profileUrl,
                QStringLiteral("--headless"),
                QStringLiteral("--norestore"),
                QStringLiteral("--nolockcheck"),
                QStringLiteral("--convert-to"),
                QStringLiteral("pdf"),
                QStringLiteral("--outdir"),
                outputFolder,
                input};
    }
    // Without the batch and no-pause switches Ghostscript would wait for input between pages and
    // after the last one. The crop switch makes an EPS page as large as its bounding box.
    return {QStringLiteral("-q"),
            QStringLiteral("-dSAFER"),
            QStringLiteral("-dBATCH"),
            QStringLiteral("-dNOPAUSE"),
            QStringLiteral("-dEPSCrop"),
            QStringLiteral("-sDEVICE=pdfwrite"),
            QStringLiteral("-dEmbedAllFonts=true"),
            QStringLiteral("-sOutputFile=") + outputFolder + QLatin1Char('/') + QFileInfo(input).completeBaseName()
                + QStringLiteral(".pdf"),
            input};
}

QString RZExternalConverter::workFolder() const
{
    return m_job && m_job->folder ? m_job->folder->path() : QString();
}

bool RZExternalConverter::isRunning() const
{
    // Stays true after cancel() or a timeout until finish() drops the job. A waiting conversion
    // does not count, since its job is never stored here.
    return m_job != nullptr;
}

// A null `data` means that `path` is the source; otherwise `path` is ignored. On failure it fills
// `error` and answers null, and a folder already made goes with the job.
std::unique_ptr<RZExternalConverter::Job> RZExternalConverter::prepare(const QString &path, const QByteArray *data,
                                                                      const QString &extension,
                                                                      const QString &displayName,
                                                                      Error *error) const
{
    auto job = std::make_unique<Job>();
    job->kind = m_kind;
    job->timeLimitMs = m_timeLimitMs;
    job->displayName = !displayName.isEmpty() ? displayName
                       : data                 ? RZLocalizedString(QStringLiteral("Untitled"))
                                              : QFileInfo(path).fileName();
    // Tested before the program is looked for, so a missing document is reported as such even
    // where no converter is installed.
    if (!data) {
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable()) {
            Error::assign(error, Error(RZExternalConverterErrorDomain,
                                       info.exists() ? Error::FileReadNoPermission : Error::FileReadNoSuchFile,
                                       QVariantMap{{Error::LocalizedDescriptionKey,
                                                    RZLocalizedString(QStringLiteral("The file “%1” couldn’t be "
                                                                                     "opened."))
                                                        .arg(job->displayName)},
                                                   {Error::FilePathKey, path}}));
            return nullptr;
        }
    }
    job->program = resolveProgram(program());
    if (job->program.isEmpty()) {
        Error::assign(error, missingProgramError(m_kind, job->displayName));
        return nullptr;
    }

    // mkdtemp: a fresh folder only this user can enter.
    job->folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ledrin-convert-XXXXXX"));
    const QDir folder(job->folder->path());
    // Tries the file's own suffix, or the given extension for data, then the given extension, then
    // a default for the kind. A file named "report" passed to Ghostscript is thus copied as
    // "input.ps".
    QString ext = safeExtension(data ? extension : QFileInfo(path).suffix());
    if (ext.isEmpty())
        ext = safeExtension(extension);
    if (ext.isEmpty())
        ext = m_kind == Kind::LibreOffice ? QStringLiteral("doc") : QStringLiteral("ps");
    // The fixed base name keeps the user's file name off the command line, where one that starts
    // with a dash could pass for an option, and makes the name of the result known.
    const QString input = QStringLiteral("input.") + ext;
    // "out" receives the PDF, and "tmp" is what makeProcess() sets as TMPDIR. The chain stops at
    // the first step that fails.
    bool ready = job->folder->isValid() && folder.mkdir(QStringLiteral("out")) && folder.mkdir(QStringLiteral("tmp"));
    if (ready && data) {
        QFile copy(folder.filePath(input));
        // The flush is part of the test because a full disk may show only when buffered bytes are
        // written out.
        ready = copy.open(QIODevice::WriteOnly) && copy.write(*data) == data->size() && copy.flush();
    } else if (ready) {
        // The permissions are set anew so that the copy does not depend on those of the original,
        // which may be read-only.
        ready = QFile::copy(path, folder.filePath(input))
            && QFile::setPermissions(folder.filePath(input), QFile::ReadOwner | QFile::WriteOwner);
    }
    if (!ready) {
        Error::assign(error, Error(RZExternalConverterErrorDomain, Error::FileWriteUnknown,
                                   RZLocalizedString(QStringLiteral("“%1” could not be prepared for conversion to "
                                                                    "PDF."))
                                       .arg(job->displayName)));
        return nullptr;
    }
    // The profile setting takes a URL, not a path, so special characters in the temporary folder's
    // path have to be encoded.
    const QString profileUrl =
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("profile"))).toString(QUrl::FullyEncoded);
    // Input and output folder are relative to the private folder, the process's working folder.
    // The output path below is absolute because this application reads it from its own working
    // folder.
    job->arguments = arguments(m_kind, input, QStringLiteral("out"), profileUrl);
    job->outputPath = folder.filePath(QStringLiteral("out/input.pdf"));
    return job;
}

namespace {

// Runs in the private folder with its temporary files kept there too, as
// the leader of a new process group so that stopping it stops its helpers.
std::unique_ptr<QProcess> makeProcess(const QString &folder, const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), folder + QStringLiteral("/tmp"));
    process->setProcessEnvironment(environment);
    // With one merged channel, reading standard output alone collects the error messages too.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // A program that tries to read its input meets the end of file at once and does not hang.
    process->setStandardInputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed.
    // Job::stop() relies on the group this creates.
    process->setChildProcessModifier([] { ::setsid(); });
    return process;
}

} // namespace

// --- Asynchronous ------------------------------------------------------------------

void RZExternalConverter::convertFile(const QString &path, Completion completion, const QString &displayName)
{
    Error error;
    // start() is called even when prepare() answered null: it ends a running conversion and stores
    // the completion, through which finish() then reports the error.
    start(prepare(path, nullptr, QString(), displayName, &error), std::move(completion));
    if (!error.isNull())
        finish({}, error);
}

void RZExternalConverter::convertData(const QByteArray &data, const QString &extension, Completion completion,
                                      const QString &displayName)
{
    Error error;
    // prepare() has written the data to the private folder by the time start() runs, so the
    // caller's bytes are not needed afterwards.
    start(prepare(QString(), &data, extension, displayName, &error), std::move(completion));
    if (!error.isNull())
        finish({}, error);
}

void RZExternalConverter::start(std::unique_ptr<Job> job, Completion completion)
{
    if (m_job) {
        // The running conversion gives way; its completion hears of it.
        m_job->cancelled = true;
        finish({}, cancelledError());
    }
    // A request left over from an earlier conversion must not count for this one. The new
    // completion is stored only now because finish() above takes whatever is in m_completion.
    m_cancelRequested = false;
    m_completion = std::move(completion);
    if (!job)
        return; // finish() follows with the error of prepare()
    m_job = std::move(job);
    m_job->process = makeProcess(m_job->folder->path(), m_job->program, m_job->arguments);
    m_job->timer = std::make_unique<QTimer>();
    m_job->timer->setSingleShot(true);
    m_job->timer->setInterval(m_job->timeLimitMs);
    QProcess *process = m_job->process.get();
    connect(process, &QProcess::readyReadStandardOutput, this, &RZExternalConverter::readOutput);
    // Delivered from the event loop, not from inside the process's own signal,
    // so the job (and the process with it) can be destroyed there.
    connect(process, &QProcess::finished, this, &RZExternalConverter::onFinished, Qt::QueuedConnection);
    // A process that fails to start emits no finished signal, so this is the only way its end is
    // heard of. The call is queued because the error can arrive while start() is still running.
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            QMetaObject::invokeMethod(this, &RZExternalConverter::onFinished, Qt::QueuedConnection);
    });
    connect(m_job->timer.get(), &QTimer::timeout, this, &RZExternalConverter::onTimeout);
    m_job->timer->start();
    process->start();
}

void RZExternalConverter::readOutput()
{
    if (m_job && m_job->process)
        m_job->appendOutput(m_job->process->readAllStandardOutput());
}

void RZExternalConverter::onTimeout()
{
    if (!m_job)
        return;
    // Only marks and kills. The end of the process then leads through onFinished() to the timeout
    // error.
    m_job->timedOut = true;
    m_job->stop();
}

void RZExternalConverter::cancel()
{
    // This flag is what wait() polls, so a conversion waiting in another thread can be cancelled.
    // The function below handles the event loop form, whose completion still comes by way of
    // onFinished().
    m_cancelRequested = true;
    const auto cancelHere = [this] {
        if (m_job && m_completion) {
            m_job->cancelled = true;
            m_job->stop();
        }
    };
    // m_job and m_completion belong to this object's thread, so a call from another thread is
    // passed on to it.
    if (QThread::currentThread() == thread())
        cancelHere();
    else
        QMetaObject::invokeMethod(this, cancelHere, Qt::QueuedConnection);
}

void RZExternalConverter::onFinished()
{
    // A queued call can arrive after its job has gone or been replaced by one that is still
    // running; both cases are ignored here.
    if (!m_job || !m_job->process || m_job->process->state() != QProcess::NotRunning)
        return;
    // Collects what was written just before the end, so that an error report includes it.
    readOutput();
    Error error;
    const QByteArray pdf = m_job->result(&error);
    finish(pdf, error);
}

void RZExternalConverter::finish(const QByteArray &pdf, const Error &error)
{
    // The members are emptied before the answer is posted, so the completion can start another
    // conversion on this object.
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    // The private folder goes before anyone hears of the result.
    m_job.reset();
    if (!completion)
        return;
    // Never from within the call that started the conversion.
    QMetaObject::invokeMethod(
        this,
        [completion = std::move(completion), pdf, error] { completion(pdf, error); },
        Qt::QueuedConnection);
}

// --- Waiting -----------------------------------------------------------------------

QByteArray RZExternalConverter::convertFileAndWait(const QString &path, Error *error, const QString &displayName)
{
    Error e;
    std::unique_ptr<Job> job = prepare(path, nullptr, QString(), displayName, &e);
    if (!job) {
        Error::assign(error, e);
        return {};
    }
    return wait(std::move(job), error);
}

QByteArray RZExternalConverter::convertDataAndWait(const QByteArray &data, const QString &extension, Error *error,
                                                   const QString &displayName)
{
    Error e;
    std::unique_ptr<Job> job = prepare(QString(), &data, extension, displayName, &e);
    if (!job) {
        Error::assign(error, e);
        return {};
    }
    return wait(std::move(job), error);
}

// Needs no event loop: it polls where start() uses signals and a timer. It blocks its thread until
// the program has ended.
QByteArray RZExternalConverter::wait(std::unique_ptr<Job> job, Error *error)
{
    m_cancelRequested = false;
    job->process = makeProcess(job->folder->path(), job->program, job->arguments);
    QProcess &process = *job->process;
    process.start();
    // The time limit begins only once the program runs. If it does not start, result() reports the
    // program as missing.
    if (process.waitForStarted(-1)) {
        const QDeadlineTimer deadline(m_timeLimitMs);
        // waitForFinished() also answers false when the process has already ended, so the state is
        // tested as well. Each round lasts up to 100 ms, which bounds how late a cancel or an
        // expired limit is noticed.
        while (!process.waitForFinished(100) && process.state() != QProcess::NotRunning) {
            job->appendOutput(process.readAllStandardOutput());
            if (job->cancelled || job->timedOut)
                continue; // already stopped; waiting for the end
            if (m_cancelRequested.load())
                job->cancelled = true;
            else if (deadline.hasExpired())
                job->timedOut = true;
            else
                continue;
            // Reached only in the round that sets one of the flags; later rounds keep draining
            // output until the killed program is gone.
            job->stop();
        }
        job->appendOutput(process.readAllStandardOutput());
    }
    Error e;
    const QByteArray pdf = job->result(&e);
    // The PDF is already in memory, so the folder can be removed before the caller gets the
    // answer.
    job.reset();
    Error::assign(error, e);
    return pdf;
}
