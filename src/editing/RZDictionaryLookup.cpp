#include "editing/RZDictionaryLookup.h"

#include <QProcess>
#include <QStandardPaths>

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

bool RZDictionaryLookup::programInstalled()
{
    return !sdcvProgram().isEmpty() || !dictProgram().isEmpty();
}

void RZDictionaryLookup::start(const QString &word)
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->deleteLater();
    }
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
                const QByteArray out = process->read(longestAnswer);
                process->deleteLater();
                reply(status == QProcess::NormalExit ? exitCode : -1, out);
            });
    connect(process, &QProcess::errorOccurred, this, [process, reply](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        reply(-1, {});
    });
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
        askSdcvForDictionaries();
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
        m_dictionaryAnswered = exitCode == 0 || exitCode == dictNoMatch || exitCode == dictNearMatches;
        m_noServer = exitCode == dictNoServer;
        askSdcvForDictionaries();
    });
}

void RZDictionaryLookup::askSdcvForDictionaries()
{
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
    m_outcome = outcome;
    emit finished();
}
