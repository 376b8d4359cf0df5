#pragma once

#include "editing/RZDictionaryEntries.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QProcess;

// Looks a word up in the desktop's dictionaries, one after the other until
// one has a definition: sdcv (StarDict dictionaries), then dict (dictd's
// client), and when no dictd server answers (none runs, or dict is not
// installed), the dictd databases of the database folder, read directly
// on a worker thread (RZDictdDatabase). The programs are run with the word
// as an argument of its own after "--", never through a shell. When none
// has a definition, the answer tells a word no dictionary knows from no
// dictionary at all (sdcv lists none, dict reaches no server and the
// folder holds no database). Main thread only.
class RZDictionaryLookup : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Pending, Found, NothingFound, NoDictionary };

    explicit RZDictionaryLookup(QObject *parent = nullptr);
    ~RZDictionaryLookup() override;

    // Whether a word can be looked up: one of the programs is installed (on
    // the path) or the database folder holds a dictd database.
    static bool dictionaryInstalled();
    // dictd's database folder: the setting databaseFolderKey, else Debian's.
    static QString databaseFolder();
    static QString databaseFolderKey() { return QStringLiteral("DictdDatabaseFolder"); }

    // Starts looking `word` up, dropping a look-up still running.
    void start(const QString &word);
    const QString &word() const { return m_word; }
    Outcome outcome() const { return m_outcome; }
    const std::vector<RZDictionaryEntries::Entry> &entries() const { return m_entries; }
    // dict was installed but reached no dictionary server.
    bool noServer() const { return m_noServer; }

    // The largest answer read from a program.
    static constexpr qint64 longestAnswer = 4 << 20;

signals:
    void finished();

private:
    using Reply = std::function<void(int exitCode, const QByteArray &out)>;
    void run(const QString &program, const QStringList &arguments, Reply reply);
    void askSdcv();
    void askDict();
    void askDatabases();
    void askSdcvForDictionaries();
    void finish(Outcome outcome);

    QString m_word;
    QString m_sdcv;
    QString m_dict;
    Outcome m_outcome = Outcome::Pending;
    std::vector<RZDictionaryEntries::Entry> m_entries;
    // A program answered that it knows no such word.
    bool m_dictionaryAnswered = false;
    bool m_noServer = false;
    QPointer<QProcess> m_process;
    // Counts the look-ups, so a database read of an earlier one is dropped.
    quint64 m_generation = 0;
};
