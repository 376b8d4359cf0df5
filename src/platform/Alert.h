#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace platform {

class Error;

// A message box described as data, so code that must tell the user something
// can be tested without a person to click: tests install a responder that
// answers every alert.
struct Alert {
    enum class Style { Informational, Warning, Critical };

    Style style = Style::Warning;
    QString messageText;
    QString informativeText;
    QStringList buttons; // first is the default; empty means one "OK"
    // The button that Escape and closing the alert's window press; -1 for
    // none, when the alert must be answered by one of its buttons.
    int cancelButton = -1;

    // Index of the pressed button (0 = first).
    using Responder = std::function<int(const Alert &)>;

    // Shows the alert application-modal and returns the pressed button;
    // without windows (WindowServices) the default button.
    int runModal(QObject *parent = nullptr) const;
    // Shows the alert as a sheet on `window` (window-modal) and returns at
    // once; `completion` gets the pressed button. Without a window it runs
    // application-modal.
    void beginSheet(QObject *window, std::function<void(int)> completion) const;

    // The alert that presents an error: its description as the message, its
    // failure reason and recovery suggestion as the informative text, its
    // recovery options (if any) as the buttons.
    static Alert fromError(const Error &error);

    // Replaces the user for every alert until reset with an empty responder.
    static void setResponder(Responder responder);
    static bool hasResponder();
};

} // namespace platform
