/*
 * Carries out scripts' calls on one open document, over D-Bus or in-process. Operations first get
 * the document from live(), readable() or changeable(); a null from these means the error has
 * already been sent, so the caller just returns. Simple properties skip that step and fall back to
 * empty values once the document is closed. Text, search and redaction called over the bus are
 * answered later through a DelayedReply, whose copies share one flag so that a call gets a single
 * answer; page lists and recognition pass the bus message on to other code instead.
 */
#include "scripting/RZScriptDocumentObject.h"

#include "scripting/RZScriptingHooks.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFHeaderFooterStamping.h"
#include "platform/Error.h"
#include "scripting/RZScriptingBus.h"
#include "scripting/RZScriptRecognition.h"
#include "view/RZPDFDocDisplay.h"
#include "platformwindow/DocumentWindows.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <utility>

using ledrin::RedactStyle;

using platform::Error;

namespace {

// A record from the bus with its nested records and lists as plain values.
QVariant plain(const QVariant &value, int depth = 0)
{
    // Bounds the recursion on input that comes from outside. Each unwrapping costs a level as
    // well: a map held in a QDBusArgument at depth 1 is cast at depth 2 and its values are read at
    // depth 3. Whatever lies beyond depth 8 becomes an invalid value.
    if (depth > 8)
        return {};
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant(), depth + 1);
    // Nested containers arrive still marshalled in a QDBusArgument, which QVariant's own toMap()
    // and toList() cannot read; the cast depends on the type found at its current position.
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::MapType)
            return plain(qdbus_cast<QVariantMap>(argument), depth + 1);
        if (argument.currentType() == QDBusArgument::ArrayType)
            return plain(qdbus_cast<QVariantList>(argument), depth + 1);
        // Other marshalled kinds, such as structures, are dropped to an invalid value; inside a
        // map the key stays.
        return {};
    }
    if (value.userType() == QMetaType::QVariantMap) {
        QVariantMap map;
        const QVariantMap in = value.toMap();
        for (auto it = in.begin(); it != in.end(); ++it)
            map.insert(it.key(), plain(it.value(), depth + 1));
        return map;
    }
    if (value.userType() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant &item : value.toList())
            list.append(plain(item, depth + 1));
        return list;
    }
    return value;
}

// The permissions pane reads a document again after a script changed it.
void refreshPermissionsPane(RZPDFDocument *document)
{
    // The hook may be unset, and then nothing needs refreshing.
    if (const auto &changed = RZScriptingHooks::shared().securityChanged)
        changed(document);
}

} // namespace

RZScriptDocumentObject::RZScriptDocumentObject(RZPDFDocument *document, QObject *parent)
    : QObject(parent), m_document(document)
{
}

RZPDFDocument *RZScriptDocumentObject::document() const
{
    // The cast needs the full RZPDFDocument type, which the header does not have. The result is
    // null once the document is destroyed.
    return static_cast<RZPDFDocument *>(m_document.data());
}

RZPDFDocument *RZScriptDocumentObject::live()
{
    // The pointer is tested after settled() and not before, so a document that went away in the
    // meantime is reported as closed rather than returned.
    RZScriptingBus::settled(document());
    if (!m_document)
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptNoSuchObjectError,
                                  RZLocalizedString(QStringLiteral("The document is closed.")));
    return document();
}

QString RZScriptDocumentObject::name() const
{
    // The plain properties test the pointer themselves and do not call live(): reading them from a
    // closed document gives an empty value, not an error.
    return m_document ? document()->displayName() : QString();
}

QString RZScriptDocumentObject::file() const
{
    return m_document ? document()->fileUrl().toLocalFile() : QString();
}

int RZScriptDocumentObject::pageCount() const
{
    return m_document ? document()->pageCount() : 0;
}

bool RZScriptDocumentObject::modified() const
{
    return m_document && document()->isDocumentEdited();
}

RZPDFDocument *RZScriptDocumentObject::readable()
{
    RZPDFDocument *document = live();
    Error error;
    // When live() returned null it has already replied, and the short circuit keeps a second error
    // from being sent.
    if (document && !RZPDFDocumentScripting(*document).mayReadText(&error)) {
        RZScriptingBus::sendError(*this, error);
        return nullptr;
    }
    return document;
}

