#pragma once

#include "widgets/RZViewController.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The content of the open-password sheet: a prompt, a secure field for the
// password and the OK and Cancel buttons, which end the sheet's dialog with
// the responses OKResponse and CancelResponse.
class RZPasswordViewController : public RZViewController {
    Q_OBJECT
public:
    static constexpr int OKResponse = -1000;
    static constexpr int CancelResponse = -1001;

    explicit RZPasswordViewController(QWidget *parent = nullptr);
    ~RZPasswordViewController() override;

    QLineEdit *askPasswordField() const { return m_askPasswordField; }
    QLabel *askPasswordPrompt() const { return m_askPasswordPrompt; }
    // The prompt as first shown.
    QString askPasswordInitialPrompt() const { return m_askPasswordInitialPrompt; }
    // Shows the initial prompt, or the text in the bold system font of size 12.
    void showInitialPrompt();
    void showBoldPrompt(const QString &text);

    // The typed password; the field is emptied so it does not stay on screen.
    QString takePassword();

signals:
    // OK or Cancel was pressed.
    void finished(int response);

private:
    QLineEdit *m_askPasswordField = nullptr;
    QLabel *m_askPasswordPrompt = nullptr;
    QString m_askPasswordInitialPrompt;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
