/*
 * Lets a script read and change one object on a page over D-Bus. The object is held by a weak
 * pointer, so a plain read answers 0 or an empty string once it is gone. A write gets the object
 * from changeable(), which builds on live(), hands the new value to the model and ends in
 * changed(); a refusal returns before that last step. Lines are sized and moved by their control
 * points, other objects by the model's own setters.
 */
#include "scripting/RZScriptImprintObject.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "model/edits/RZPDFNoteEdit.h"
#include "model/RZPDFPage.h"
#include "model/scripting/RZPDFPageScripting.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotationFreeText.h"
#include "model/imprints/RZPDFAnnotationLink.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "scripting/RZScriptingBus.h"

#include <QDBusObjectPath>
#include <QTextDocument>

#include <cmath>

namespace {

// Content and annotation variants share a name: a Line and an AnnotationLine both read as "line",
// a Stroke and an AnnotationInk both as "drawing". A kind without a case of its own reads as
// "annotation".
const char *kindName(RZPDFImprint::Kind kind)
{
    using K = RZPDFImprint::Kind;
    switch (kind) {
    case K::Text:
        return "text";
    case K::Image:
        return "image";
    case K::WidgetButton:
        return "button";
    case K::WidgetText:
        return "textField";
    case K::WidgetChoice:
        return "choice";
    case K::WidgetSignature:
        return "signature";
    case K::AnnotationText:
        return "note";
    case K::AnnotationLink:
        return "link";
    case K::AnnotationFreeText:
        return "comment";
    case K::Line:
    case K::AnnotationLine:
        return "line";
    case K::Highlight:
    case K::AnnotationMarkup:
        return "highlight";
    case K::Stroke:
    case K::AnnotationInk:
        return "drawing";
    default:
        return "annotation";
    }
}

bool isLine(const RZPDFImprint &imprint)
{
    return imprint.kind() == RZPDFImprint::Kind::Line || imprint.kind() == RZPDFImprint::Kind::AnnotationLine;
}

// A line has no box: scripts see its start as its place and the step from
// there to its end as its width and height.
std::pair<QPointF, QPointF> lineEnds(RZPDFImprint &imprint)
{
    const std::vector<QPointF> &points = imprint.controlPoints();
    if (points.empty())
        return {};
    // Only the first two points count. A single point serves as both ends, so such a line measures
    // 0 by 0; with no points both ends are (0, 0).
    return {points.front(), points.size() >= 2 ? points[1] : points.front()};
}

} // namespace

RZScriptImprintObject::RZScriptImprintObject(const std::shared_ptr<RZPDFImprint> &imprint, QObject *parent)
    : QObject(parent), m_imprint(imprint)
{
}

// Reads lock the pointer without going through live(), so they send no error and do not ask
// whether the object is still on a page.
QString RZScriptImprintObject::kind() const
{
    const auto imprint = m_imprint.lock();
    return imprint ? QString::fromLatin1(kindName(imprint->kind())) : QString();
}

double RZScriptImprintObject::x() const
{
    const auto imprint = m_imprint.lock();
    return imprint ? imprint->xPosition() : 0;
}

double RZScriptImprintObject::y() const
{
    const auto imprint = m_imprint.lock();
    return imprint ? imprint->yPosition() : 0;
}

double RZScriptImprintObject::width() const
{
    const auto imprint = m_imprint.lock();
    if (imprint && isLine(*imprint)) {
        const auto [start, end] = lineEnds(*imprint);
        // The sign is kept: a line from (100, 50) to (40, 50) has width -60.
        return end.x() - start.x();
    }
    return imprint ? imprint->width() : 0;
}

double RZScriptImprintObject::height() const
{
    const auto imprint = m_imprint.lock();
    if (imprint && isLine(*imprint)) {
        const auto [start, end] = lineEnds(*imprint);
        return end.y() - start.y();
    }
    return imprint ? imprint->height() : 0;
}

namespace {

// Notes and other markup keep their text as contents; links and form
// fields are annotations whose text is not theirs to set this way.
RZPDFAnnotation *annotationWithContents(RZPDFImprint &imprint)
{
    using K = RZPDFImprint::Kind;
    switch (imprint.kind()) {
    case K::AnnotationLink:
    case K::WidgetButton:
    case K::WidgetText:
    case K::WidgetChoice:
    case K::WidgetSignature:
        return nullptr;
    default:
        // Null as well for content that is not an annotation, so callers have one test for both
        // cases.
        return dynamic_cast<RZPDFAnnotation *>(&imprint);
    }
}

// The link `imprint` is, or null with the refusal sent to the caller.
RZPDFAnnotationLink *linkOf(const QDBusContext &caller, RZPDFImprint *imprint)
{
    auto *link = dynamic_cast<RZPDFAnnotationLink *>(imprint);
    if (!link)
        RZScriptingBus::sendError(caller, RZPDFDocumentScripting::ScriptNoSuchObjectError,
                                  RZLocalizedString(QStringLiteral("Only a link has a destination.")));
    return link;
}

} // namespace

