#pragma once

// The note service faked on 127.0.0.1: the OAuth 1 token endpoint (it
// checks every HMAC-SHA1 signature), the authorization page that sends the
// browser back with a verifier, the user store and the note stores (their
// calls read and answered by Thrift's own processors, so what travels is the
// service's real encoding). It keeps every request for the test and can be
// told to refuse or stall in the ways a test needs.

#include "notestore/NoteService_types.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QVariantList>

#include <memory>

class QTcpSocket;

class FakeNoteService : public QTcpServer {
public:
    struct Request {
        QByteArray method;
        QString path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QString call;        // store calls: the method called,
        QString token;       // the authentication token passed
        notestore::Note note; // and the note of createNote
        QMap<QString, QString> form; // token requests: the parameters
        QStringList formOrder;       // their names in the order sent
    };

    static constexpr const char *ConsumerKey = "ledrn";
    static constexpr const char *ConsumerSecret = "0123456789abcdef";

    FakeNoteService();
    ~FakeNoteService() override;

    QUrl serviceUrl() const;
    QUrl personalStore() const;
    QUrl businessStore() const;

    // --- What it answers ---
    QVariantList personalNotebooks{QVariantMap{{"guid", "nb-home"}, {"name", "home"}},
                                   QVariantMap{{"guid", "nb-Work"}, {"name", "Work"}}};
    QVariantList businessNotebooks;      // with hasBusiness
    bool hasBusiness = false;
    bool businessListFails = false;
    QString defaultGuid = QStringLiteral("nb-home");
    int createNoteErrorCode = 0;         // a user exception when not 0
    QString createNoteParameter;
    bool createNoteSystemError = false;
    bool createNoteCutConnection = false; // closes the connection without a reply
    QString silentCall;                   // a store call never answered
    // createNote calls wait unanswered, the note not made, as while a
    // service takes the note in; letHeldCallsGo() then makes and answers
    // those whose client still waits on its connection.
    bool holdCreateNote = false;
    // getDefaultNotebook calls wait the same way.
    bool holdDefaultNotebook = false;
    void letHeldCallsGo();
    // Held calls whose client still waits.
    int heldCallsWaiting() const;

    // --- What it got ---
    QList<Request> requests;
    QList<Request> calls(const QString &name) const;
    // Token requests whose signature did not verify.
    int badSignatures = 0;
    int goodSignatures = 0;
    QStringList revokedTokens;
    // The notes made (createNote answered with the note).
    QList<notestore::Note> madeNotes;

private:
    class Stores;
    void readFrom(QTcpSocket *socket, QByteArray &bytes);
    void answer(QTcpSocket *socket, Request &request);
    QByteArray tokenReply(const Request &request, int *status);
    bool verify(const Request &request, const QString &tokenSecret) const;

    QMap<QTcpSocket *, QByteArray> m_pending;
    // Held calls: the connection (gone once closed) and the index of the
    // request.
    QList<QPair<QPointer<QTcpSocket>, qsizetype>> m_held;
    std::shared_ptr<Stores> m_stores;
};