RZPDFDocument *RZScriptDocumentObject::changeable()
{
    RZPDFDocument *document = live();
    // A page job works on the document's pages, so calls that would change, save or close it are
    // turned away with the busy error instead of waiting.
    if (document && document->isHeldByPageJob()) {
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::busyError());
        return nullptr;
    }
    return document;
}

QString RZScriptDocumentObject::wholeText(const std::function<QString(RZPDFDocument &)> &now,
                                          void (RZPDFDocumentExport::*read)(std::function<void(const QString &)>))
{
    RZPDFDocument *document = readable();
    if (!document)
        return {};
    // Read with every other property, the text is answered at once.
    const bool property = calledFromDBus() && message().member() == QLatin1String("Get");
    // GetAll gathers all properties into one reply, so a single property cannot be put off there;
    // an in-process caller has no message to answer later. Both read the text on the spot.
    if (!calledFromDBus() || message().member() == QLatin1String("GetAll"))
        return now(*document);
    // Set up before the reading starts, so that the callback has a reply to send and a document
    // closed midway still gives the caller an answer.
    const DelayedReply reply = delayReply(&document->exports(),
                                          RZLocalizedString(QStringLiteral("The document was closed.")));
    (document->exports().*read)([reply, property](const QString &text) {
        // The standard Get call returns its value inside a variant, while a method call returns
        // the bare string; the wrong shape would not match the signature the caller expects.
        reply.send(property ? reply.call.createReply(QVariant::fromValue(QDBusVariant(text)))
                            : reply.call.createReply(text));
    });
    // Qt ignores the return value once the reply is marked as delayed.
    return {};
}

QString RZScriptDocumentObject::plainText()
{
    return wholeText([](RZPDFDocument &document) { return RZPDFDocumentScripting(document).plainText(); },
                     &RZPDFDocumentExport::readPlainText);
}

QString RZScriptDocumentObject::richText()
{
    return wholeText(
        [](RZPDFDocument &document) { return QString::fromLatin1(RZPDFDocumentScripting(document).richText()); },
        &RZPDFDocumentExport::readRichText);
}

bool RZScriptDocumentObject::performingSearch() const
{
    // This looks at the same search object that search() and redact() work on, so a script can
    // poll it while either runs.
    return m_document && RZPDFDocumentSearch::of(*document()).isSearchInProgress();
}

bool RZScriptDocumentObject::performingRedaction() const
{
    return m_document && RZPDFDocumentSearch::of(*document()).isRedactionInProgress();
}

QList<QDBusObjectPath> RZScriptDocumentObject::pages()
{
    QList<QDBusObjectPath> paths;
    RZPDFDocument *document = live();
    RZScriptingBus *bus = RZScriptingBus::instance();
    if (!document || !bus)
        return paths;
    if (calledFromDBus()) {
        // From here the bus object owns the answer and builds it from the message and connection;
        // the empty list returned below is not sent.
        setDelayedReply(true);
        bus->answerWithPaths(document, document->pages(), message(), connection());
        return paths;
    }
    for (const RZPDFPagePtr &page : document->pages())
        paths.append(bus->pathFor(page));
    return paths;
}

QDBusObjectPath RZScriptDocumentObject::infoController()
{
    RZPDFDocument *document = live();
    RZScriptingBus *bus = RZScriptingBus::instance();
    // "/" serves as "no object", since D-Bus does not allow an empty object path.
    return document && bus ? bus->infoPathFor(document) : QDBusObjectPath(QStringLiteral("/"));
}

QDBusObjectPath RZScriptDocumentObject::selectedPage()
{
    RZPDFDocument *document = live();
    RZScriptingBus *bus = RZScriptingBus::instance();
    if (!document || !bus)
        return QDBusObjectPath(QStringLiteral("/"));
    // The first window that contains a document view decides; windows without one are passed over.
    for (QWidget *window : platform::widgetWindows(*document))
        if (RZPDFDocDisplay *view = window->findChild<RZPDFDocDisplay *>())
            return bus->pathFor(view->editingPage());
    return QDBusObjectPath(QStringLiteral("/"));
}

