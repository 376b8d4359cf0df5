#include "scripting/RZScriptImprintObject.h"

#include "model/imprints/RZPDFImprint.h"


namespace {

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

} // namespace

RZScriptImprintObject::RZScriptImprintObject(const std::shared_ptr<RZPDFImprint> &imprint, QObject *parent)
    : QObject(parent), m_imprint(imprint)
{
}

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
    return imprint ? imprint->width() : 0;
}

double RZScriptImprintObject::height() const
{
    const auto imprint = m_imprint.lock();
    return imprint ? imprint->height() : 0;
}

QString RZScriptImprintObject::text() const
{
    const auto imprint = m_imprint.lock();
    return imprint ? imprint->displayStringRep() : QString();
}
