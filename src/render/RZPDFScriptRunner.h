#pragma once

#include <QString>

class QWidget;
class RZPDFDocument;

// How page drawing hands a document's scripts (a page's open action) to the
// form-script engine. A script comes from the document, so it runs only when
// the preference "enableJavascript" is on and the installed runner says the
// user lets this document's scripts run; with no runner installed nothing
// runs. The runner owns the sandbox the script runs in. Main thread.
class RZPDFScriptRunner {
public:
    virtual ~RZPDFScriptRunner();

    // Whether the user lets the document's scripts run (asked once per
    // document, say).
    virtual bool userAllowsScripts(RZPDFDocument *document) = 0;
    // Runs the script for the document view, sandboxed.
    virtual void executeJavaScript(QWidget *view, const QString &code) = 0;

    // The runner page drawing uses (not owned; null removes it).
    static void install(RZPDFScriptRunner *runner);
    static RZPDFScriptRunner *installed();
    // Runs `code` of `document` for the document view showing it when
    // everything above allows it; answers whether it was handed to the
    // runner.
    static bool runDocumentScript(QWidget *view, RZPDFDocument *document, const QString &code);
};