std::shared_ptr<RZPDFImprint> RZScriptImprintObject::live()
{
    std::shared_ptr<RZPDFImprint> imprint = m_imprint.lock();
    // Settled first: an object of a reading taken back is no longer there.
    if (const RZPDFPagePtr before = imprint ? imprint->page() : nullptr)
        RZScriptingBus::settled(before->document());
    // Asked again because settling can take the imprint off its page, which would make the page
    // read before it stale.
    const RZPDFPagePtr page = imprint ? imprint->page() : nullptr;
    // Having a page is not enough: the page must belong to a document and still list the imprint.
    if (!page || !page->document() || page->indexOfImprint(imprint.get()) < 0) {
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptNoSuchObjectError,
                                  RZLocalizedString(QStringLiteral("The page object is no longer on its page.")));
        return nullptr;
    }
    return imprint;
}

std::shared_ptr<RZPDFImprint> RZScriptImprintObject::changeable()
{
    std::shared_ptr<RZPDFImprint> imprint = live();
    platform::Error error;
    // A null from live() has already been answered, so the test on imprint also keeps a second
    // error from being sent.
    if (imprint && !RZPDFPageScripting::mayChangeObject(*imprint, &error)) {
        RZScriptingBus::sendError(*this, error);
        return nullptr;
    }
    return imprint;
}

void RZScriptImprintObject::changed(const RZPDFImprint &imprint)
{
    if (const RZPDFPagePtr page = imprint.page(); page && page->document())
        page->document()->updateChangeCount(platform::Document::ChangeDone);
}

QString RZScriptImprintObject::text() const
{
    const auto imprint = m_imprint.lock();
    if (!imprint)
        return {};
    if (auto *comment = dynamic_cast<RZPDFAnnotationFreeText *>(imprint.get()))
        return comment->contentsFromScript();
    if (RZPDFAnnotation *annotation = annotationWithContents(*imprint))
        return annotation->contentsFromScript();
    // Links and form fields end up here, as does content that is not an annotation: they answer
    // with their display string.
    return imprint->displayStringRep();
}

// `set` and `value` serve objects with a box, `line` serves lines; the line functions have
// captured the value themselves. Range checks are the caller's part, done by setPlace() and
// setSize() before they call this.
void RZScriptImprintObject::setGeometry(void (RZPDFImprint::*set)(float), double value,
                                        const std::function<std::pair<QPointF, QPointF>(QPointF, QPointF)> &line)
{
    const auto imprint = changeable();
    if (!imprint)
        return;
    if (isLine(*imprint)) {
        const auto [start, end] = lineEnds(*imprint);
        const auto [newStart, newEnd] = line(start, end);
        imprint->setControlPoints({newStart, newEnd});
    } else {
        ((*imprint).*set)(float(value));
    }
    changed(*imprint);
}

void RZScriptImprintObject::setX(double x)
{
    // Both ends shift by the same step, so length and slope stay. For a line from (10, 20) to (40,
    // 60), x = 15 gives a step of 5 and the ends (15, 20) and (45, 60).
    setPlace(&RZPDFImprint::setXPosition, x, [x](QPointF a, QPointF b) {
        const QPointF step(x - a.x(), 0);
        return std::pair{a + step, b + step};
    });
}

void RZScriptImprintObject::setY(double y)
{
    // The same line with y = 0 shifts by -20, to (10, 0) and (40, 40).
    setPlace(&RZPDFImprint::setYPosition, y, [y](QPointF a, QPointF b) {
        const QPointF step(0, y - a.y());
        return std::pair{a + step, b + step};
    });
}

void RZScriptImprintObject::setPlace(void (RZPDFImprint::*set)(float), double value,
                                     const std::function<std::pair<QPointF, QPointF>(QPointF, QPointF)> &line)
{
    platform::Error error;
    // Checked before the object is looked up, so a bad number is the error sent even when the
    // object is gone too.
    if (!RZPDFPageScripting::checkPlace(value, &error)) {
        RZScriptingBus::sendError(*this, error);
        return;
    }
    setGeometry(set, value, line);
}

void RZScriptImprintObject::setWidth(double width)
{
    // A line's start stays and its end moves sideways: width -30 on a line from (10, 20) to (40,
    // 60) puts the end at (-20, 60).
    setSize(&RZPDFImprint::setWidth, width,
            [width](QPointF a, QPointF b) { return std::pair{a, QPointF(a.x() + width, b.y())}; });
}

