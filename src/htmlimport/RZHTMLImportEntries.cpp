// What the application reaches of the HTML import, once it has loaded it.

#include "htmlimport/RZImportFromHTML.h"
#include "htmlimport/RZImportFromHTMLDialog.h"
#include "model/scripting/RZPDFDocumentScripting.h"

#include <QString>
#include <QWidget>

// File ▸ New from HTML…: the dialog, application-modal; it stays as the
// progress window of the import and goes when the import has ended.
extern "C" Q_DECL_EXPORT void ledrin_htmlimport_new(const QString &title, QWidget *parent)
{
    auto *dialog = new RZImportFromHTMLDialog(title, parent);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// A script's import: a progress window titled after the address; `done`
// answers the script once the import has ended. An address that cannot be
// imported is refused as a bad value before the window is made.
extern "C" Q_DECL_EXPORT void ledrin_htmlimport_script(const QString &url, const QVariantMap &options,
                                                      const RZImportFromHTMLDialog::ScriptDone &done)
{
    if (const QString problem = RZImportFromHTML::addressProblem(url); !problem.isEmpty()) {
        done(nullptr, RZPDFDocumentScripting::ScriptParameterError, problem);
        return;
    }
    QString name = url;
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    auto *dialog = new RZImportFromHTMLDialog(QStringLiteral("HTML -> PDF (%1)").arg(name));
    dialog->show();
    dialog->raise();
    // A plain path names a local file.
    dialog->startScripted(url.startsWith(QLatin1Char('/')) ? RZImportFromHTMLDialog::fileURLString(url) : url, options,
                          done);
}
