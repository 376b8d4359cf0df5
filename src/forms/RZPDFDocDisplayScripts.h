#pragma once

#include "forms/RZPDFJavaScript.h"
#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"
#include "platform/NotificationToken.h"
#include "platform/Responder.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class KWPDFAction;
class QWidget;
class RZPDFDocDisplay;
class RZPDFDocument;
class RZPDFJavaScriptConsoleWindow;

// The field scripts of one document view: its script context (made on
// first use, only while the preference "enableJavascript" is on and the
// user let this document's scripts run), the field events and the
// calculation pass after a field changed, the actions of fields and
// annotations, and the script console ("showJavaScriptConsole:").
// Reached as RZPDFDocDisplayScripts::of(view); main thread only.
class RZPDFDocDisplayScripts : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayScripts> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayScripts(RZPDFDocDisplay &view);
    ~RZPDFDocDisplayScripts() override;
    // Joins the form code, page drawing and every new document view (once).
    static void install();
    // Asks whether a document's scripts may run (once per document). The
    // default asks the user with an alert.
    static void setPermissionQuestion(std::function<bool(RZPDFDocument &)> question);

    RZPDFDocDisplay &view() const { return m_view; }
    RZPDFDocument *document() const;
    QWidget *alertWindow() const;

    // The script context; null while scripts may not run.
    RZPDFJavaScript *javaScript();
    bool hasJavaScript() const { return m_engine != nullptr; }
    // Runs a script of the document (no event); false when it did not run
    // or raised.
    bool executeJavaScript(const QString &code);
    // Runs a script the user typed into the console.
    bool executeConsoleScript(const QString &code);

    // Field events; each answers as if no script were there while none runs.
    void executeFocusEvent(const RZPDFImprintPtr &field);
    void executeBlurEvent(const RZPDFImprintPtr &field);
    bool executeValidateEvent(const RZPDFImprintPtr &field, QString &value);
    bool executeKeystrokeEvent(const RZPDFImprintPtr &field, QString &change, const QString &value, int selStart,
                               int selEnd, bool willCommit);
    // The formatted text, null without a format script.
    QString executeFormatEvent(const RZPDFImprintPtr &field);

    // An action and its chain (depth first), for the annotation it belongs to.
    void performAction(const std::shared_ptr<KWPDFAction> &action, const RZPDFImprintPtr &annotation);
    void performHideAction(const std::shared_ptr<KWPDFAction> &action);
    // A push button's submission (set by the submitter).
    static void setSubmitter(std::function<void(RZPDFDocDisplay &, const RZPDFImprintPtr &)> submit);

    // The console.
    void outputToJavaScriptConsole(const QString &text, bool isError);
    void showJavaScriptConsole();
    void hideJavaScriptConsole();
    void clearConsole();
    RZPDFJavaScriptConsoleWindow *consoleWindow() const;
    // What the console holds (kept lines before the window exists), as
    // plain text and as HTML.
    QString consoleText() const;
    QString consoleHtml() const;

    // For the script objects: values set by scripts reach every field of
    // the name; options changed by scripts are drawn again.
    void setValueFromScript(const RZPDFImprintPtr &field, const QString &value);
    void itemsChangedByScript(const RZPDFImprintPtr &field);

private:
    bool scriptsAllowed(bool documentScript);
    void makeJavaScript();
    void dropJavaScript();
    void fieldChanged(const QVariantMap &info);
    void calculate(std::weak_ptr<RZPDFImprint> source);
    void formatField(const RZPDFImprintPtr &field);
    QString fieldScript(const RZPDFImprintPtr &field, int trigger) const;
    // Runs the field's script for the trigger with `event`; false when
    // there is none or scripts do not run.
    bool runFieldEvent(const RZPDFImprintPtr &field, int trigger, RZPDFJavaScript::FieldEvent &event);
    void performAction(const std::shared_ptr<KWPDFAction> &action, const RZPDFImprintPtr &annotation, int depth);
    void redrawField(const RZPDFImprintPtr &field);

    RZPDFDocDisplay &m_view;
    RZPDFJavaScript *m_engine = nullptr;
    bool m_recalculating = false;
    bool m_creating = false;
    QPointer<RZPDFJavaScriptConsoleWindow> m_console;
    QString m_consoleBuffer; // HTML lines kept until the console is first shown
    platform::NotificationToken m_fieldToken;
    platform::NotificationToken m_preferencesToken;
};
