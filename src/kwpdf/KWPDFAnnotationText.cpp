/*
 * Creates sticky notes and gives access to their icon. The factory settles on a rectangle and
 * colour, then hands the starting entries to createRaw. The icon is stored only as a name, and the
 * two icon getters return the data of the annotation's appearances rather than drawing anything
 * themselves.
 */
#include "kwpdf/KWPDFAnnotationText.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

KWPDFAnnotationText::Ptr KWPDFAnnotationText::annotationWithContents(const QString &contents, const QRectF &rect,
                                                                    const QString &title,
                                                                    const std::shared_ptr<KWPDFPage> &page,
                                                                    const QRectF &iconRect, const QColor &fillColor)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationText>();
    QRectF where = rect.normalized();
    // Falls back in two steps: rect, then iconRect, then a 20 by 18 box. The box takes its corner
    // from iconRect, because where has already been replaced by then.
    if (where.isEmpty())
        where = iconRect.normalized();
    if (where.isEmpty())
        where = QRectF(where.topLeft(), QSizeF(20, 18));
    const QColor color = fillColor.isValid() ? fillColor : QColor::fromRgbF(1, 1, 0);
    if (!createRaw(a.get(), "Text", where, page,
                   {{"Contents", KWPDFMakeString(contents)},
                    {"T", KWPDFMakeString(title)},
                    {"Name", KWPDFMakeName(QStringLiteral("Note"))},
                    {"Open", KWPDFMakeBoolean(false)},
                    {"C", kwpdf::colorArray(color)}}))
        return nullptr;
    return a;
}

QString KWPDFAnnotationText::iconName() const
{
    // A missing name reads as Note, the same name a new annotation is given.
    const QString name = objectForKey("Name").stringValue();
    return name.isEmpty() ? QStringLiteral("Note") : name;
}

void KWPDFAnnotationText::setIconName(const QString &name)
{
    // An empty name is ignored, so the present icon stays.
    if (name.isEmpty())
        return;
    setObjectForKey("Name", KWPDFMakeName(name));
    appearanceChanged();
}

QByteArray KWPDFAnnotationText::closedIcon() const
{
    return pdfDataForAppearance(QStringLiteral("N"));
}

QByteArray KWPDFAnnotationText::openIcon() const
{
    // The file's pressed look where it has one; the engine draws one icon
    // for both states.
    const QByteArray down = pdfDataForAppearance(QStringLiteral("D"));
    return down.isEmpty() ? closedIcon() : down;
}
