#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// What a remote call of the note service answered.
struct NoteRpcReply {
    enum Kind {
        Result,          // the call's result (may be null)
        UserException,   // the service refused: errorCode and parameter
        SystemException, // the service failed: errorCode and message
        ProtocolError    // no reply, a cut or unreadable one
    };
    Kind kind = ProtocolError;
    QVariant result;
    int errorCode = 0;
    QString parameter;
    QString message;
};

// The wire form of the note service's remote calls: one request body per
// call and its reply. The stores only see this interface, so the service's
// own codec can take the place of the one here.
class NoteRpcCodec {
public:
    virtual ~NoteRpcCodec() = default;

    // Sent as Content-Type and Accept.
    virtual QByteArray mediaType() const = 0;
    // A call of `method` with named arguments; QByteArray values are binary
    // and travel as such (strings, numbers, lists and maps nest freely).
    virtual QByteArray encodeCall(const QString &method, const QVariantMap &args, int sequence) const = 0;
    virtual NoteRpcReply decodeReply(const QByteArray &bytes) const = 0;

    // The codec the note export uses.
    static const NoteRpcCodec &shared();
};
