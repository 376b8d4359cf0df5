/*
 * Opens a generated one-page form in an 800 by 600 view that is not shown, and lets a test work on
 * it by field name. Values are entered through the forms side of the view, code runs through its
 * scripts side, and results are read back from the document's widgets, from a script global or
 * from the console text.
 */
#pragma once

#include "fieldscripts/ScriptFixtures.h"
#include "view/ViewTestSupport.h"

#include "editing/RZPDFDocDisplayForms.h"
#include "forms/RZPDFDocDisplayScripts.h"
#include "forms/RZPDFJavaScript.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "view/RZPDFDocDisplay.h"

#include <memory>

namespace scripttest {

// A scripts fixture opened in a view that is not shown.
struct Form {
    std::unique_ptr<viewtest::ViewWindow> window;

    explicit Form(const FormDesc &desc)
        : window(std::make_unique<viewtest::ViewWindow>(scripttest::scriptsFixture(desc), 0, QSize(800, 600), false))
    {
    }
    RZPDFDocDisplayScripts &scripts() const { return RZPDFDocDisplayScripts::of(*window->view()); }
    RZPDFDocument *document() const { return window->document(); }
    RZPDFImprintPtr field(const QString &name) const
    {
        const RZPDFImprintList found = RZPDFDocumentForms::widgetsNamed(*document(), name);
        return found.empty() ? nullptr : found.front();
    }
    QString value(const QString &name) const
    {
        const RZPDFImprintPtr f = field(name);
        return f ? dynamic_cast<RZPDFAnnotationWidget *>(f.get())->valueOrNil().toString() : QStringLiteral("<none>");
    }
    void type(const QString &name, const QString &value) const
    {
        RZPDFDocDisplayForms::of(*window->view()).commitValue(field(name), value);
    }
    bool run(const QString &code) const { return scripts().executeJavaScript(code); }
    // A global's text after running `expression` (through "global").
    QString eval(const QString &expression) const
    {
        // The text is wrapped in String(...), so it has to be one expression without a semicolon.
        // eval("1 + 1") runs global.__r = String(1 + 1); and reads back "2", while code that fails
        // to run gives "<raised>".
        if (!run(QStringLiteral("global.__r = String(") + expression + QStringLiteral(");")))
            return QStringLiteral("<raised>");
        RZPDFJavaScript *js = scripts().javaScript();
        return js ? js->globalText(QStringLiteral("__r")) : QStringLiteral("<no engine>");
    }
    // Counts occurrences of the text, so two on one console line give 2.
    int lines(const QString &text) const { return int(scripts().consoleText().count(text)); }
};

// Leaves kind at its default, so this is a text field 200 wide and 22 high whose lower edge in the
// page is y.
inline FieldDesc text(const QString &name, double y, const QString &value = {})
{
    FieldDesc f;
    f.name = name;
    f.rect = QRectF(60, y, 200, 22);
    f.value = value;
    return f;
}

} // namespace scripttest
