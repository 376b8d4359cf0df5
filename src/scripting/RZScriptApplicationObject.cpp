/*
 * Answers the application-level script calls that arrive over D-Bus: opening files, importing
 * HTML, listing documents and batch recognition. Bad arguments are refused at once. Work that ends
 * later puts off the reply, keeps copies of the call and the connection, and sends the answer from
 * its callback, so the value returned by the method is then not what the script receives.
 * Documents are named to scripts by the object path that the scripting bus gives them, and
 * failures travel as a number with a text.
 */
#include "scripting/RZScriptApplicationObject.h"

#include "platform/DocumentController.h"
#include "scripting/RZScriptingHooks.h"
#include "foundation/KWAppName.h"
#include "foundation/KWModuleLoader.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "platform/Error.h"
#include "platform/FileKind.h"
#include "scripting/RZScriptingBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

RZScriptApplicationObject::RZScriptApplicationObject(QObject *parent) : QObject(parent) {}

QString RZScriptApplicationObject::name() const
{
    return KWAppNameAppName;
}

// Checks the path, hands over the password and starts the opening. The script's answer is the
// document's path, sent once the document can be used, or an error reply; the empty paths returned
// here are placeholders.
QDBusObjectPath RZScriptApplicationObject::open(const QString &path, const QString &password)
{
    if (RZScriptingBus::refuseOverlong(*this, path))
        return {};
    platform::DocumentController *controller = platform::DocumentController::sharedDocumentController();
    const QFileInfo file(path);
    if (!controller || path.isEmpty() || !file.exists()) {
        RZScriptingBus::sendError(*this, -43, RZLocalizedString(QStringLiteral("The file could not be found.")));
        return {};
    }
    // A folder, a device or a FIFO is there but is no file to open.
    if (const QString refused = platform::FileKind::refusal(path, false); !refused.isEmpty()) {
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptParameterError, refused);
        return {};
    }
    // Given even when empty: the read then knows a script asked, which
    // cannot answer a password sheet.
    const RZScriptingHooks &hooks = RZScriptingHooks::shared();
    if (hooks.giveOpenPassword)
        hooks.giveOpenPassword(password);
    // From here on the reply is sent by hand. The call and the connection are copied now because
    // QDBusContext offers them during the call only, and the callback may run after it.
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    // A relative path is resolved against this process's working folder; the error texts use the
    // resolved path too.
    const QString absolute = file.absoluteFilePath();
    controller->openDocument(QUrl::fromLocalFile(absolute), true,
                             [call, bus, absolute](platform::Document *document, bool,
                                                   const platform::Error &error) mutable {
        // A password the read did not need is not kept for a later one.
        if (const auto &take = RZScriptingHooks::shared().takeOpenPassword) {
            QString unused = take();
            unused.fill(QChar(u'\0'));
        }
        // Null both when nothing was opened and when the document is of another kind; either way
        // the script gets a refusal.
        auto *pdf = qobject_cast<RZPDFDocument *>(document);
        RZScriptingBus *scripting = RZScriptingBus::instance();
        if (!pdf || !scripting) {
            bus.send(refusal(call, absolute, error));
            return;
        }
        RZPDFDocumentReading &reading = pdf->reading();
        // No conversion means the pages are there already, so the path can be sent right away.
        if (!reading.conversion()) {
            bus.send(call.createReply(QVariant::fromValue(scripting->pathFor(pdf))));
            return;
        }
        // A converted file has its pages only once the conversion ends: the
        // answer waits for it, and is given once.
        auto answered = std::make_shared<bool>(false);
        // Both connections below hold a copy of this function, and the shared flag makes the first
        // call win. After a successful conversion, closing the document later calls it again, and
        // that second reply is dropped.
        auto answer = [call, bus, answered](const QDBusMessage &reply) mutable {
            if (!std::exchange(*answered, true))
                bus.send(reply);
        };
        QPointer<RZPDFDocument> converted(pdf);
        // The scripting object is the context, so the connection ends with it. It is fetched again
        // inside because the slot runs later.
        QObject::connect(&reading, &RZPDFDocumentReading::conversionFinished, scripting,
                         [call, absolute, converted, answer](bool succeeded, const platform::Error &failure) mutable {
                             RZScriptingBus *scripting = RZScriptingBus::instance();
                             if (succeeded && converted && scripting)
                                 answer(call.createReply(QVariant::fromValue(scripting->pathFor(converted))));
                             else
                                 answer(refusal(call, absolute, failure));
                         });
        // Answers a script whose document goes before the conversion ends; otherwise it would wait
        // until its call timed out. The slot uses the captured path alone, as the document is
        // already being destroyed.
        QObject::connect(pdf, &QObject::destroyed, scripting, [call, absolute, answer]() mutable {
            answer(refusal(call, absolute,
                           platform::Error(platform::Error::CocoaDomain, platform::Error::UserCancelled,
                                           RZLocalizedString(QStringLiteral("The document was closed before its "
                                                                            "conversion ended.")))));
        });
    });
    return {};
}

