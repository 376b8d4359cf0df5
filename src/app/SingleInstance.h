#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class KWSocketConnection;
class KWSocketListener;

namespace ledrin {

// One running instance per user: the first start listens on a local socket
// in the user's private runtime folder; a later start hands its files to it
// over that socket and ends. What arrives is checked before anything opens:
// only the same user may connect, a request is bounded in size and time,
// and only absolute paths of existing regular files are passed on.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &socketPath = defaultSocketPath(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // "<runtime folder>/ledrinpro.instance".
    static QString defaultSocketPath();
    QString socketPath() const { return m_path; }

    enum class Outcome {
        Listening,  // this is the first instance; later starts reach it
        HandedOver, // a running instance took the paths
        Failed,     // neither: run alone
    };
    // Hands `paths` (absolute) to a running instance, or, when none answers,
    // starts listening for later starts.
    Outcome start(const QStringList &paths);
    bool isListening() const;

    // A request as it travels: a 4-byte big-endian length, then the magic
    // line and the UTF-8 paths, each ended by a NUL.
    static QByteArray encodeRequest(const QStringList &paths);
    // The payload (after the length) of a received request: null when it is
    // malformed or too large; otherwise the paths it may open, in order.
    static std::optional<QStringList> decodeRequest(const QByteArray &payload);
    static constexpr qint64 MaximumRequestSize = 256 * 1024;
    static constexpr int MaximumPathCount = 1000;
    // How long a connection may take to deliver its request.
    static constexpr int RequestTimeoutMs = 5000;
    // How long a later start waits for a running instance to take its
    // request: long, as that instance may be busy with a large document.
    static constexpr int AnswerTimeoutMs = 60000;

signals:
    // A later start asked to open these files; empty when it had none (the
    // user started the application again: show it).
    void openRequested(const QStringList &paths);

private:
    enum class HandOver { Taken, NobodyListening, NoAnswer };
    HandOver handOver(const QStringList &paths);
    bool listen();
    void acceptConnection(KWSocketConnection *connection);
    void readRequest(KWSocketConnection *connection);

    QString m_path;
    KWSocketListener *m_server = nullptr;
};

} // namespace ledrin
