/*
 * Keeps a text box's wording, font, colours and border style in its annotation dictionary. Font,
 * size and text colour travel together in the DA string, so changing one means parsing DA,
 * replacing that part and writing the whole string again. Setters that write the dictionary here
 * finish with appearanceChanged, after the entries are in place.
 */
#include "kwpdf/KWPDFAnnotationFreeText.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFKit.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

namespace {
// Holds the font name beside DA, and getFontName prefers it to the name parsed from there.
const QByteArray fontNameKey = "RZ_FontName";
// The border colour needs its own key because C already holds the fill.
const QByteArray borderColorKey = "RZ_BorderColor";
}

KWPDFAnnotationFreeText::Ptr KWPDFAnnotationFreeText::annotationWithContents(const QString &contents,
                                                                            const QRectF &rect, const QString &title,
                                                                            const std::shared_ptr<KWPDFPage> &page,
                                                                            const QColor &fillColor)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationFreeText>();
    const QString font = KWPDFDefaultFont();
    // New boxes start with black 12 point text and a border of width 1.
    KWPDFObject::Entries extra{{"Contents", KWPDFMakeString(contents)},
                               {"T", KWPDFMakeString(title)},
                               {"DA", KWPDFMakeString(kwpdf::makeDA(font, 12, Qt::black))},
                               {fontNameKey, KWPDFMakeString(font)},
                               {"BS", KWPDFMakeDictionary({{"W", KWPDFMakeReal(1)}})}};
    // Without a valid fill colour no C entry is written at all.
    if (fillColor.isValid())
        extra.emplace_back("C", kwpdf::colorArray(fillColor));
    if (!createRaw(a.get(), "FreeText", rect, page, extra))
        return nullptr;
    return a;
}

bool KWPDFAnnotationFreeText::getFontName(QString *name, double *size, QColor *color) const
{
    QString font;
    const bool ok = kwpdf::parseDA(objectForKey("DA").stringValue(), &font, size, color);
    const QString stored = objectForKey(fontNameKey).stringValue();
    // The stored name counts only if DA could be parsed. With F1 in DA and Arial stored the answer
    // is Arial; with nothing stored it is F1; with an unreadable DA it is empty.
    if (name)
        *name = ok ? (stored.isEmpty() ? font : stored) : QString();
    return ok;
}




void KWPDFAnnotationFreeText::updateText(const QString &text, const QString &fontName, double pointSize)
{
    QString name;
    double size = 0;
    QColor color;
    // Reads the current values first, so that each argument left out keeps its part, and the text
    // colour survives every call.
    getFontName(&name, &size, &color);
    if (!fontName.isEmpty())
        name = fontName;
    // NaN, infinity, zero and negative sizes all mean no change. With 18 in DA, passing 0 keeps 18
    // and passing 24 gives 24.
    if (std::isfinite(pointSize) && pointSize > 0)
        size = pointSize;
    if (name.isEmpty())
        name = KWPDFDefaultFont();
    setObjectForKey("Contents", KWPDFMakeString(text));
    // 12 is used only when neither the argument nor DA supplied a positive size. DA and the stored
    // name are written together, otherwise getFontName would go on reporting the old font.
    setObjectForKey("DA", KWPDFMakeString(kwpdf::makeDA(name, size > 0 ? size : 12, color)));
    setObjectForKey(fontNameKey, KWPDFMakeString(name));
    appearanceChanged();
}

void KWPDFAnnotationFreeText::setFontName(const QString &name)
{
    // Size 0 asks updateText to keep the current size; setFontSize does the same with an empty
    // name.
    updateText(contents(), name, 0);
}

void KWPDFAnnotationFreeText::setFontSize(double size)
{
    updateText(contents(), QString(), size);
}

void KWPDFAnnotationFreeText::setTextColor(const QColor &color)
{
    QString name;
    double size = 0;
    // The old colour is not needed, so null is passed for it; name and size are carried over into
    // the new DA.
    getFontName(&name, &size, nullptr);
    if (name.isEmpty())
        name = KWPDFDefaultFont();
    setObjectForKey("DA", KWPDFMakeString(kwpdf::makeDA(name, size > 0 ? size : 12, color)));
    appearanceChanged();
}

QColor KWPDFAnnotationFreeText::fillColor() const
{
    return kwpdf::colorFromArray(objectForKey("C"));
}

void KWPDFAnnotationFreeText::setFillColor(const QColor &color)
{
    KWPDFAnnotation::setColor(color);
}

QColor KWPDFAnnotationFreeText::borderColor() const
{
    return kwpdf::colorFromArray(objectForKey(borderColorKey));
}

void KWPDFAnnotationFreeText::setBorderColor(const QColor &color)
{
    setObjectForKey(borderColorKey, color.isValid() ? kwpdf::colorArray(color) : KWPDFObject());
    appearanceChanged();
}

bool KWPDFAnnotationFreeText::cloud() const
{
    return objectForKey("BE").objectForKey("S").nameValue() == "C";
}

void KWPDFAnnotationFreeText::setCloud(bool cloudy)
{
    // The effect is a BE dictionary with style C, the value cloud() tests for, and intensity 1.
    setObjectForKey("BE", cloudy ? KWPDFMakeDictionary({{"S", KWPDFMakeName(QStringLiteral("C"))}, {"I", KWPDFMakeInteger(1)}})
                                 : KWPDFObject());
    appearanceChanged();
}
