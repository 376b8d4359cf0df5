/*
 * Turns a remote call into one compact JSON object and a JSON answer back into a NoteRpcReply.
 * Arguments pass through toJson, which walks nested maps and lists so that binary values deep
 * inside a note are converted too. The reply keeps its default kind until a known member is found.
 */
#include "notes/NoteJsonRpcCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

const QByteArray NoteJsonRpcCodec::MediaType = "application/x-noterpc+json";

const NoteRpcCodec &NoteRpcCodec::shared()
{
    static const NoteJsonRpcCodec codec;
    return codec;
}

namespace {

QJsonValue toJson(const QVariant &value)
{
    // Handled before the generic conversion so that binary data leaves as standard Base64: the
    // bytes 1, 2, 3 become "AQID".
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toBase64());
    if (value.typeId() == QMetaType::QVariantMap) {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(toJson(item));
        return array;
    }
    return QJsonValue::fromVariant(value);
}

} // namespace

QByteArray NoteJsonRpcCodec::encodeCall(const QString &method, const QVariantMap &args, int sequence) const
{
    QJsonObject call;
    call.insert(QStringLiteral("method"), method);
    call.insert(QStringLiteral("seq"), sequence);
    call.insert(QStringLiteral("args"), toJson(args));
    return QJsonDocument(call).toJson(QJsonDocument::Compact);
}

NoteRpcReply NoteJsonRpcCodec::decodeReply(const QByteArray &bytes) const
{
    NoteRpcReply reply;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Returning the untouched reply reports a protocol error, that being the default kind.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return reply;
    const QJsonObject object = document.object();
    // Presence is tested, not value, so {"result": null} is a success with a null result. Base64
    // strings in a result are left as strings.
    if (object.contains(QStringLiteral("result"))) {
        reply.kind = NoteRpcReply::Result;
        reply.result = object.value(QStringLiteral("result")).toVariant();
    } else if (const QJsonValue user = object.value(QStringLiteral("userException")); user.isObject()) {
        reply.kind = NoteRpcReply::UserException;
        reply.errorCode = user.toObject().value(QStringLiteral("errorCode")).toInt();
        reply.parameter = user.toObject().value(QStringLiteral("parameter")).toString();
    } else if (const QJsonValue system = object.value(QStringLiteral("systemException")); system.isObject()) {
        reply.kind = NoteRpcReply::SystemException;
        reply.errorCode = system.toObject().value(QStringLiteral("errorCode")).toInt();
        reply.message = system.toObject().value(QStringLiteral("message")).toString();
    }
    return reply;
}