QDBusObjectPath RZScriptDocumentObject::insertPage(const QDBusObjectPath &page, int index)
{
    RZPDFDocument *document = changeable();
    RZScriptingBus *bus = RZScriptingBus::instance();
    if (!document || !bus)
        return {};
    const RZPDFPagePtr source = bus->pageAt(page);
    // A null source is an error unless the path is "/", in which case it is passed on as null and
    // asks for a blank page.
    if (!source && page.path() != QLatin1String("/")) {
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptNoSuchObjectError,
                                  RZLocalizedString(QStringLiteral("There is no such page.")));
        return {};
    }
    Error error;
    if (!RZPDFDocumentScripting(*document).insertInPages(source.get(), index, &error)) {
        RZScriptingBus::sendError(*this, error);
        return {};
    }
    // Looked up after the insertion, when `index` holds the new page; the answer is the path of
    // that page and not of the source.
    return bus->pathFor(document->pageAtIndex(index));
}

void RZScriptDocumentObject::removePageAtIndex(int index)
{
    RZPDFDocument *document = changeable();
    Error error;
    // An error is sent only when the removal itself failed; a null document has been answered by
    // changeable().
    if (document && !RZPDFDocumentScripting(*document).removeFromPagesAtIndex(index, &error))
        RZScriptingBus::sendError(*this, error);
}

void RZScriptDocumentObject::replacePageAtIndex(const QDBusObjectPath &page, int index)
{
    RZPDFDocument *document = changeable();
    RZScriptingBus *bus = RZScriptingBus::instance();
    if (!document || !bus)
        return;
    const RZPDFPagePtr source = bus->pageAt(page);
    Error error;
    // Unlike in insertPage(), "/" has no special meaning here: without a source page there is
    // nothing to put in place, so any path that leads to no page is refused.
    if (!source)
        error = RZPDFDocumentScripting::scriptError(RZPDFDocumentScripting::ScriptNoSuchObjectError,
                                                    RZLocalizedString(QStringLiteral("There is no such page.")));
    // The order matters: the source is dereferenced only after it is known to exist, and either
    // failure leaves its reason in `error` for the one reply.
    if (!source || !RZPDFDocumentScripting(*document).replaceInPages(*source, index, &error))
        RZScriptingBus::sendError(*this, error);
}

void RZScriptDocumentObject::duplicatePagesTo(const QDBusObjectPath &target)
{
    // This document is only read from, so live() is enough and a page job on it does not block the
    // call.
    RZPDFDocument *document = live();
    RZScriptingBus *bus = RZScriptingBus::instance();
    if (!document || !bus)
        return;
    RZPDFDocument *to = bus->documentAt(target);
    Error error;
    // The document itself is refused as a target along with paths that lead to no open document.
    if (!to || to == document)
        error = RZPDFDocumentScripting::scriptError(RZPDFDocumentScripting::ScriptParameterError,
                                                    RZLocalizedString(QStringLiteral("Pages can only be duplicated "
                                                                                     "into another open document.")));
    // Tests the target again so that the copying is skipped when `error` was already filled above;
    // one reply covers both cases.
    if (!to || to == document || !RZPDFDocumentScripting(*to).insertPagesAtEndFrom(*document, &error))
        RZScriptingBus::sendError(*this, error);
}

QList<uint> RZScriptDocumentObject::permissions()
{
    QList<uint> codes;
    if (RZPDFDocument *document = live())
        for (quint32 code : RZPDFDocumentScripting(*document).permissionsFromScript())
            codes.append(code);
    return codes;
}

void RZScriptDocumentObject::setPermissions(const QList<uint> &codes)
{
    RZPDFDocument *document = changeable();
    if (!document)
        return;
    Error error;
    // The pane is refreshed only on success, since a refused change leaves it nothing new to show.
    if (!RZPDFDocumentScripting(*document).setPermissionsFromScript(QList<quint32>(codes.begin(), codes.end()), &error))
        RZScriptingBus::sendError(*this, error);
    else
        refreshPermissionsPane(document);
}

void RZScriptDocumentObject::setOwnerPassword(const QString &password)
{
    RZPDFDocument *document = changeable();
    if (!document)
        return;
    Error error;
    if (!RZPDFDocumentScripting(*document).setOwnerPasswordFromScript(password, &error))
        RZScriptingBus::sendError(*this, error);
    else
        refreshPermissionsPane(document);
}

