#pragma once

#include <QPointer>
#include <QWidget>

class QPlainTextEdit;
class QTextEdit;
class RZPDFDocDisplayScripts;

// The script console of a document view: the time-stamped messages of its
// scripts (errors in red) above a script area whose text Run runs against
// the document. Made on the first show and kept for the view's life.
class RZPDFJavaScriptConsoleWindow : public QWidget {
    Q_OBJECT
public:
    RZPDFJavaScriptConsoleWindow(RZPDFDocDisplayScripts &scripts, const QString &documentName, QWidget *parent);

    // One console line: "yyyy-MM-dd HH:mm:ss: " in grey, then the message
    // in red (errors) or black, as HTML.
    static QString formatForConsole(const QString &message, bool isError);

    void replaceTextWithHtml(const QString &html);
    void printToConsole(const QString &message, bool isError);
    void clearConsole();
    void clearScript();
    void executeScript();
    QString consoleText() const;
    QTextEdit *consoleView() const { return m_console; }
    QPlainTextEdit *scriptView() const { return m_script; }

private:
    QPointer<RZPDFDocDisplayScripts> m_scripts;
    QTextEdit *m_console = nullptr;
    QPlainTextEdit *m_script = nullptr;
};
