#pragma once

#include "forms/RZPDFJavaScript.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QJSEngine;

// A document view's script context in Qt's QML engine (RZPDFJavaScript says
// what it holds and allows).
class RZPDFQmlJavaScript : public QObject, public RZPDFJavaScript {
    Q_OBJECT
public:
    explicit RZPDFQmlJavaScript(RZPDFDocDisplayScripts &owner);
    ~RZPDFQmlJavaScript() override;

    bool executeJavaScript(const QString &code) override;
    void runFieldEvent(FieldEvent &event, const QString &code) override;
    bool isBusy() const override { return m_depth > 0; }
    void interrupt() override;
    QString globalText(const QString &name) const override;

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