void RZScriptDocumentObject::save(const QString &path, const QString &password, uint encryptionMethod)
{
    RZPDFDocument *document = changeable();
    if (!document || RZScriptingBus::refuseOverlong(*this, path))
        return;
    // Starts from the document's own file, type and a plain save; a given path replaces all three
    // below.
    QUrl url = document->fileUrl();
    QString type = document->fileType();
    platform::Document::SaveOperationType operation = platform::Document::SaveOperation;
    // For example "out.pdf" is refused while "/tmp/out.pdf" goes on. The test must come before
    // absoluteFilePath(), which would quietly complete a relative path from this process's working
    // folder.
    if (!path.isEmpty() && QFileInfo(path).isRelative()) {
        // Relative to what? The script's folder is not the editor's.
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptParameterError,
                                  RZLocalizedString(QStringLiteral("“%1” is not a full path: give the path from "
                                                                   "the root folder."))
                                      .arg(path));
        return;
    }
    if (!path.isEmpty()) {
        url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        // A save to a given path writes PDF whatever type the document had before.
        type = QStringLiteral("application/pdf");
        operation = platform::Document::SaveAsOperation;
    } else if (url.isEmpty()) {
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptParameterError,
                                  RZLocalizedString(QStringLiteral("The document has no file yet: give the path "
                                                                   "to save it in.")));
        return;
    }
    Error error;
    // The password and encryption method have to be in place before the file is written; if they
    // are refused, the save is not attempted.
    if (!RZPDFDocumentScripting(*document).prepareSaveScriptCommand(password, encryptionMethod, &error)) {
        RZScriptingBus::sendError(*this, error);
        return;
    }
    if (!document->saveToUrl(url, type, operation, &error)) {
        // The script is told which file and why, under the write error.
        const QString reason = error.localizedFailureReason();
        // Both values go into one arg() call, which fills the places in a single pass. With two
        // chained calls a file named "a%2.pdf" would have its own "%2" replaced by the reason.
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptWriteError,
                                  RZLocalizedString(QStringLiteral("The document could not be saved to “%1”: %2"))
                                      .arg(url.toLocalFile(), reason.isEmpty() ? error.localizedDescription()
                                                                               : reason));
    }
}

void RZScriptDocumentObject::close(bool discardChanges)
{
    RZPDFDocument *document = changeable();
    Error error;
    // Nothing after this line uses `document`, which may be gone once the close has succeeded.
    if (document && !RZPDFDocumentScripting(*document).closeFromScript(discardChanges, &error))
        RZScriptingBus::sendError(*this, error);
}

void RZScriptDocumentObject::search(const QString &searchString)
{
    RZPDFDocument *document = live();
    // Searching does not change the document, so live() is enough. An empty text returns before
    // any reply is delayed, so over the bus the call is answered at once.
    if (!document || searchString.isEmpty()
        || RZScriptingBus::refuseOverlong(*this, searchString, RZPDFDocumentScripting::longestSearch))
        return;
    // The document's own search, the one its find window shows.
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    // In-process there is no message to answer, so the search is started and the call returns
    // without waiting for the hits.
    if (!calledFromDBus()) {
        search.startSearchingForText(searchString, RZPDFDocumentSearch::IgnoreCase);
        return;
    }
    // The script goes on once the hits are all known, so a redaction that
    // follows acts on every one of them.
    const DelayedReply reply = delayReply(&search);
    // The callback holds its own copy of the reply, prepared before the start, so even a search
    // that ends at once finds it ready.
    search.startSearchingForText(searchString, RZPDFDocumentSearch::IgnoreCase, nullptr,
                                 [reply] { reply.send(reply.call.createReply()); });
}

