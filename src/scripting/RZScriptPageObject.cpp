/*
 * Gives scripts one page of a document: its measures, text and objects, and commands that change,
 * show or recognise it. Actions on the page start with live(), which replies with an error and
 * gives null when the page has left its document. Text reads go through readable() for the copying
 * permission, while the plain measures just lock the weak pointer and fall back to a default.
 * Model work is left to RZPDFPageScripting, whose errors are passed back to the caller.
 */
#include "scripting/RZScriptPageObject.h"

#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "model/RZPDFPage.h"
#include "model/scripting/RZPDFPageScripting.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/Error.h"
#include "scripting/RZScriptingBus.h"
#include "scripting/RZScriptRecognition.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "platformwindow/DocumentWindows.h"

RZScriptPageObject::RZScriptPageObject(const std::shared_ptr<RZPDFPage> &page, QObject *parent)
    : QObject(parent), m_page(page)
{
}

std::shared_ptr<RZPDFPage> RZScriptPageObject::live()
{
    std::shared_ptr<RZPDFPage> page = m_page.lock();
    // Settled first: a page of a reading taken back is no longer there.
    RZScriptingBus::settled(page ? page->document() : nullptr);
    // A page can outlive its place in the document while something else still holds it, so its
    // index is checked as well as the pointers.
    if (!page || !page->document() || page->document()->indexOfPage(page.get()) < 0) {
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptNoSuchObjectError,
                                  RZLocalizedString(QStringLiteral("The page is no longer in its document.")));
        return nullptr;
    }
    return page;
}

double RZScriptPageObject::width() const
{
    const auto page = m_page.lock();
    return page ? RZPDFPageScripting(*page).width() : 0;
}

double RZScriptPageObject::height() const
{
    const auto page = m_page.lock();
    return page ? RZPDFPageScripting(*page).height() : 0;
}

int RZScriptPageObject::index() const
{
    const auto page = m_page.lock();
    // Looked up on each read, so the number follows the page when others are added or moved; -1
    // means it is in no document.
    return page && page->document() ? page->document()->indexOfPage(page.get()) : -1;
}

double RZScriptPageObject::rotation() const
{
    const auto page = m_page.lock();
    return page ? RZPDFPageScripting(*page).rotationFromScript() : 0;
}

std::shared_ptr<RZPDFPage> RZScriptPageObject::readable()
{
    std::shared_ptr<RZPDFPage> page = m_page.lock();
    platform::Error error;
    // Only a denied permission is reported. A page that is gone gives null without an error, and
    // its text then reads as empty.
    if (page && page->document() && !RZPDFDocumentScripting(*page->document()).mayReadText(&error)) {
        RZScriptingBus::sendError(*this, error);
        return nullptr;
    }
    return page;
}

QString RZScriptPageObject::plainText()
{
    const auto page = readable();
    return page ? RZPDFPageScripting(*page).plainText() : QString();
}

QString RZScriptPageObject::richText()
{
    const auto page = readable();
    return page ? QString::fromLatin1(RZPDFPageScripting(*page).richText()) : QString();
}

void RZScriptPageObject::setRotation(double degrees)
{
    platform::Error error;
    if (const auto page = live(); page && !RZPDFPageScripting(*page).setRotationFromScript(degrees, &error))
        RZScriptingBus::sendError(*this, error);
}

// Calling this method only leaves a log entry. The property of the same name has no setter
// declared, so a write to it never arrives here.
void RZScriptPageObject::setPlainText(const QString &text)
{
    Q_UNUSED(text);
    KWLog(QStringLiteral("plain text property is read-only"));
}

void RZScriptPageObject::setRichText(const QString &text)
{
    Q_UNUSED(text);
    KWLog(QStringLiteral("rich text property is read-only"));
}

