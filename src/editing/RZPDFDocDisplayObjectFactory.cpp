/*
 * Gives objects the currently chosen look and remembers the latest freehand stroke so that the
 * next one can be joined to it. The remembered path and a weak reference to the stroke are set and
 * cleared together, and both must be present before a stroke is continued. The decision also
 * depends on the stored times of the last mouse press and release, which must be up to date when
 * it is asked for.
 */
#include "editing/RZPDFDocDisplayObjectFactory.h"

#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "model/imprints/RZPDFScribbleImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "view/RZPDFDocDisplay.h"

#include <utility>

RZPDFDocDisplayObjectFactory::RZPDFDocDisplayObjectFactory(RZPDFDocDisplay &view) : QObject(&view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayObjectFactory"));
}

void RZPDFDocDisplayObjectFactory::setCurrentPropertiesInImprint(RZPDFImprint &imprint) const
{
    // The first matching type wins and returns, so the order of these casts matters for any type
    // that fits more than one. Strokes take every value as it is, including an invalid colour or
    // an empty pattern.
    if (auto *stroke = dynamic_cast<RZPDFStrokeImprint *>(&imprint)) {
        stroke->setColor(m_look.strokeColor);
        stroke->setStrokeWidthF(m_look.strokeWidth);
        stroke->setFillColor(m_look.fillColor);
        stroke->setPatternArray(m_look.pattern);
        return;
    }
    if (auto *text = dynamic_cast<RZPDFTextImprint *>(&imprint)) {
        // An invalid colour means none was chosen, and the text then keeps its own.
        if (m_look.textColor.isValid())
            text->setTextColor(m_look.textColor);
        if (m_look.textBackgroundColor.isValid())
            text->setTextBackgroundColor(m_look.textBackgroundColor);
        return;
    }
    if (auto *field = dynamic_cast<RZPDFAnnotationWidget *>(&imprint)) {
        // Each where the field has it; a colour left unchosen leaves the
        // field's own.
        using Attribute = RZPDFImprint::Attribute;
        for (const auto &[attribute, color] :
             {std::pair{Attribute::FillColor, m_look.fillColor}, std::pair{Attribute::StrokeColor, m_look.strokeColor},
              std::pair{Attribute::TextBackgroundColor, m_look.textBackgroundColor},
              std::pair{Attribute::TextColor, m_look.textColor}})
            if (color.isValid())
                field->setAttribute(attribute, color);
        // The width has no unchosen state, so it is set every time.
        field->setAttribute(Attribute::StrokeWidth, m_look.strokeWidth);
        if (m_look.pattern)
            field->setAttribute(Attribute::Pattern, *m_look.pattern);
        return;
    }
    if (auto *line = dynamic_cast<RZPDFAnnotationLine *>(&imprint)) {
        // Fill first: the stroke colour then takes the fill's opacity rule.
        line->setFillColor(m_look.fillColor);
        line->setColor(m_look.strokeColor);
        line->setStrokeWidthF(m_look.strokeWidth);
        if (m_look.pattern)
            line->setPatternArray(*m_look.pattern);
        // Anything but exactly two endpoint entries leaves the line's own ends alone.
        if (m_look.strokeEndpoints.size() == 2)
            line->setStrokeEndpoints(m_look.strokeEndpoints);
        return;
    }
    // Remaining annotations take only the stroke colour; objects that are not annotations stay
    // unchanged.
    if (imprint.isAnnotation() && m_look.strokeColor.isValid())
        imprint.setColor(m_look.strokeColor);
}

void RZPDFDocDisplayObjectFactory::forgetLastScribble()
{
    m_lastCreatedScribble.reset();
    m_lastScribbleImprint.reset();
}

void RZPDFDocDisplayObjectFactory::setLastScribble(const std::shared_ptr<RZPDFScribbleImprint> &stroke)
{
    // The stroke must not be null, as it is dereferenced here.
    m_lastCreatedScribble = stroke->bezierPath();
    m_lastScribbleImprint = stroke;
}

std::shared_ptr<RZPDFScribbleImprint> RZPDFDocDisplayObjectFactory::continuedScribble(const RZPDFPagePtr &page) const
{
    // Yields null once the stroke has been destroyed, and a new one is then started.
    const auto last = m_lastScribbleImprint.lock();
    // Measures the pause from the last release to the new press. A pause equal to
    // continuationSeconds is already too long, and a stroke on another page is not continued.
    if (m_lastCreatedScribble && last && last->page() == page
        && m_lastMouseDownAt - m_lastMouseUpAt < continuationSeconds)
        return last;
    return nullptr;
}

void RZPDFDocDisplayObjectFactory::extendLastScribble(const RZBezierPath &path)
{
    const auto last = m_lastScribbleImprint.lock();
    if (!m_lastCreatedScribble || !last)
        return;
    // The new piece is added to the remembered path first, so further extensions build on the
    // whole. The stroke then gets that full path and is resized to enclose it.
    m_lastCreatedScribble->appendBezierPath(path);
    last->setBezierPath(*m_lastCreatedScribble);
    last->sizeToFit();
}
