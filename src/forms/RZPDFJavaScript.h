#pragma once

#include "model/RZPDFPage.h"

#include <QString>

class RZPDFDocDisplayScripts;

// The one script context of a document view. Scripts come from the
// document, so they are untrusted: the context holds only the form-script
// objects (doc, app, util, console, global, the event), never a Qt object,
// file, process or network access, and a watchdog thread stops any run
// that takes longer than the time limit. Set up once: the helper functions
// the bundle ships, the document-level scripts, then the message constants.
// The script engine (Qt's QML engine) lives in a library of its own, loaded
// when the first context is made. Main thread only.
class RZPDFJavaScript {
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

    // The context of `owner`, set up; null when the script engine's library
    // is missing (logged once): then no field script runs.
    static RZPDFJavaScript *make(RZPDFDocDisplayScripts &owner);
    // Defined inline: the engine's library implements this class without
    // linking the forms.
    virtual ~RZPDFJavaScript() = default;

    // Runs a script text; false when it raised (reported to the console),
    // when there is no text, or while an alert of a script is open.
    virtual bool executeJavaScript(const QString &code) = 0;
    // Runs `code` with `event` as the global "event".
    virtual void runFieldEvent(FieldEvent &event, const QString &code) = 0;
    // Whether a script is running now (an alert of it may be open).
    virtual bool isBusy() const = 0;
    // Stops the running script where it is (from the main thread).
    virtual void interrupt() = 0;
    // What scripts left in global[name], as text.
    virtual QString globalText(const QString &name) const = 0;

    // The longest a script may run (alerts it shows do not count).
    static void setTimeLimit(int milliseconds);
    static int timeLimit();
};