void RZScriptImprintObject::setHeight(double height)
{
    setSize(&RZPDFImprint::setHeight, height,
            [height](QPointF a, QPointF b) { return std::pair{a, QPointF(b.x(), a.y() + height)}; });
}

void RZScriptImprintObject::setSize(void (RZPDFImprint::*set)(float), double value,
                                    const std::function<std::pair<QPointF, QPointF>(QPointF, QPointF)> &line)
{
    // A line's size is the step to its end, which may go either way.
    const auto imprint = m_imprint.lock();
    // An expired object counts as not a line and gets the plain size check; setGeometry() then
    // finds it missing through changeable().
    const bool isALine = imprint && isLine(*imprint);
    platform::Error error;
    if (!(isALine ? RZPDFPageScripting::checkLineStep(value, &error)
                  : RZPDFPageScripting::checkSize(value, false, &error))) {
        RZScriptingBus::sendError(*this, error);
        return;
    }
    setGeometry(set, value, line);
}

void RZScriptImprintObject::setText(const QString &text)
{
    if (RZScriptingBus::refuseOverlong(*this, text, RZPDFDocumentScripting::longestObjectText))
        return;
    const auto imprint = changeable();
    if (!imprint)
        return;
    // A comment is tried first, then a text box, then other annotations with contents. A box needs
    // both the class and the Text kind; with another kind the imprint goes on to the annotation
    // test.
    if (auto *comment = dynamic_cast<RZPDFAnnotationFreeText *>(imprint.get())) {
        RZPDFNoteEdit::writeTextFromScript(*comment, text);
    } else if (auto *box = dynamic_cast<RZPDFTextImprint *>(imprint.get());
               box && imprint->kind() == RZPDFImprint::Kind::Text) {
        box->setTextStorageFromScript(text);
    } else if (RZPDFAnnotation *annotation = annotationWithContents(*imprint)) {
        RZPDFNoteEdit::writeTextFromScript(*annotation, text);
    } else {
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptNoSuchObjectError,
                                  RZLocalizedString(QStringLiteral("This page object has no text a script can set.")));
        return;
    }
    changed(*imprint);
}

QDBusVariant RZScriptImprintObject::destination()
{
    const auto imprint = live();
    if (!imprint)
        return QDBusVariant(QString());
    auto *link = linkOf(*this, imprint.get());
    if (!link) {
        return QDBusVariant(QString());
    }
    const QVariant target = link->destinationFromScript();
    if (target.userType() == QMetaType::QString)
        return QDBusVariant(target.toString());
    RZScriptingBus *bus = RZScriptingBus::instance();
    const RZPDFPagePtr page = target.canConvert<RZPDFPagePtr>() ? target.value<RZPDFPagePtr>() : nullptr;
    // Without a page, or without the bus to name it, the answer is "/", since D-Bus does not allow
    // an empty object path.
    return QDBusVariant(QVariant::fromValue(page && bus ? bus->pathFor(page) : QDBusObjectPath(QStringLiteral("/"))));
}

void RZScriptImprintObject::setDestination(const QDBusVariant &destination)
{
    const auto imprint = changeable();
    if (!imprint)
        return;
    auto *link = linkOf(*this, imprint.get());
    if (!link) {
        return;
    }
    const QVariant value = destination.variant();
    // The type inside the variant decides the meaning: a string is taken as a URL, an object path
    // as a page, and other types are refused.
    if (value.userType() == QMetaType::QString) {
        if (RZScriptingBus::refuseOverlong(*this, value.toString()))
            return;
        link->setDestinationFromScript(value.toString());
    } else if (value.userType() == qMetaTypeId<QDBusObjectPath>()) {
        const QDBusObjectPath path = value.value<QDBusObjectPath>();
        RZScriptingBus *bus = RZScriptingBus::instance();
        const RZPDFPagePtr page = bus ? bus->pageAt(path) : nullptr;
        // Tested ahead of the page checks, which would refuse it when no page is found at that
        // path. Those checks can use imprint->page() directly because live() has made sure of it.
        if (path.path() == QLatin1String("/")) {
            link->setDestinationFromScript(QVariant());
        } else if (!page || page->document() != imprint->page()->document()
                   || page->document()->indexOfPage(page.get()) < 0) {
            // A link leads to a page of its own file only: one of another
            // document would leave the saved file pointing nowhere.
            RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptParameterError,
                                      RZLocalizedString(QStringLiteral("A link can only lead to a page of its own "
                                                                       "document.")));
            return;
        } else {
            link->setDestinationFromScript(QVariant::fromValue(page));
        }
    } else {
        RZScriptingBus::sendError(*this, RZPDFDocumentScripting::ScriptParameterError,
                                  RZLocalizedString(QStringLiteral("A destination is a URL or a page.")));
        return;
    }
    // Each refusal above has returned, so this is reached only once the link was given its new
    // destination.
    changed(*imprint);
}
