/*
 * Builds the content of the password prompt and reports how it ended through one signal. Both
 * buttons emit finished with a response code, while the typed text stays in the field until
 * takePassword collects it. The prompt label is shared between tries: it starts with the initial
 * text and can switch to a bold message and back.
 */
#include "security/RZPasswordViewController.h"

#include "foundation/RZLocalizedString.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RZPasswordViewController::RZPasswordViewController(QWidget *parent) : RZViewController(parent)
{
    m_askPasswordInitialPrompt =
        RZLocalizedString(QStringLiteral("This document is protected by a password. Enter the password to open it."));
    m_askPasswordPrompt = new QLabel(this);
    m_askPasswordPrompt->setWordWrap(true);
    m_askPasswordField = new QLineEdit(this);
    m_askPasswordField->setEchoMode(QLineEdit::Password);
    // Typed passwords stay out of input-method history and the clipboard.
    m_askPasswordField->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_askPasswordField->setContextMenuPolicy(Qt::NoContextMenu);
    auto *buttons = new QDialogButtonBox(this);
    m_okButton = buttons->addButton(RZLocalizedString(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    m_cancelButton = buttons->addButton(RZLocalizedString(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    m_okButton->setDefault(true);
    // Connected to the buttons themselves, so that a dialog passing the response on ends with
    // -1000 or -1001 and not with QDialog's own Accepted or Rejected.
    connect(m_okButton, &QPushButton::clicked, this, [this] { emit finished(OKResponse); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { emit finished(CancelResponse); });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_askPasswordPrompt);
    layout->addWidget(m_askPasswordField);
    layout->addWidget(buttons);
    showInitialPrompt();
}

RZPasswordViewController::~RZPasswordViewController() = default;

void RZPasswordViewController::showInitialPrompt()
{
    // A default QFont undoes the bold one that showBoldPrompt may have left on the label.
    m_askPasswordPrompt->setFont(QFont());
    m_askPasswordPrompt->setText(m_askPasswordInitialPrompt);
}

void RZPasswordViewController::showBoldPrompt(const QString &text)
{
    QFont bold;
    bold.setBold(true);
    bold.setPointSize(12);
    m_askPasswordPrompt->setFont(bold);
    m_askPasswordPrompt->setText(text);
}

// A second call returns an empty string unless something was typed in between.
QString RZPasswordViewController::takePassword()
{
    const QString password = m_askPasswordField->text();
    m_askPasswordField->clear();
    return password;
}
