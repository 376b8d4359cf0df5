/*
 * Lets scripts read and change a document's metadata over D-Bus, with every value coming from the
 * document's KWDocInfoController at the moment of the call. Text getters hand a member pointer to
 * read(), setters hand one to write(), and the two dates are converted by dateText(). The document
 * is fetched through settled() on each call, so a closed one reads as empty text and a write to it
 * does nothing.
 */
#include "scripting/RZScriptDocumentInfoObject.h"

#include "model/KWDocInfoController.h"
#include "model/RZPDFDocument.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "platform/Error.h"
#include "scripting/RZScriptingBus.h"
#include "scripting/RZScriptingHooks.h"

#include <QDateTime>

namespace {

// Dates go out as ISO 8601 text; a value the file holds in another form as
// its own text.
QString dateText(const QVariant &date)
{
    // Qt::ISODate leaves out milliseconds, and marks UTC with a Z while a local time carries no
    // offset. A missing date, held as an invalid variant, falls to toString() and comes out as
    // empty text.
    return date.userType() == QMetaType::QDateTime ? date.toDateTime().toString(Qt::ISODate) : date.toString();
}

} // namespace

RZScriptDocumentInfoObject::RZScriptDocumentInfoObject(RZPDFDocument *document, QObject *parent)
    : QObject(parent), m_document(document)
{
}

KWDocInfoController *RZScriptDocumentInfoObject::info() const
{
    // The QPointer turns null when the document is destroyed, so callers must test the result each
    // time and not keep it.
    RZPDFDocument *document = RZScriptingBus::settled(static_cast<RZPDFDocument *>(m_document.data()));
    return document ? document->infoController() : nullptr;
}

QString RZScriptDocumentInfoObject::read(QString (KWDocInfoController::*get)() const) const
{
    // Empty text stands both for a closed document and for a field with no value; a script cannot
    // tell them apart here.
    const KWDocInfoController *controller = info();
    return controller ? (controller->*get)() : QString();
}

void RZScriptDocumentInfoObject::write(void (KWDocInfoController::*set)(const QString &), const QString &value)
{
    RZPDFDocument *document = RZScriptingBus::settled(static_cast<RZPDFDocument *>(m_document.data()));
    // Both tests come before anything is changed, so an overlong value leaves the metadata as it
    // was.
    if (!document || RZScriptingBus::refuseOverlong(*this, value))
        return;
    platform::Error error;
    // The setter is passed on rather than called here, because the change can be refused and the
    // reason has to reach the script.
    if (!RZPDFDocumentScripting(*document).setInformation(set, value, &error)) {
        RZScriptingBus::sendError(*this, error);
        return;
    }
    // Reached only after a successful change; the hook may be unset, hence the test.
    if (const auto &changed = RZScriptingHooks::shared().metadataChanged)
        changed(document);
}

QString RZScriptDocumentInfoObject::title() const { return read(&KWDocInfoController::title); }
void RZScriptDocumentInfoObject::setTitle(const QString &value) { write(&KWDocInfoController::setTitle, value); }
QString RZScriptDocumentInfoObject::author() const { return read(&KWDocInfoController::author); }
void RZScriptDocumentInfoObject::setAuthor(const QString &value) { write(&KWDocInfoController::setAuthor, value); }
QString RZScriptDocumentInfoObject::subject() const { return read(&KWDocInfoController::subject); }
void RZScriptDocumentInfoObject::setSubject(const QString &value) { write(&KWDocInfoController::setSubject, value); }
QString RZScriptDocumentInfoObject::keywords() const { return read(&KWDocInfoController::keywords); }
void RZScriptDocumentInfoObject::setKeywords(const QString &value) { write(&KWDocInfoController::setKeywords, value); }
QString RZScriptDocumentInfoObject::application() const { return read(&KWDocInfoController::application); }
QString RZScriptDocumentInfoObject::producer() const { return read(&KWDocInfoController::producer); }
QString RZScriptDocumentInfoObject::fileSize() const { return read(&KWDocInfoController::fileSize); }
QString RZScriptDocumentInfoObject::pageSize() const { return read(&KWDocInfoController::pageSize); }

QString RZScriptDocumentInfoObject::created() const
{
    // The date getters do not fit the QString member pointer that read() takes, so the null check
    // is repeated here.
    const KWDocInfoController *controller = info();
    return controller ? dateText(controller->created()) : QString();
}

QString RZScriptDocumentInfoObject::modified() const
{
    const KWDocInfoController *controller = info();
    return controller ? dateText(controller->modified()) : QString();
}