QList<QDBusObjectPath> RZScriptPageObject::objects()
{
    QList<QDBusObjectPath> paths;
    const auto page = live();
    RZScriptingBus *bus = RZScriptingBus::instance();
    if (!page || !bus)
        return paths;
    for (const RZPDFImprintPtr &imprint : RZPDFPageScripting(*page).imprintsViaScript())
        paths.append(bus->pathFor(imprint));
    return paths;
}

// Kind, numbers and lengths are all checked before the insertion, so those refusals leave the page
// as it was.
QDBusObjectPath RZScriptPageObject::makeObject(const QString &kind, const QVariantMap &properties, int index)
{
    const auto page = live();
    RZScriptingBus *bus = RZScriptingBus::instance();
    if (!page || !bus)
        return {};
    RZPDFPageScripting::NewObject object;
    if (!RZPDFPageScripting::kindFromName(kind, &object.kind)) {
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptParameterError,
                                  RZLocalizedString(QStringLiteral("Unknown kind of page object.")));
        return {};
    }
    // A place or size given must be a number an object can have (a tiny
    // size would read as 0, which keeps the size the object is made with).
    const struct {
        QString key;
        float *value;
        bool size;
    } numbers[] = {{QStringLiteral("x"), &object.xPosition, false},
                   {QStringLiteral("y"), &object.yPosition, false},
                   {QStringLiteral("width"), &object.width, true},
                   {QStringLiteral("height"), &object.height, true}};
    for (const auto &n : numbers) {
        // A key the script left out yields an invalid variant, and the field keeps its default.
        const QVariant given = properties.value(n.key);
        if (!given.isValid())
            continue;
        bool isNumber = false;
        const double value = given.toDouble(&isNumber);
        platform::Error error;
        if (!(n.size ? RZPDFPageScripting::checkSize(isNumber ? value : qQNaN(), false, &error)
                     : RZPDFPageScripting::checkPlace(isNumber ? value : qQNaN(), &error))) {
            RZScriptingBus::sendError(*this, error);
            return {};
        }
        *n.value = float(value);
    }
    object.text = properties.value(QStringLiteral("text")).toString();
    object.path = properties.value(QStringLiteral("path")).toString();
    // Text has its own limit, the path the default one; the || stops at the first refusal, so only
    // one is sent.
    if (RZScriptingBus::refuseOverlong(*this, object.text, RZPDFDocumentScripting::longestObjectText)
        || RZScriptingBus::refuseOverlong(*this, object.path))
        return {};
    platform::Error error;
    const RZPDFImprintPtr made = RZPDFPageScripting(*page).insertInImprintsViaScript(object, index, &error);
    if (!made) {
        RZScriptingBus::sendError(*this, error);
        return {};
    }
    return bus->pathFor(made);
}

void RZScriptPageObject::removeObjectAtIndex(int index)
{
    const auto page = live();
    platform::Error error;
    if (page && !RZPDFPageScripting(*page).removeFromImprintsViaScriptAtIndex(index, &error))
        RZScriptingBus::sendError(*this, error);
}

void RZScriptPageObject::show()
{
    const auto page = live();
    if (!page)
        return;
    // The first window that holds a document view is used and the search ends there; with no such
    // window nothing happens and no error is sent.
    for (QWidget *window : platform::widgetWindows(*page->document())) {
        if (RZPDFDocDisplay *view = window->findChild<RZPDFDocDisplay *>()) {
            view->navigation().gotoPageNo(page->document()->indexOfPage(page.get()));
            return;
        }
    }
}

bool RZScriptPageObject::recognizeText()
{
    const auto page = live();
    if (!page)
        return false;
    // Recognition answers later, so Qt must not send this method's return value as the reply. The
    // call's message and connection are handed on for that later answer; they exist only during a
    // D-Bus call, hence the tests.
    if (calledFromDBus())
        setDelayedReply(true);
    RZScriptRecognizeText(page->document(), page->document()->indexOfPage(page.get()), 1,
                          calledFromDBus() ? std::optional<QDBusMessage>(message()) : std::nullopt,
                          calledFromDBus() ? connection() : QDBusConnection(QString()));
    return false;
}
