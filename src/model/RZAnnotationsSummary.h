#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <QVariantMap>

class RZPDFDocument;
class RZPDFImprint;

// The annotations summary: pages that list a document's comments, notes,
// links, highlights and text objects, page by page with a running number,
// author, subject, date and text. It is made from the bundle's HTML template
// "annotsummary.htm" and style sheet "annotsummary.css" through a mustache
// template engine, then laid out as PDF. Every text that comes from the
// document is HTML-escaped on its way into the page: a document's
// annotations are untrusted input and must not add markup. Main thread.
class RZAnnotationsSummary {
public:
    // The user defaults "showTexts", "showNotes", "showComments", "showLinks"
    // and "showHighlights" (on when absent).
    struct Preferences {
        bool showTexts = true;
        bool showNotes = true;
        bool showComments = true;
        bool showLinks = true;
        bool showHighlights = true;
        static Preferences fromUserDefaults();
    };

    // Whether the object's exact class and the preferences let it be listed
    // (its display text is not looked at here).
    static bool isListed(const RZPDFImprint &imprint, const Preferences &preferences);

    // The variables handed to the template: {"document": {"title", "pages":
    // [{"title", "hasAnnotations", "annotations": [{"number", "author",
    // "subject", "date", "contents"}]}]}}. Objects without display text are
    // left out and take no number.
    static QVariantMap templateData(RZPDFDocument &document, const Preferences &preferences);
    // Fills a mustache template with nested maps, lists and strings; every
    // {{value}} is HTML-escaped. Empty when the template cannot be parsed.
    static QString renderTemplate(const QString &templateText, const QVariantMap &data);
    // HTML laid out on pages of `layout` as PDF (text stays text).
    static QByteArray pdfFromHTML(const QString &html, const QString &styleSheet, const QPageLayout &layout);
    // The whole summary of the document as PDF, on the document's paper;
    // empty when the template is missing.
    static QByteArray summaryPDF(RZPDFDocument &document, const Preferences &preferences);
};
