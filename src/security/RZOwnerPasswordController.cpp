/*
 * Shows the sheets that ask for a document's owner password or for a new one, and hands the
 * answers to callbacks. Each dialog ends with a code; the controller's callback takes the text out
 * of the dialog, which empties its fields, and passes on a result that depends on the code. No
 * password is checked against a document here. documentUnlockedAsOwner() only passes the document
 * to one handler shared by the whole program.
 */
#include "security/RZOwnerPasswordController.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "platform/Alert.h"
#include "platformwindow/Sheet.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Held inside a function so that it exists by its first use, whatever order the program's static
// objects are built in. It is empty until setUnlockedHandler() is called.
std::function<void(RZPDFDocument &)> &unlockedHandler()
{
    static std::function<void(RZPDFDocument &)> handler;
    return handler;
}

// Password fields keep no undo history, so clearing drops the text.
void wipeField(QLineEdit *field)
{
    field->clear();
}
} // namespace

void rzSecurePasswordField(QLineEdit *field)
{
    // Password echo hides the text and also makes copy and cut do nothing; the hints ask the input
    // method not to learn or suggest it.
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    field->setContextMenuPolicy(Qt::NoContextMenu);
}

// --- Enter sheet ------------------------------------------------------------------------------------

RZOwnerPasswordDialog::RZOwnerPasswordDialog(const QString &title, const QString &message, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RZOwnerPasswordDialog"));
    setWindowTitle(title);
    m_title = new QLabel(title, this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_info = new QLabel(message, this);
    m_info->setWordWrap(true);
    m_password = new QLineEdit(this);
    rzSecurePasswordField(m_password);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(RZLocalizedString(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    QPushButton *cancel =
        buttons->addButton(RZLocalizedString(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // OK does not depend on the field's text, so an empty password can be given. Escape goes
    // through QDialog::reject(), which ends with 0 as Cancel does.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_info);
    layout->addWidget(m_password);
    layout->addWidget(buttons);
    m_password->setFocus();
}

RZOwnerPasswordDialog::~RZOwnerPasswordDialog()
{
    wipeField(m_password);
}

// The text is copied before the field is cleared; a second call gives an empty string.
QString RZOwnerPasswordDialog::takePassword()
{
    const QString password = m_password->text();
    wipeField(m_password);
    return password;
}

// --- Change sheet -----------------------------------------------------------------------------------

RZChangeOwnerPasswordDialog::RZChangeOwnerPasswordDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RZChangeOwnerPasswordDialog"));
    const QString title = RZLocalizedString(QStringLiteral("PDFOwnerPasswordPromptTitle"));
    setWindowTitle(title);
    auto *heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto *info = new QLabel(RZLocalizedString(QStringLiteral("PDFOwnerPasswordPromptMessage")), this);
    info->setWordWrap(true);
    m_password = new QLineEdit(this);
    m_verify = new QLineEdit(this);
    rzSecurePasswordField(m_password);
    rzSecurePasswordField(m_verify);
    m_password->setPlaceholderText(RZLocalizedString(QStringLiteral("Password")));
    m_verify->setPlaceholderText(RZLocalizedString(QStringLiteral("Verify")));
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(RZLocalizedString(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    m_remove = buttons->addButton(RZLocalizedString(QStringLiteral("Remove")), QDialogButtonBox::DestructiveRole);
    QPushButton *cancel =
        buttons->addButton(RZLocalizedString(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    m_ok->setEnabled(false);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // Checked again at the click, so that ending with 1 from here does not rest on the
        // button's state alone.
        if (changeOKEnabled())
            done(1);
    });
    // Ends with 1002 whatever the fields hold; the controller's callback drops their text.
    connect(m_remove, &QPushButton::clicked, this, [this] { done(RemoveCode); });
    connect(cancel, &QPushButton::clicked, this, &RZChangeOwnerPasswordDialog::reject);
    const auto follow = [this] { m_ok->setEnabled(changeOKEnabled()); };
    connect(m_password, &QLineEdit::textChanged, this, follow);
    connect(m_verify, &QLineEdit::textChanged, this, follow);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(info);
    layout->addWidget(m_password);
    layout->addWidget(m_verify);
    layout->addWidget(buttons);
    m_password->setFocus();
}

RZChangeOwnerPasswordDialog::~RZChangeOwnerPasswordDialog()
{
    wipeField(m_password);
    wipeField(m_verify);
}

// The comparison is exact: "abc" and "abC" do not match. Two empty fields are equal but refused.
bool RZChangeOwnerPasswordDialog::changeOKEnabled() const
{
    return !m_password->text().isEmpty() && m_password->text() == m_verify->text();
}

QString RZChangeOwnerPasswordDialog::takePassword()
{
    const QString password = m_password->text();
    wipeField(m_password);
    wipeField(m_verify);
    return password;
}

// Overridden so that Escape and closing the window, which QDialog routes here, empty the fields
// just as Cancel does.
void RZChangeOwnerPasswordDialog::reject()
{
    wipeField(m_password);
    wipeField(m_verify);
    m_ok->setEnabled(false);
    done(0);
}

// --- Controller --------------------------------------------------------------------------------------

RZOwnerPasswordController &RZOwnerPasswordController::ownerPasswordController()
{
    static RZOwnerPasswordController controller;
    return controller;
}

void RZOwnerPasswordController::setUnlockedHandler(std::function<void(RZPDFDocument &)> handler)
{
    unlockedHandler() = std::move(handler);
}

void RZOwnerPasswordController::showSignedDocumentAlert(QWidget *window)
{
    platform::Alert alert;
    alert.messageText = RZLocalizedString(QStringLiteral("PDFSignedPermissionsDisallowAlertMessage"));
    alert.beginSheet(window, [](int) {});
}

// `answer` gets the text for OK, which may be empty, and no value for any other ending, so the two
// can be told apart. The returned dialog stands for the request.
QObject *RZOwnerPasswordController::askOwnerPassword(QWidget *window, const QString &title, const QString &message,
                                                     std::function<void(std::optional<QString>)> answer)
{
    auto *dialog = new RZOwnerPasswordDialog(title, message, window);
    // The dialog answers only through its own ending; deleted by a newer
    // request it answers nothing.
    platform::Sheet::begin(dialog, window, [dialog, answer = std::move(answer)](int code) {
        // Taken before the code is looked at, so the field of a cancelled sheet is emptied too.
        QString password = dialog->takePassword();
        if (code == 1)
            answer(std::move(password));
        else
            answer(std::nullopt);
    });
    return dialog;
}

void RZOwnerPasswordController::documentUnlockedAsOwner(RZPDFDocument &document)
{
    if (unlockedHandler())
        unlockedHandler()(document);
}

void RZOwnerPasswordController::askNewOwnerPassword(QWidget *window,
                                                    std::function<void(int code, const QString &password)> done)
{
    auto *dialog = new RZChangeOwnerPasswordDialog(window);
    platform::Sheet::begin(dialog, window, [dialog, done = std::move(done)](int code) {
        // Read only for OK: a disabled OK can still be reached by a key.
        QString password = code == 1 && dialog->changeOKEnabled() ? dialog->takePassword() : QString();
        // Empties the fields for endings that skipped the first call, such as Remove or an OK with
        // fields that differ. After a good OK they are empty already.
        dialog->takePassword();
        // OK with "a" and "b" typed gives no password and so is reported as 0, like Cancel. Remove
        // keeps its 1002, with an empty password.
        if (code == 1 && password.isEmpty())
            code = 0;
        done(code, password);
    });
}
