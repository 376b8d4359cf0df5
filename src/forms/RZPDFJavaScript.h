#pragma once

#include "model/RZPDFPage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class QJSEngine;
class RZPDFDocDisplayScripts;

// The one script context of a document view. Scripts come from the
// document, so they are untrusted: the context holds only the form-script
// objects (doc, app, util, console, global, the event), never a Qt object,
// file, process or network access, and a watchdog thread stops any run
// that takes longer than the time limit. Set up once: the helper functions
// the bundle ships, the document-level scripts, then the message constants.
// Main thread only.
class RZPDFJavaScript : public QObject {
    Q_OBJECT
public:
    // One field event as the form code hands it over and reads it back.
    struct FieldEvent {
        QString name; // "Keystroke", "Validate", "Format", "Calculate", "Focus", "Blur"
        RZPDFImprintPtr target;
        RZPDFImprintPtr source;
        // The given value; without one the target's script value.
        bool hasValue = false;
        QString value;
        QString change;
        QString changeEx;
        bool willCommit = false;
        int selStart = 0, selEnd = 0;
        bool modifier = false, shift = false;

        // After the run.
        bool raised = false;
        bool rc = true;
        bool valueChanged = false; // event.value is no longer the value it started with
        QString resultValue;       // event.value as text
        bool resultIsString = false;
        QString resultChange;
    };

    explicit RZPDFJavaScript(RZPDFDocDisplayScripts &owner);
    ~RZPDFJavaScript() override;

    // Runs a script text; false when it raised (reported to the console),
    // when there is no text, or while an alert of a script is open.
    bool executeJavaScript(const QString &code);
    // Runs `code` with `event` as the global "event".
    void runFieldEvent(FieldEvent &event, const QString &code);
    // Whether a script is running now (an alert of it may be open).
    bool isBusy() const { return m_depth > 0; }
    // Stops the running script where it is (from the main thread).
    void interrupt();

    // The longest a script may run (alerts it shows do not count).
    static void setTimeLimit(int milliseconds);
    static int timeLimit();

    // For the script objects; null once the view went away while a script
    // of this context still waited in an alert.
    RZPDFDocDisplayScripts *owner() const;
    QJSEngine *engine() const { return m_engine.get(); }
    int countAlertOfRun() { return ++m_alertsOfRun; }
    void alertOpened();
    void alertClosed();

private:
    class Watchdog;
    bool evaluate(const QString &code);
    void report(const QString &message);
    void setUp();

    QPointer<RZPDFDocDisplayScripts> m_owner;
    QString m_name;
    std::unique_ptr<QJSEngine> m_engine;
    std::unique_ptr<Watchdog> m_watchdog;
    QObject *m_bridge = nullptr;
    std::unique_ptr<struct RZPDFJavaScriptValues> m_values;
    int m_depth = 0;
    int m_alerts = 0;
    int m_alertsOfRun = 0;
    bool m_stoppedByUser = false;
};
