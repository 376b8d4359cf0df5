#pragma once

#include "notes/NoteRpcCodec.h"

// The note service's calls as JSON: a request is
//   {"method": name, "seq": n, "args": {...}}
// with binary values in Base64; a reply is {"result": ...},
// {"userException": {"errorCode": n, "parameter": s}} or
// {"systemException": {"errorCode": n, "message": s}}. Anything else is a
// protocol error.
class NoteJsonRpcCodec : public NoteRpcCodec {
public:
    static const QByteArray MediaType; // "application/x-noterpc+json"

    QByteArray mediaType() const override { return MediaType; }
    QByteArray encodeCall(const QString &method, const QVariantMap &args, int sequence) const override;
    NoteRpcReply decodeReply(const QByteArray &bytes) const override;
};
