#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace platform {

// A dialog shown as a sheet: window-modal on one window, returning at once,
// with a completion that receives the dialog's result code once it closed.
// Tests install a responder that answers every sheet without a person.
class Sheet {
public:
    // Gets the dialog (to fill in as a person would) and answers its result
    // code (QDialog::Accepted, QDialog::Rejected or a done() value).
    using Responder = std::function<int(QDialog *)>;

    // Takes ownership of `dialog`, shows it window-modal on `window`
    // (application-modal without a window), calls `completion` with its
    // result and then deletes it later. With a responder installed the
    // dialog is never shown and the completion runs before begin returns.
    static void begin(QDialog *dialog, QWidget *window, std::function<void(int)> completion);

    // Replaces the user for every sheet until reset with an empty responder.
    static void setResponder(Responder responder);
    static bool hasResponder();
    // The installed responder, so a test can put it back when done.
    static Responder responder();
};

} // namespace platform
