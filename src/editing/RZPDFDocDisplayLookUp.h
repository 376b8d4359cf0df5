#pragma once

#include "platform/Responder.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

class QProcess;
class QTextBrowser;
class QWidget;
class RZPDFDocDisplay;

// Looking up a word of the page text in the desktop's dictionary
// ("lookUpWord:"): the word under the pointer where the context menu opened
// (the item carrying "pointer"), else the single word selected. The
// definition comes from a dictionary program (sdcv, else dictd's dict),
// run with the word as an argument, and shows in a small window of the
// view. Without a program the item says so and stays off. Main thread only.
class RZPDFDocDisplayLookUp : public QObject, public platform::Responder {
    Q_OBJECT
public:
    // Owned by `parent`, which lives no longer than the view.
    RZPDFDocDisplayLookUp(RZPDFDocDisplay &view, QObject *parent);
    ~RZPDFDocDisplayLookUp() override;

    // The represented object of the context menu's item.
    static QString pointerItem() { return QStringLiteral("pointer"); }

    // The context menu opens at a point of the view (view coordinates).
    void setContextPoint(const QPointF &viewPoint);
    // The word the item would look up; none when there is nothing to look up.
    std::optional<QString> wordFor(bool atPointer) const;
    // The dictionary program and its arguments for `word`; no program when
    // none is installed.
    struct Command {
        QString program;
        QStringList arguments;
    };
    static std::optional<Command> dictionaryCommand(const QString &word);

    // Shows the window and starts the look-up.
    void lookUp(const QString &word);
    // The window of the last look-up, while it exists.
    QWidget *definitionWindow() const { return m_window; }

private:
    void validate(platform::ActionState &state);
    void showText(const QString &text);

    RZPDFDocDisplay &m_view;
    std::optional<QString> m_contextWord;
    QPointer<QWidget> m_window;
    QPointer<QTextBrowser> m_text;
    QPointer<QProcess> m_process;
};
