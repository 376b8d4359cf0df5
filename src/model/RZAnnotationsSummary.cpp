/*
 * Turns a document's annotations and text objects into a summary PDF in three stages: the objects
 * are gathered into nested variant maps, the maps are merged with an HTML template, and the HTML
 * is laid out on pages. summaryPDF runs the stages in that order and gives up with empty bytes
 * when the template or the HTML comes out empty. The keys written while gathering are the names a
 * template can look up, so the two have to change together. No state is kept between calls.
 */
#include "model/RZAnnotationsSummary.h"

#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPdfWriter>
#include <QTextDocument>

#include <kainjow/mustache.hpp>

using Kind = RZPDFImprint::Kind;

namespace {

bool preference(const char *key)
{
    const QVariant value = platform::UserDefaults::standardUserDefaults().objectForKey(QLatin1String(key));
    // Validity is tested before the value, since toBool on an invalid variant gives false and
    // would turn an absent preference off.
    return !value.isValid() || value.toBool();
}

QString line(const char *key, const QString &value)
{
    return RZLocalizedString(QLatin1String(key)).arg(value);
}

// A missing or unreadable resource is logged and read as an empty string. summaryPDF stops on that
// for the template but passes it on for the style sheet, so the summary then comes out unstyled.
QString readResource(const QString &name, const QString &type)
{
    const QString path = platform::Bundle::mainBundle().pathForResource(name, type);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        KWLog(QStringLiteral("The resource %1.%2 could not be read").arg(name, type));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Recurses through maps and lists; other values become their string form. A container such as
// QStringList would lose its structure here, so the data has to be built from QVariantMap and
// QVariantList.
kainjow::mustache::data toMustache(const QVariant &value)
{
    using kainjow::mustache::data;
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        data object{data::type::object};
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.set(it.key().toStdString(), toMustache(it.value()));
        return object;
    }
    case QMetaType::QVariantList: {
        data list{data::type::list};
        for (const QVariant &item : value.toList())
            list.push_back(toMustache(item));
        return list;
    }
    // Kept a real boolean for sections such as hasAnnotations: as the text "false" it would count
    // as present and the section would be shown.
    case QMetaType::Bool:
        return value.toBool() ? data{data::type::bool_true} : data{data::type::bool_false};
    default:
        return data{value.toString().toStdString()};
    }
}

} // namespace

RZAnnotationsSummary::Preferences RZAnnotationsSummary::Preferences::fromUserDefaults()
{
    Preferences p;
    p.showTexts = preference("showTexts");
    p.showNotes = preference("showNotes");
    p.showComments = preference("showComments");
    p.showLinks = preference("showLinks");
    p.showHighlights = preference("showHighlights");
    return p;
}

bool RZAnnotationsSummary::isListed(const RZPDFImprint &imprint, const Preferences &p)
{
    switch (imprint.kind()) {
    case Kind::AnnotationFreeText: return p.showComments;
    case Kind::AnnotationInk:
    case Kind::AnnotationLine:
    case Kind::AnnotationPolygon:
    case Kind::AnnotationShape:
    case Kind::AnnotationText: return p.showNotes;
    case Kind::AnnotationStamp: {
        if (!p.showNotes)
            return false;
        // A stamp standing for a highlight follows the highlights too.
        const auto annotation = std::dynamic_pointer_cast<KWPDFAnnotation>(imprint.pdfImprint());
        // Compared as written, not in the user's language. Such a stamp needs both switches on:
        // with showNotes off it has already been turned away above, whatever showHighlights says.
        const QString highlight = QStringLiteral("Highlight");
        if (annotation && (annotation->subject() == highlight || annotation->title() == highlight))
            return p.showHighlights;
        return true;
    }
    case Kind::AnnotationLink: return p.showLinks;
    case Kind::AnnotationMarkup: return p.showHighlights;
    case Kind::Text: return p.showTexts;
    default: return false;
    }
}

