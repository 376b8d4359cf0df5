/*
 * Loads a highlighter object's paths from its stored text, or makes one rectangle of its bounds
 * when there is none. Saving adds a highlight marker to what a stroke saves, and the selection
 * outline is left undrawn.
 */
#include "model/imprints/RZPDFHighlightImprint.h"

#include "kwpdf/KWPDFImprint.h"
#include "geometry/RZPathText.h"

RZPDFImprintPtr RZPDFHighlightImprint::imprintWith(const EngineImprint &engine, RZPDFPage *page)
{
    return make<RZPDFHighlightImprint>(engine, page);
}

RZPDFImprintPtr RZPDFHighlightImprint::newInstance() const
{
    return std::make_shared<RZPDFHighlightImprint>();
}

RZBezierPathList RZPDFHighlightImprint::loadPaths() const
{
    const EngineImprint engine = pdfImprint();
    const QVariant text = engine ? engine->dictionary().value(PathKey) : QVariant();
    // Only a string is parsed; a stored value of another type counts as no path.
    if (text.userType() == QMetaType::QString)
        return RZPathText::bezierPathsFromString(text.toString());
    return {RZBezierPath::bezierPathWithRect(bounds())};
}

RZBezierPath RZPDFHighlightImprint::bezierPath() const
{
    const RZBezierPathList paths = bezierPaths();
    return paths.empty() ? RZBezierPath() : paths.front();
}

QVariantMap RZPDFHighlightImprint::saveDictionary() const
{
    QVariantMap dictionary = RZPDFStrokeImprint::saveDictionary();
    // The key doubles as its value, since a non-null entry is enough to mark the object.
    dictionary.insert(HighlightKey, HighlightKey);
    return dictionary;
}

void RZPDFHighlightImprint::drawSelectionOutlineWithColor(const SelectionContext &context, const QColor &color)
{
    Q_UNUSED(context);
    Q_UNUSED(color);
}
