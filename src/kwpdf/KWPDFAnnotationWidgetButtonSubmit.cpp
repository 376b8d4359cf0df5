/*
 * Creates push buttons whose action submits the form to a URL, and reads that action back. The
 * whole action sits under the key A and is replaced as one, through the same helper at creation
 * and on later changes, so the standard flags and the program's own flags are written together.
 */
#include "kwpdf/KWPDFAnnotationWidgetButtonSubmit.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

namespace {
// SubmitForm flags: ExportFormat (HTML form) and SubmitPDF.
constexpr int ExportFormat = 1 << 2;
constexpr int SubmitPDF = 1 << 8;

KWPDFObject submitAction(const QString &url, int ledrinFlags)
{
    // Only LedrinIncludePDF decides the standard flags: program flags 3 give SubmitPDF, 2 gives
    // ExportFormat. The others leave no trace there, which is why RZ_Flags keeps the full set.
    const int standard = (ledrinFlags & KWPDFAnnotationWidgetButtonSubmit::LedrinIncludePDF) ? SubmitPDF : ExportFormat;
    return KWPDFMakeDictionary({{"S", KWPDFMakeName(QStringLiteral("SubmitForm"))},
                                {"F", KWPDFMakeDictionary({{"FS", KWPDFMakeName(QStringLiteral("URL"))},
                                                           {"F", KWPDFMakeString(url)}})},
                                {"Flags", KWPDFMakeInteger(standard)},
                                {"RZ_Flags", KWPDFMakeInteger(ledrinFlags)}});
}
} // namespace

KWPDFAnnotationWidgetButtonSubmit::Ptr KWPDFAnnotationWidgetButtonSubmit::initSubmit(
    const QString &name, const QString &exportValue, const std::shared_ptr<KWPDFPage> &page)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationWidgetButtonSubmit>();
    // The action starts with an empty URL, to be filled in by setSubmitURLString(). If the widget
    // can't be created, nothing is drawn and the result is null.
    if (!createWidget(a.get(), "Btn", name, QRectF(0, 0, 72, 24), page,
                      {{"Ff", KWPDFMakeInteger(1 << (FieldPushButton - 1))},
                       {"RZ_Export", KWPDFMakeName(exportValue.isEmpty() ? QStringLiteral("Submit") : exportValue)},
                       {"MK", KWPDFMakeDictionary({{"CA", KWPDFMakeString(exportValue)},
                                                   {"BG", kwpdf::colorArray(QColor::fromRgbF(0.85, 0.85, 0.85))},
                                                   {"BC", kwpdf::colorArray(Qt::black)}})},
                       {"A", submitAction(QString(), LedrinAlways)}}))
        return nullptr;
    a->update();
    return a;
}

QString KWPDFAnnotationWidgetButtonSubmit::submitURLString() const
{
    // The target may be a plain string or a file specification dictionary, as submitAction()
    // writes it, with the URL in its own F.
    const KWPDFObject f = objectForKey("A").objectForKey("F").resolved();
    if (f.objectType() == KWPDFObject::String)
        return f.stringValue();
    return f.objectForKey("F").resolved().stringValue();
}

int KWPDFAnnotationWidgetButtonSubmit::flags() const
{
    const KWPDFObject f = objectForKey("A").objectForKey("Flags");
    return f.objectType() == KWPDFObject::Integer ? int(f.integerValue()) : 0;
}

int KWPDFAnnotationWidgetButtonSubmit::LedrinFlags() const
{
    // An action without this entry, or with something other than an integer in it, reads as 0.
    const KWPDFObject f = objectForKey("A").objectForKey("RZ_Flags");
    return f.objectType() == KWPDFObject::Integer ? int(f.integerValue()) : 0;
}

void KWPDFAnnotationWidgetButtonSubmit::setSubmitURLString(const QString &url, int ledrinFlags)
{
    setObjectForKey("A", submitActionFor(url, ledrinFlags));
}

KWPDFObject KWPDFAnnotationWidgetButtonSubmit::submitActionFor(const QString &url, int ledrinFlags)
{
    // LedrinAlways is added whatever the caller passes, so 1 is stored as 3.
    return submitAction(url, ledrinFlags | LedrinAlways);
}
