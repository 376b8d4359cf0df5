/*
 * Builds a window with a read-only message log above an editable script area, and turns messages
 * into HTML lines for the log. New lines are added at the end of the document, or the whole log is
 * replaced at once; both then scroll to the bottom. Run hands the script text to the scripts
 * object, which is held by a guarded pointer because the window does not own it.
 */
#include "forms/RZPDFJavaScriptConsoleWindow.h"

#include "forms/RZPDFDocDisplayScripts.h"
#include "foundation/RZLocalizedString.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

// Qt::Window makes this a top-level window even when it has a parent; the parent still deletes it.
RZPDFJavaScriptConsoleWindow::RZPDFJavaScriptConsoleWindow(RZPDFDocDisplayScripts &scripts,
                                                           const QString &documentName, QWidget *parent)
    : QWidget(parent, Qt::Window), m_scripts(&scripts)
{
    setObjectName(QStringLiteral("RZPDFJavaScriptConsoleWindow"));
    setWindowTitle(RZLocalizedString(QStringLiteral("%1: JavaScript Console")).arg(documentName));
    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Vertical, this);
    m_console = new QTextEdit(split);
    m_console->setObjectName(QStringLiteral("consoleTextView"));
    m_console->setReadOnly(true);
    m_script = new QPlainTextEdit(split);
    m_script->setObjectName(QStringLiteral("scriptTextView"));
    // A plain text area: no substitutions of quotes or dashes, no links.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(11);
    m_script->setFont(fixed);
    split->addWidget(m_console);
    split->addWidget(m_script);
    layout->addWidget(split);
    // Has no parent until addLayout below gives it to the outer layout, which owns it from then
    // on.
    auto *buttons = new QHBoxLayout;
    auto *clearConsoleButton = new QPushButton(RZLocalizedString(QStringLiteral("Clear Console")), this);
    clearConsoleButton->setObjectName(QStringLiteral("clearConsole"));
    auto *clearScriptButton = new QPushButton(RZLocalizedString(QStringLiteral("Clear Script")), this);
    clearScriptButton->setObjectName(QStringLiteral("clearScript"));
    auto *run = new QPushButton(RZLocalizedString(QStringLiteral("Run")), this);
    run->setObjectName(QStringLiteral("run"));
    buttons->addWidget(clearConsoleButton);
    buttons->addWidget(clearScriptButton);
    buttons->addStretch();
    buttons->addWidget(run);
    layout->addLayout(buttons);
    connect(clearConsoleButton, &QPushButton::clicked, this, &RZPDFJavaScriptConsoleWindow::clearConsole);
    connect(clearScriptButton, &QPushButton::clicked, this, &RZPDFJavaScriptConsoleWindow::clearScript);
    connect(run, &QPushButton::clicked, this, &RZPDFJavaScriptConsoleWindow::executeScript);
    resize(560, 420);
}

// The message is escaped before its newlines become break tags; the other way round, those tags
// would be escaped too and show up as text.
QString RZPDFJavaScriptConsoleWindow::formatForConsole(const QString &message, bool isError)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss: "));
    QString text = message.toHtmlEscaped();
    text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // One arg() call with three strings fills all places in a single pass, so a "%1" or "%2"
    // inside a message is kept as typed and not filled in.
    return QStringLiteral("<span style=\"color:#808080\">%1</span><span style=\"color:%2\">%3</span><br>")
        .arg(stamp.toHtmlEscaped(), isError ? QStringLiteral("#ff0000") : QStringLiteral("#000000"), text);
}

void RZPDFJavaScriptConsoleWindow::replaceTextWithHtml(const QString &html)
{
    m_console->setHtml(html);
    m_console->verticalScrollBar()->setValue(m_console->verticalScrollBar()->maximum());
}

// Inserts through a cursor of its own, not the view's, so text the user has selected in the log is
// not overwritten.
void RZPDFJavaScriptConsoleWindow::printToConsole(const QString &message, bool isError)
{
    QTextCursor end(m_console->document());
    end.movePosition(QTextCursor::End);
    end.insertHtml(formatForConsole(message, isError));
    m_console->verticalScrollBar()->setValue(m_console->verticalScrollBar()->maximum());
}

void RZPDFJavaScriptConsoleWindow::clearConsole()
{
    // Empties only this view; lines buffered by the scripts object are not touched here.
    m_console->clear();
}

void RZPDFJavaScriptConsoleWindow::clearScript()
{
    m_script->clear();
}

// Does nothing once the scripts object is gone, as the QPointer is then null. The whole script
// area is run, not just a selection, and its text stays there for another run.
void RZPDFJavaScriptConsoleWindow::executeScript()
{
    if (m_scripts)
        m_scripts->executeConsoleScript(m_script->toPlainText());
}

QString RZPDFJavaScriptConsoleWindow::consoleText() const
{
    return m_console->toPlainText();
}