void RZScriptDocumentObject::redact(bool block)
{
    RZPDFDocument *document = changeable();
    if (!document)
        return;
    // The window would ask the user about the permissions; a script gets
    // the refusal as its answer instead.
    if (!document->canCopy() || !document->canModify()) {
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptSecurityError,
                                  RZLocalizedString(QStringLiteral("The document's permissions do not allow "
                                                                   "changing its text.")));
        return;
    }
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    const RedactStyle style = block ? RedactStyle::BlackBox : RedactStyle::WhiteBox;
    if (!calledFromDBus()) {
        // Without a callback the caller does not learn here how the redaction ended.
        search.redactAllSearchResultsWithRedactionStyle(style, {});
        return;
    }
    // The edit runs on over many turns of the event loop, with the bus
    // answering other calls; this call is answered when it ends.
    const DelayedReply reply = delayReply(&search);
    // The number passed to the callback is ignored: success is judged by what the search object
    // lists as left over. Two leftovers "A" and "B" are reported as "A; B".
    search.redactAllSearchResultsWithRedactionStyle(style, [reply, from = &search](int) {
        // A script must not take a redaction that left the text behind for
        // a complete one.
        const QStringList left = from->redactionLeftovers();
        if (left.isEmpty())
            reply.send(reply.call.createReply());
        else
            reply.send(RZScriptingBus::errorReply(
                reply.call, RZPDFDocumentScripting::ScriptCommandFailedError,
                RZLocalizedString(QStringLiteral("The redaction left the text in the document: %1."))
                    .arg(left.join(QStringLiteral("; ")))));
    });
}

RZScriptDocumentObject::DelayedReply RZScriptDocumentObject::delayReply(QObject *work, const QString &gone)
{
    // Must run while a bus call is being served, because message() and connection() are valid only
    // then. Without the delayed mark Qt would answer by itself as soon as the slot returned.
    setDelayedReply(true);
    // The flag is shared because the reply is copied into several callbacks; with a flag in each
    // copy, both the finished work and its destruction could send an answer.
    DelayedReply reply{message(), connection(), std::make_shared<bool>(false)};
    // The work goes with its document: the caller still gets an answer.
    const QString why = gone.isEmpty() ? RZLocalizedString(QStringLiteral("The search ended with its window.")) : gone;
    // This connection stays after a normal answer; when `work` is destroyed later, send() finds
    // the flag set and does nothing.
    connect(work, &QObject::destroyed, this, [reply, why] {
        reply.send(RZScriptingBus::errorReply(reply.call, RZPDFDocumentScripting::ScriptNoSuchObjectError, why));
    });
    return reply;
}

void RZScriptDocumentObject::DelayedReply::send(const QDBusMessage &answer) const
{
    // One answer a call, whichever comes first.
    if (!std::exchange(*sent, true))
        QDBusConnection(bus).send(answer);
}

bool RZScriptDocumentObject::recognizeText()
{
    RZPDFDocument *document = changeable();
    if (!document)
        return false;
    // Marked before the run starts, so that the false returned below is not sent as the result.
    if (calledFromDBus())
        setDelayedReply(true);
    // Covers all pages, from 0 up to the page count. The message is handed over only for a bus
    // call; without one there is nobody to answer.
    RZScriptRecognizeText(document, 0, document->pageCount(),
                          calledFromDBus() ? std::optional<QDBusMessage>(message()) : std::nullopt,
                          calledFromDBus() ? connection() : QDBusConnection(QString()));
    // Not an outcome: the run reports its result through the message passed above, so an
    // in-process caller must not read this as a failure.
    return false;
}

void RZScriptDocumentObject::insertHeader(const QVariantMap &properties)
{
    insertHeaderOrFooter(properties, true);
}

void RZScriptDocumentObject::insertFooter(const QVariantMap &properties)
{
    insertHeaderOrFooter(properties, false);
}

void RZScriptDocumentObject::insertHeaderOrFooter(const QVariantMap &properties, bool header)
{
    RZPDFDocument *document = changeable();
    if (!document)
        return;
    // Checked before the record is read, so a forbidden change is reported as such even when the
    // properties are wrong as well.
    if (!document->canModify()) {
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptSecurityError,
                                  RZLocalizedString(QStringLiteral("The document may not be changed.")));
        return;
    }
    Error error;
    // plain() comes first because nested records may still be marshalled. The page count is passed
    // along so the page range can be checked against the document.
    const std::optional<RZHeaderFooterSettings> settings = RZHeaderFooterSettings::fromScriptProperties(
        plain(properties).toMap(), header, document->pageCount(), &error);
    // The settings are dereferenced only when they were read successfully. Bad properties and
    // failed stamping both go out under the parameter error code, with the text telling them
    // apart.
    if (!settings || !RZPDFHeaderFooterStamping(*document).addHeaderOrFooterWithSettings(*settings, &error))
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptParameterError, error.localizedDescription());
}