QVariantMap RZAnnotationsSummary::templateData(RZPDFDocument &document, const Preferences &preferences)
{
    QString name = QFileInfo(document.fileUrl().toLocalFile()).fileName();
    if (name.isEmpty())
        name = document.displayName();
    QVariantList pages;
    int number = 0;
    for (int i = 0; i < document.pageCount(); ++i) {
        // A page that cannot be had counts as one without objects: it still gets its entry, so the
        // page titles keep step with the document.
        const RZPDFPagePtr page = document.pageAtIndex(i);
        QVariantList annotations;
        for (const RZPDFImprintPtr &imprint : page ? page->imprints() : RZPDFImprintList()) {
            if (!imprint || !isListed(*imprint, preferences))
                continue;
            const QString text = imprint->displayStringRep();
            if (text.isEmpty())
                continue;
            // Objects that are not annotations fail the cast and keep the subject "Text" with an
            // empty author and date.
            const auto annotation = std::dynamic_pointer_cast<KWPDFAnnotation>(imprint->pdfImprint());
            QString subject = RZLocalizedString(QStringLiteral("Text"));
            QString date;
            QString author;
            if (annotation) {
                author = annotation->title();
                subject = annotation->subject().isEmpty() ? RZLocalizedString(annotation->annotationTypeName())
                                                          : RZLocalizedString(annotation->subject());
                if (annotation->modified().isValid())
                    date = QLocale().toString(annotation->modified().toLocalTime(), QLocale::ShortFormat);
            }
            // The number runs on over the whole document: two entries on page 1 make the first on
            // page 2 number 3. It is raised here, after the checks that can skip an object.
            annotations.append(QVariantMap{
                {QStringLiteral("number"), line("ASAnnotationNumber", QString::number(++number))},
                {QStringLiteral("author"), line("ASAnnotationAuthor", author)},
                {QStringLiteral("subject"), line("ASAnnotationSubject", subject)},
                {QStringLiteral("date"), line("ASAnnotationDate", date)},
                {QStringLiteral("contents"), line("ASAnnotationContents", text)},
            });
        }
        pages.append(QVariantMap{
            {QStringLiteral("title"), line("ASPageTitle", QString::number(i + 1))},
            {QStringLiteral("hasAnnotations"), !annotations.isEmpty()},
            {QStringLiteral("annotations"), annotations},
        });
    }
    return {{QStringLiteral("document"),
             QVariantMap{{QStringLiteral("title"), line("ASDocumentTitle", name)}, {QStringLiteral("pages"), pages}}}};
}

QString RZAnnotationsSummary::renderTemplate(const QString &templateText, const QVariantMap &data)
{
    kainjow::mustache::mustache engine{templateText.toStdString()};
    if (!engine.is_valid()) {
        KWLog(QStringLiteral("The summary template is not valid: %1").arg(QString::fromStdString(engine.error_message())));
        return {};
    }
    // The engine's own escaping leaves every value as text in the HTML.
    return QString::fromStdString(engine.render(toMustache(data)));
}

QByteArray RZAnnotationsSummary::pdfFromHTML(const QString &html, const QString &styleSheet, const QPageLayout &layout)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(layout);
        writer.setCreator(QStringLiteral("ledrinpro"));
        QTextDocument text;
        // Has to come before setHtml: QTextDocument applies a default style sheet only to HTML set
        // after it.
        text.setDefaultStyleSheet(styleSheet);
        text.setHtml(html);
        text.print(&writer);
    }
    return pdf;
}

QByteArray RZAnnotationsSummary::summaryPDF(RZPDFDocument &document, const Preferences &preferences)
{
    const QString templateText = readResource(QStringLiteral("annotsummary"), QStringLiteral("htm"));
    if (templateText.isEmpty())
        return {};
    const QString html = renderTemplate(templateText, templateData(document, preferences));
    if (html.isEmpty())
        return {};
    // A copy, so the document's own margins stay as they are. The unit is set first because
    // setMargins reads its numbers in the current unit: 36 is half an inch in points but would be
    // 36 mm in a layout kept in millimetres.
    QPageLayout layout = document.printInfo();
    layout.setUnits(QPageLayout::Point);
    layout.setMargins(QMarginsF(36, 36, 36, 36));
    return pdfFromHTML(html, readResource(QStringLiteral("annotsummary"), QStringLiteral("css")), layout);
}
