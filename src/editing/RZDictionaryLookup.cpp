/*
 * Runs a look-up as a chain of asynchronous steps: sdcv, dict, the dictd databases, and last a
 * question to sdcv for its list of dictionaries. Each step hands on from its completion handler,
 * or directly when its program is not installed, and the chain ends in finish(). start() resets
 * the state the steps share and cuts off the chain before it: a running program is disconnected
 * and killed, while a database read, which cannot be stopped, is recognised by its generation and
 * ignored.
 */
#include "editing/RZDictionaryLookup.h"
#include "editing/RZDictdDatabase.h"

#include "platform/UserDefaults.h"

#include <QFutureWatcher>
#include <QProcess>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>

#include <memory>

namespace {

QString sdcvProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("sdcv"));
}

QString dictProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("dict"));
}

// dict's exit statuses: 20 no match, 21 only near matches (a dictionary
// answered); 41 no server reached.
constexpr int dictNoMatch = 20;
constexpr int dictNearMatches = 21;
constexpr int dictNoServer = 41;

} // namespace

RZDictionaryLookup::RZDictionaryLookup(QObject *parent) : QObject(parent) {}

RZDictionaryLookup::~RZDictionaryLookup()
{
    // The program is stopped without its answer reaching a half-gone object.
    if (m_process) {
        m_process->disconnect(this);
        delete m_process;
    }
}

bool RZDictionaryLookup::dictionaryInstalled()
{
    // The folder is listed only when neither program is on the path. An installed sdcv counts even
    // if it has no dictionaries.
    return !sdcvProgram().isEmpty() || !dictProgram().isEmpty()
           || !RZDictdDatabase::databasesIn(databaseFolder()).empty();
}

QString RZDictionaryLookup::databaseFolder()
{
    const QVariant folder = platform::UserDefaults::standardUserDefaults().objectForKey(databaseFolderKey());
    // A setting that is valid but empty is kept, and databasesIn() finds no databases for an empty
    // folder.
    return folder.isValid() ? folder.toString() : QStringLiteral("/usr/share/dictd");
}

void RZDictionaryLookup::start(const QString &word)
{
    // Disconnected before it is killed: its finished() would otherwise call the old reply, which
    // would carry the earlier chain on into the new look-up.
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->deleteLater();
    }
    // From here on, a database read begun for an earlier word no longer matches and its result is
    // dropped.
    ++m_generation;
    m_word = word;
    m_sdcv = sdcvProgram();
    m_dict = dictProgram();
    m_outcome = Outcome::Pending;
    m_entries.clear();
    m_dictionaryAnswered = false;
    m_noServer = false;
    askSdcv();
}

void RZDictionaryLookup::run(const QString &program, const QStringList &arguments, Reply reply)
{
    auto *process = new QProcess(this);
    m_process = process;
    connect(process, &QProcess::finished, this,
            [process, reply](int exitCode, QProcess::ExitStatus status) {
                // Anything past the limit is discarded with the process. JSON cut off this way
                // does not parse and so counts as no answer.
                const QByteArray out = process->read(longestAnswer);
                process->deleteLater();
                // A crash is reported as -1, which no handler takes for an answer.
                reply(status == QProcess::NormalExit ? exitCode : -1, out);
            });
    connect(process, &QProcess::errorOccurred, this, [process, reply](QProcess::ProcessError error) {
        // A crash also arrives through finished(), so answering it here would call the reply
        // twice. A program that failed to start never emits finished(), and this is its only
        // reply.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        reply(-1, {});
    });
    // A program that tries to read input meets the end of the file instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    // Only what the program prints as its answer; its complaints stay out.
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, arguments, QIODevice::ReadOnly);
}

void RZDictionaryLookup::askSdcv()
{
    if (m_sdcv.isEmpty()) {
        askDict();
        return;
    }
    run(m_sdcv,
        {QStringLiteral("-n"), QStringLiteral("-j"), QStringLiteral("--utf8-input"), QStringLiteral("--utf8-output"),
         QStringLiteral("--"), m_word},
        [this](int exitCode, const QByteArray &out) {
            // A failed run, an unreadable answer and an empty one all lead on to dict.
            const auto found = exitCode == 0 ? RZDictionaryEntries::fromSdcvJson(out) : std::nullopt;
            if (found && !found->empty()) {
                m_entries = *found;
                finish(Outcome::Found);
                return;
            }
            askDict();
        });
}

