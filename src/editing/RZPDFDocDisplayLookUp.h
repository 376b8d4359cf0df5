#pragma once

#include "platform/Responder.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QString>

#include <optional>

class QTextBrowser;
class QWidget;
class RZDictionaryLookup;
class RZPDFDocDisplay;

// Looking up a word of the page text in the desktop's dictionary
// ("lookUpWord:"): the word under the pointer where the context menu opened
// (the item carrying "pointer"), else the single word selected. The
// definitions come from the desktop's dictionaries (RZDictionaryLookup) and
// show as text in a small window of the view, which says so plainly when
// no dictionary is installed. Without a dictionary program or database the
// item says so and stays off. Main thread only.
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
    // Shows the window and starts the look-up.
    void lookUp(const QString &word);
    // The window of the last look-up, while it exists.
    QWidget *definitionWindow() const { return m_window; }

private:
    void validate(platform::ActionState &state);
    void showText(const QString &text);
    void showAnswer();

    RZPDFDocDisplay &m_view;
    std::optional<QString> m_contextWord;
    QPointer<QWidget> m_window;
    QPointer<QTextBrowser> m_text;
    RZDictionaryLookup *m_lookup = nullptr;
};
