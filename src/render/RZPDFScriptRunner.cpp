/*
 * Holds one process-wide runner pointer and hands a script to it only after the arguments, the
 * preference and the runner's own consent check have passed, in that order.
 */
#include "render/RZPDFScriptRunner.h"

#include "foundation/KWPreferencesManager.h"

namespace {
RZPDFScriptRunner *s_runner = nullptr;
} // namespace

RZPDFScriptRunner::~RZPDFScriptRunner()
{
    // Only the installed runner clears the pointer, so destroying a runner that was already
    // replaced leaves its successor installed.
    if (s_runner == this)
        s_runner = nullptr;
}

void RZPDFScriptRunner::install(RZPDFScriptRunner *runner)
{
    s_runner = runner;
}

RZPDFScriptRunner *RZPDFScriptRunner::installed()
{
    return s_runner;
}

bool RZPDFScriptRunner::runDocumentScript(QWidget *view, RZPDFDocument *document, const QString &code)
{
    if (!view || !document || code.isEmpty() || !s_runner)
        return false;
    if (!KWPreferencesManager::sharedManager()->enableJavascript())
        return false;
    if (!s_runner->userAllowsScripts(document))
        return false;
    s_runner->executeJavaScript(view, code);
    return true;
}