void RZDictionaryLookup::askDict()
{
    if (m_dict.isEmpty()) {
        askDatabases();
        return;
    }
    run(m_dict, {QStringLiteral("--"), m_word}, [this](int exitCode, const QByteArray &out) {
        if (exitCode == 0) {
            m_entries = RZDictionaryEntries::fromDictText(QString::fromUtf8(out));
            if (!m_entries.empty()) {
                finish(Outcome::Found);
                return;
            }
        }
        // Status 20 makes this true and the look-up ends with NothingFound; 41 sets m_noServer
        // instead and the databases are read. A crash or a failed start, -1, sets neither and
        // reads them too. Status 0 without a readable entry still counts as an answer.
        m_dictionaryAnswered = exitCode == 0 || exitCode == dictNoMatch || exitCode == dictNearMatches;
        m_noServer = exitCode == dictNoServer;
        // A server that answered has the databases; otherwise they are read here.
        if (m_dictionaryAnswered)
            askSdcvForDictionaries();
        else
            askDatabases();
    });
}

void RZDictionaryLookup::askDatabases()
{
    struct Answer {
        bool anyDatabase = false;
        std::vector<RZDictionaryEntries::Entry> entries;
    };
    // QPromise can only be moved; the shared pointer lets the worker's function hold it, and keeps
    // it alive until the worker is done even if this object is gone by then.
    auto promise = std::make_shared<QPromise<Answer>>();
    auto *watcher = new QFutureWatcher<Answer>(this);
    const quint64 generation = m_generation;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // finished also comes for a future that ended without a result, where result() must not be
        // called.
        if (generation != m_generation || watcher->future().resultCount() == 0)
            return;
        const Answer answer = watcher->future().result();
        m_entries = answer.entries;
        if (!m_entries.empty()) {
            finish(Outcome::Found);
            return;
        }
        m_dictionaryAnswered = answer.anyDatabase;
        askSdcvForDictionaries();
    });
    // Set after the connection is made, so that finished cannot be missed.
    watcher->setFuture(promise->future());
    promise->start();
    // Reading an index takes a few milliseconds per megabyte: off the main thread.
    QThreadPool::globalInstance()->start([promise, folder = databaseFolder(), word = m_word] {
        // This part runs on a pool thread and uses only its captured copies, never `this`; the
        // folder setting was read on the calling thread.
        Answer answer;
        // Every database is asked, in the order of their names, and their entries are gathered
        // rather than stopping at the first that knows the word.
        for (const RZDictdDatabase &database : RZDictdDatabase::databasesIn(folder)) {
            answer.anyDatabase = true;
            std::vector<RZDictionaryEntries::Entry> found = database.define(word);
            answer.entries.insert(answer.entries.end(), std::make_move_iterator(found.begin()),
                                  std::make_move_iterator(found.end()));
        }
        promise->addResult(std::move(answer));
        promise->finish();
    });
}

void RZDictionaryLookup::askSdcvForDictionaries()
{
    // Once a dictionary has answered, or without sdcv to ask, the outcome is already settled.
    if (m_dictionaryAnswered || m_sdcv.isEmpty()) {
        finish(m_dictionaryAnswered ? Outcome::NothingFound : Outcome::NoDictionary);
        return;
    }
    // sdcv answers "[]" alike for an unknown word and for no dictionary.
    run(m_sdcv, {QStringLiteral("-n"), QStringLiteral("-j"), QStringLiteral("-l")},
        [this](int exitCode, const QByteArray &out) {
            const bool listed = exitCode == 0 && RZDictionaryEntries::sdcvListsDictionaries(out);
            finish(listed ? Outcome::NothingFound : Outcome::NoDictionary);
        });
}

void RZDictionaryLookup::finish(Outcome outcome)
{
    // Stored before the signal, because a slot reads outcome() and entries(). No caller touches
    // the state after finish(), so a slot that starts the next word at once finds its fresh state
    // left alone.
    m_outcome = outcome;
    emit finished();
}
