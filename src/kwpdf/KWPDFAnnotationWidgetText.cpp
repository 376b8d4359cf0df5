/*
 * Creates text fields and reads and writes their settings, each kept in the PDF objects themselves
 * rather than in members. Most setters that change the look store the entry first and then mark
 * the appearance as changed. The formatted text lives under a key of its own beside the value, and
 * update puts it in the value's place just while the field is drawn. Readers check the type and
 * range of what the file holds and fall back to a default.
 */
#include "kwpdf/KWPDFAnnotationWidgetText.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFDocument.h"

namespace {
const QByteArray autoSizeKey = "RZ_AutoSize";
}

KWPDFAnnotationWidgetText::Ptr KWPDFAnnotationWidgetText::imprintWithData(const QByteArray &pdfData,
                                                                         const QPointF &location,
                                                                         const std::shared_ptr<KWPDFPage> &page)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationWidgetText>();
    // The field starts with an empty string as its value instead of none.
    if (!createWidget(a.get(), "Tx", QString(), QRectF(location, QSizeF(100, 22)), page,
                      {{"V", KWPDFMakeString(QString())}}))
        return nullptr;
    if (!pdfData.isEmpty())
        if (auto doc = KWPDFDocument::initWithData(pdfData))
            a->setDocument(doc);
    return a;
}

int KWPDFAnnotationWidgetText::maxLength() const
{
    const KWPDFObject v = inheritedValue("MaxLen");
    // Zero, negative numbers, other types and anything from 2^30 up read as unlimited; the upper
    // bound keeps the cast to int within range.
    return v.objectType() == KWPDFObject::Integer && v.integerValue() > 0 && v.integerValue() < (1 << 30)
               ? int(v.integerValue())
               : 0;
}

void KWPDFAnnotationWidgetText::setMaxLength(int length)
{
    setFieldEntry("MaxLen", length > 0 ? KWPDFMakeInteger(length) : KWPDFObject());
}

bool KWPDFAnnotationWidgetText::comb() const
{
    return fieldFlag(FieldComb);
}

void KWPDFAnnotationWidgetText::setComb(bool comb)
{
    setFieldFlag(FieldComb, comb);
    appearanceChanged();
}

bool KWPDFAnnotationWidgetText::multiline() const
{
    return fieldFlag(FieldMultiline);
}

void KWPDFAnnotationWidgetText::setMultiline(bool multiline)
{
    setFieldFlag(FieldMultiline, multiline);
    appearanceChanged();
}

bool KWPDFAnnotationWidgetText::scroll() const
{
    // The file stores the opposite flag, so a field without it scrolls.
    return !fieldFlag(FieldDoNotScroll);
}

void KWPDFAnnotationWidgetText::setScroll(bool scroll)
{
    setFieldFlag(FieldDoNotScroll, !scroll);
}

bool KWPDFAnnotationWidgetText::autoSize() const
{
    return objectForKey(autoSizeKey).boolValue();
}

void KWPDFAnnotationWidgetText::setAutoSize(bool autoSize)
{
    setObjectForKey(autoSizeKey, autoSize ? KWPDFMakeBoolean(true) : KWPDFObject());
}

int KWPDFAnnotationWidgetText::quadding() const
{
    const KWPDFObject q = inheritedValue("Q");
    // A /Q of 3, or one that is not an integer, reads as 0.
    return q.objectType() == KWPDFObject::Integer && q.integerValue() >= 0 && q.integerValue() <= 2 ? int(q.integerValue()) : 0;
}

void KWPDFAnnotationWidgetText::setQuadding(int quadding)
{
    // An alignment out of range is ignored and the old one stays.
    if (quadding < 0 || quadding > 2)
        return;
    setFieldEntry("Q", KWPDFMakeInteger(quadding));
    appearanceChanged();
}

void KWPDFAnnotationWidgetText::updateTextColor(const QColor &color, const QString &fontName, double pointSize,
                                                const QString &string)
{
    // The font goes in before the value, so the drawing for the new value already uses it.
    setFieldEntry("DA", KWPDFMakeString(kwpdf::makeDA(fontName, pointSize, color)));
    setFieldValue(KWPDFMakeString(string));
}

void KWPDFAnnotationWidgetText::setFontNameSizeString(const QString &fontName, double pointSize, const QString &string)
{
    updateTextColor(textColor(), fontName, pointSize, string);
}

QString KWPDFAnnotationWidgetText::formattedValue() const
{
    const KWPDFObject shown = objectForKey(formattedKey);
    return shown.objectType() == KWPDFObject::String ? shown.stringValue() : QString();
}

void KWPDFAnnotationWidgetText::setFormattedValue(const QString &text)
{
    // Setting the same text again stops here, without marking or redrawing the field.
    if (formattedValue() == text)
        return;
    setObjectForKey(formattedKey, text.isEmpty() ? KWPDFObject() : KWPDFMakeString(text));
    KWPDFAnnotationAccess::appearanceChanged(this);
    update();
}

void KWPDFAnnotationWidgetText::update()
{
    const QString shown = formattedValue();
    // With nothing stale or no formatted text, the value itself is what should show, so the base
    // class does the whole job.
    if (!ref()->stale || shown.isEmpty()) {
        KWPDFAnnotation::update();
        return;
    }
    // The engine draws a text field from its value: it draws the formatted
    // text, and the value is put back unchanged (no new drawing).
    const KWPDFObject value = inheritedValue("V");
    // Stored as a plain entry and not through setFieldValue, because a new value drops the
    // formatted text.
    setFieldEntry("V", KWPDFMakeString(shown));
    KWPDFAnnotation::update();
    // A field that had no value ends up with an empty string.
    setFieldEntry("V", value.isValid() ? value : KWPDFMakeString(QString()));
}