// Turns a failed opening into an error reply. The number is the error's own code, except for the
// cases below that have a script error number of their own; without an error it is the one for a
// bad parameter.
QDBusMessage RZScriptApplicationObject::refusal(const QDBusMessage &call, const QString &path,
                                                const platform::Error &error)
{
    qint64 number = error.isNull() ? RZPDFDocumentScripting::ScriptParameterError : error.code();
    // The domain is compared along with the code, since the same number may mean something else in
    // another domain.
    if (error.domain() == RZPDFDocumentReadingErrorDomain
        && error.code() == RZPDFDocumentReading::ScriptedPasswordRefused)
        number = RZPDFDocumentScripting::ScriptSecurityError;
    // Damaged: as any file that cannot be read.
    if (error.domain() == RZPDFDocumentReadingErrorDomain && error.code() == RZPDFDocumentReading::ScriptedRepairRefused)
        number = platform::Error::FileReadCorruptFile;
    return RZScriptingBus::errorReply(call, int(number),
                                      RZLocalizedString(QStringLiteral("“%1” could not be opened: %2"))
                                          .arg(path, error.localizedDescription()));
}

QDBusObjectPath RZScriptApplicationObject::importHTML(const QString &url, const QVariantMap &options)
{
    using Done = std::function<void(platform::Document *, int, const QString &)>;
    using Start = void(const QString &url, const QVariantMap &options, const Done &done);
    // The function is looked up by name in a module, so the compiler cannot check `Start` against
    // it: the signature here and the one in the module have to be changed together.
    auto *start = KWModuleLoader::function<Start>(QStringLiteral("htmlimport"), "ledrin_htmlimport_script",
                                                  RZLocalizedString(QStringLiteral("HTML import")));
    // A module that cannot be had and a blank URL get the same error.
    if (!start || url.trimmed().isEmpty()) {
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptParameterError,
                                  RZLocalizedString(QStringLiteral("Invalid URL Msg")));
        return {};
    }
    setDelayedReply(true);
    // Copied for the callback as in open(), which outlasts this call.
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    start(url.trimmed(), options, [call, bus](platform::Document *document, int number, const QString &text) mutable {
        auto *pdf = qobject_cast<RZPDFDocument *>(document);
        RZScriptingBus *scripting = RZScriptingBus::instance();
        // The document decides between success and failure. On failure a number of 0 is replaced
        // by the general write error, while any other number is passed on as it is.
        if (pdf && scripting)
            bus.send(call.createReply(QVariant::fromValue(scripting->pathFor(pdf))));
        else
            bus.send(RZScriptingBus::errorReply(call, number ? number : RZPDFDocumentScripting::ScriptWriteError, text));
    });
    return {};
}

QList<QDBusObjectPath> RZScriptApplicationObject::documents()
{
    QList<QDBusObjectPath> paths;
    platform::DocumentController *controller = platform::DocumentController::sharedDocumentController();
    RZScriptingBus *scripting = RZScriptingBus::instance();
    if (!controller || !scripting)
        return paths;
    // Open documents of other kinds are left out, so the list may be shorter than the
    // controller's.
    for (platform::Document *document : controller->documents())
        if (auto *pdf = qobject_cast<RZPDFDocument *>(document))
            paths.append(scripting->pathFor(pdf));
    return paths;
}

bool RZScriptApplicationObject::batchOCR(const QStringList &files)
{
    // A batch with nothing to do, or a file it would leave out, is a bad
    // value: the script would take the answer for every file recognised.
    if (files.isEmpty()) {
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptParameterError,
                                  RZLocalizedString(QStringLiteral("No files were given to recognize.")));
        return false;
    }
    // The whole list is checked before the batch starts, so one bad name refuses all files and
    // none is processed.
    QList<QUrl> urls;
    for (const QString &file : files) {
        if (RZScriptingBus::refuseOverlong(*this, file))
            return false;
        const QUrl url = file.startsWith(QLatin1String("file:")) ? QUrl(file) : QUrl::fromLocalFile(file);
        // Files on this computer only, named from the root folder: the
        // script's folder is not the editor's.
        const QString local = url.isLocalFile() ? url.toLocalFile() : QString();
        if (local.isEmpty() || QFileInfo(local).isRelative()) {
            RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptParameterError,
                                      RZLocalizedString(QStringLiteral("“%1” is not the full path or file URL of a "
                                                                       "file on this computer."))
                                          .arg(file));
            return false;
        }
        // Built again from the plain path, which leaves behind a query or fragment that the given
        // URL carried.
        urls.append(QUrl::fromLocalFile(QFileInfo(local).absoluteFilePath()));
    }
    const auto &batch = RZScriptingHooks::shared().batchOCR;
    if (!batch)
        return false;
    // A direct call from within the program has no D-Bus message to answer, so it gets the start
    // result at once and no report at the end.
    if (!calledFromDBus())
        return batch(urls, {});
    // The answer waits for the end of the batch, so a script learns which
    // files were not recognised and saved rather than only that it began.
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    const bool started = batch(urls, [call, bus](bool cancelled, const QStringList &problems) mutable {
        // The list of problems decides: when it is empty the answer is true, and the cancelled
        // flag merely picks the text and number of an error.
        if (problems.isEmpty()) {
            bus.send(call.createReply(true));
            return;
        }
        const QString text = cancelled ? RZLocalizedString(QStringLiteral("The batch was cancelled:\n%1"))
                                       : RZLocalizedString(QStringLiteral("Some files were not recognized and saved:\n%1"));
        // -128: the script error number of a cancelled command.
        bus.send(RZScriptingBus::errorReply(call, cancelled ? -128 : RZPDFDocumentScripting::ScriptWriteError,
                                            text.arg(problems.join(QLatin1Char('\n')))));
    });
    // A batch that did not start is answered here with false. The value returned below is not
    // sent, as the reply was put off.
    if (!started)
        bus.send(call.createReply(false));
    return false;
}
