#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace ledrin {

// What a remote call of the note service answered.
struct NoteRpcReply {
    enum Kind {
        Result,          // the call's result (may be null)
        UserException,   // the service refused: errorCode and parameter
        SystemException, // the service failed: errorCode and message
        ProtocolError    // no reply, a cut or unreadable one, or an error
                         // the call does not expect
    };
    Kind kind = ProtocolError;
    QVariant result;
    int errorCode = 0;
    QString parameter;
    QString message;
};

// The wire form of the note service's remote calls: Thrift's binary
// protocol, as the service's published API encodes them (the structures are
// in NoteService.thrift). One request body per call, one reply.
//
// Calls and their arguments, named as the API names them:
//   authenticateToBusiness, revokeLongSession, listNotebooks,
//   getDefaultNotebook: {"authenticationToken"}
//   createNote: {"authenticationToken", "note"}, the note as
//     {"title", "content", "notebookGuid", "attributes": {"sourceApplication"},
//      "resources": [{"mime", "attributes": {"fileName"},
//                     "data": {"body", "bodyHash", "size"}}]}
//     (body and bodyHash as QByteArray)
// Results: authenticateToBusiness {"authenticationToken", "noteStoreUrl"};
// listNotebooks a list of {"guid", "name"}; getDefaultNotebook and
// createNote {"guid", "name"} and {"guid", "title"}; revokeLongSession none.
class NoteRpcCodec {
public:
    // Sent as Content-Type and Accept.
    static const QByteArray MediaType; // "application/x-thrift"

    // Empty for a call not listed above.
    static QByteArray encodeCall(const QString &method, const QVariantMap &args);
    static NoteRpcReply decodeReply(const QString &method, const QByteArray &bytes);
};

} // namespace ledrin
