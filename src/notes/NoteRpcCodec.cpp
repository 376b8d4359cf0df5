/*
 * Encodes the note service's calls with the generated Thrift clients, but over memory buffers
 * instead of a connection. encodeCall lets a client write its request and returns the bytes;
 * decodeReply lets a client of the same store read the answer and reduces it to plain Qt maps. The
 * caller carries the bytes in between and must hand decodeReply the method name it gave to
 * encodeCall, because the name selects the structure to read. Exceptions thrown while reading end
 * up as reply kinds.
 */
#include "notes/NoteRpcCodec.h"

#include "notestore/NoteStore.h"
#include "notestore/UserStore.h"

#include <thrift/TConfiguration.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <functional>
#include <memory>

namespace ledrin {

const QByteArray NoteRpcCodec::MediaType = "application/x-thrift";

namespace {

using apache::thrift::TConfiguration;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TMemoryBuffer;

// A missing argument arrives as an invalid QVariant and becomes an empty string.
std::string utf8(const QVariant &value)
{
    return value.toString().toStdString();
}

std::string binary(const QVariant &value)
{
    const QByteArray bytes = value.toByteArray();
    // The explicit length keeps zero bytes: a body of 1, 0, 2 stays three bytes long, where a
    // plain C string would stop after the first.
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

// Builds one attachment from its map. Thrift's setters also mark an optional field as present,
// which a plain assignment would not do, and an unmarked optional field is not written.
notestore::Resource resourceFrom(const QVariantMap &map)
{
    notestore::Resource resource;
    if (map.contains(QStringLiteral("data"))) {
        const QVariantMap dataMap = map.value(QStringLiteral("data")).toMap();
        notestore::Data data;
        data.__set_body(binary(dataMap.value(QStringLiteral("body"))));
        data.__set_bodyHash(binary(dataMap.value(QStringLiteral("bodyHash"))));
        // The size and hash are taken from the map as given, not worked out from the body, so the
        // caller must keep the three in agreement.
        data.__set_size(dataMap.value(QStringLiteral("size")).toInt());
        resource.__set_data(data);
    }
    if (map.contains(QStringLiteral("mime")))
        resource.__set_mime(utf8(map.value(QStringLiteral("mime"))));
    if (map.contains(QStringLiteral("attributes"))) {
        notestore::ResourceAttributes attributes;
        // Once "attributes" is there, the file name is set even if the map lacks it, and then goes
        // out empty.
        attributes.__set_fileName(utf8(map.value(QStringLiteral("attributes")).toMap().value(QStringLiteral("fileName"))));
        resource.__set_attributes(attributes);
    }
    return resource;
}

// Keys are tested with contains, so a missing title leaves the field unset while an empty one is
// sent as an empty string. Without "notebookGuid" the note names no notebook.
notestore::Note noteFrom(const QVariantMap &map)
{
    notestore::Note note;
    if (map.contains(QStringLiteral("title")))
        note.__set_title(utf8(map.value(QStringLiteral("title"))));
    if (map.contains(QStringLiteral("content")))
        note.__set_content(utf8(map.value(QStringLiteral("content"))));
    if (map.contains(QStringLiteral("notebookGuid")))
        note.__set_notebookGuid(utf8(map.value(QStringLiteral("notebookGuid"))));
    if (map.contains(QStringLiteral("resources"))) {
        std::vector<notestore::Resource> resources;
        for (const QVariant &item : map.value(QStringLiteral("resources")).toList())
            resources.push_back(resourceFrom(item.toMap()));
        note.__set_resources(resources);
    }
    if (map.contains(QStringLiteral("attributes"))) {
        notestore::NoteAttributes attributes;
        attributes.__set_sourceApplication(
            utf8(map.value(QStringLiteral("attributes")).toMap().value(QStringLiteral("sourceApplication"))));
        note.__set_attributes(attributes);
    }
    return note;
}

// Shared by listNotebooks and getDefaultNotebook so both give the same shape; the other fields of
// a notebook are dropped.
QVariantMap notebookMap(const notestore::Notebook &notebook)
{
    return {{QStringLiteral("guid"), text(notebook.guid)}, {QStringLiteral("name"), text(notebook.name)}};
}

// What the client of a store writes for a call.
template <class Client>
QByteArray encode(const std::function<void(Client &)> &send)
{
    // The generated send function writes a complete call message into this buffer, and the
    // buffer's content is the request body. The client is not asked to receive, so nothing waits
    // for an answer here.
    auto buffer = std::make_shared<TMemoryBuffer>();
    Client client(std::make_shared<TBinaryProtocol>(buffer));
    send(client);
    return QByteArray::fromStdString(buffer->getBufferAsString());
}

// The client of a store reading a reply; the service's exceptions become
// the reply's kinds, anything else it cannot read a protocol error.
template <class Client>
NoteRpcReply decode(const QByteArray &bytes, const std::function<QVariant(Client &)> &receive)
{
    NoteRpcReply reply;
    try {
        // No length inside the reply may reach past its end.
        auto configuration = std::make_shared<TConfiguration>(int(bytes.size()));
        // The buffer looks at the caller's bytes without copying or owning them, so they must stay
        // alive until receive returns. The cast only satisfies the constructor's signature; the
        // bytes are read, not written.
        auto buffer = std::make_shared<TMemoryBuffer>(
            reinterpret_cast<uint8_t *>(const_cast<char *>(bytes.constData())), uint32_t(bytes.size()),
            TMemoryBuffer::OBSERVE, configuration);
        Client client(std::make_shared<TBinaryProtocol>(buffer));
        // The kind is set after receive returns, so a reply that throws halfway is not reported as
        // a result.
        reply.result = receive(client);
        reply.kind = NoteRpcReply::Result;
    } catch (const notestore::EDAMUserException &e) {
        reply.kind = NoteRpcReply::UserException;
        reply.errorCode = e.errorCode;
        reply.parameter = text(e.parameter);
    } catch (const notestore::EDAMSystemException &e) {
        reply.kind = NoteRpcReply::SystemException;
        reply.errorCode = e.errorCode;
        reply.message = text(e.message);
    } catch (const std::exception &) {
        // A cut or unreadable reply, the protocol's own exception or one
        // this call does not expect (not found, say).
        reply.kind = NoteRpcReply::ProtocolError;
    }
    return reply;
}

} // namespace

QByteArray NoteRpcCodec::encodeCall(const QString &method, const QVariantMap &args)
{
    using notestore::NoteStoreClient;
    using notestore::UserStoreClient;
    // Read once for the calls below; without the argument an empty token is sent.
    const std::string token = utf8(args.value(QStringLiteral("authenticationToken")));
    // The first two calls belong to the user store and the rest to the note store. decodeReply
    // makes the same split, so a new call needs a branch in both methods. The lambdas capture by
    // reference, which works because encode runs them before it returns.
    if (method == QLatin1String("authenticateToBusiness"))
        return encode<UserStoreClient>([&](UserStoreClient &c) { c.send_authenticateToBusiness(token); });
    if (method == QLatin1String("revokeLongSession"))
        return encode<UserStoreClient>([&](UserStoreClient &c) { c.send_revokeLongSession(token); });
    if (method == QLatin1String("listNotebooks"))
        return encode<NoteStoreClient>([&](NoteStoreClient &c) { c.send_listNotebooks(token); });
    if (method == QLatin1String("getDefaultNotebook"))
        return encode<NoteStoreClient>([&](NoteStoreClient &c) { c.send_getDefaultNotebook(token); });
    if (method == QLatin1String("createNote")) {
        const notestore::Note note = noteFrom(args.value(QStringLiteral("note")).toMap());
        return encode<NoteStoreClient>([&](NoteStoreClient &c) { c.send_createNote(token, note); });
    }
    return {};
}

NoteRpcReply NoteRpcCodec::decodeReply(const QString &method, const QByteArray &bytes)
{
    using notestore::NoteStoreClient;
    using notestore::UserStoreClient;
    if (method == QLatin1String("authenticateToBusiness"))
        return decode<UserStoreClient>(bytes, [](UserStoreClient &c) {
            notestore::AuthenticationResult result;
            c.recv_authenticateToBusiness(result);
            return QVariant(QVariantMap{{QStringLiteral("authenticationToken"), text(result.authenticationToken)},
                                        {QStringLiteral("noteStoreUrl"), text(result.noteStoreUrl)}});
        });
    if (method == QLatin1String("revokeLongSession"))
        return decode<UserStoreClient>(bytes, [](UserStoreClient &c) {
            c.recv_revokeLongSession();
            // The call returns nothing, so its success shows in the reply's kind and not in the
            // null result.
            return QVariant();
        });
    if (method == QLatin1String("listNotebooks"))
        return decode<NoteStoreClient>(bytes, [](NoteStoreClient &c) {
            std::vector<notestore::Notebook> notebooks;
            c.recv_listNotebooks(notebooks);
            // An account without notebooks gives an empty list with the kind Result, distinct from
            // an error.
            QVariantList list;
            for (const notestore::Notebook &notebook : notebooks)
                list.append(notebookMap(notebook));
            return QVariant(list);
        });
    if (method == QLatin1String("getDefaultNotebook"))
        return decode<NoteStoreClient>(bytes, [](NoteStoreClient &c) {
            notestore::Notebook notebook;
            c.recv_getDefaultNotebook(notebook);
            return QVariant(notebookMap(notebook));
        });
    if (method == QLatin1String("createNote"))
        return decode<NoteStoreClient>(bytes, [](NoteStoreClient &c) {
            // Only the guid and title of the created note are passed on.
            notestore::Note note;
            c.recv_createNote(note);
            return QVariant(QVariantMap{{QStringLiteral("guid"), text(note.guid)},
                                        {QStringLiteral("title"), text(note.title)}});
        });
    // A name not handled above yields a default reply, whose kind is ProtocolError.
    return {};
}

} // namespace ledrin
