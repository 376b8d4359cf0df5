/*
 * Runs the two dialogs with which a user picks a signing identity or makes a new one. Showing the
 * sheet loads the store's identities into a list and a pop-up in the same order, so one index
 * serves both. Sign takes the identity at that index before the sheet closes, because hiding the
 * sheet empties the list. The creation form asks the sheet's store for a new identity, then has
 * the sheet reload and select it by its certificate; the reload must come first, as the selection
 * searches the loaded list.
 */
#include "security/RZDigitalSignatureViewController.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFIdentity.h"
#include "security/RZIdentityStore.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

RZDigitalSignatureViewController::RZDigitalSignatureViewController(std::shared_ptr<RZIdentityStore> store,
                                                                   QWidget *parent)
    : QDialog(parent), m_store(std::move(store))
{
    setObjectName(QStringLiteral("RZDigitalSignatureViewController"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Sign Digitally")));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(RZLocalizedString(QStringLiteral("Sign with the identity:")), this));
    m_popUp = new QComboBox(this);
    m_popUp->setObjectName(QStringLiteral("identitiesPopUpButton"));
    m_popUp->setMinimumWidth(260);
    layout->addWidget(m_popUp);
    m_create = new QPushButton(RZLocalizedString(QStringLiteral("Create New Identity…")), this);
    m_create->setObjectName(QStringLiteral("createNewIdentity"));
    // Push buttons in a dialog are auto-default, so without this Return could press this button
    // instead of Sign.
    m_create->setAutoDefault(false);
    layout->addWidget(m_create, 0, Qt::AlignLeft);
    auto *buttons = new QDialogButtonBox(this);
    m_sign = buttons->addButton(RZLocalizedString(QStringLiteral("Sign")), QDialogButtonBox::AcceptRole);
    m_sign->setObjectName(QStringLiteral("signButton"));
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(buttons);
    // activated is emitted for a user's choice only, so code that sets the current index must set
    // m_selectedIndex itself.
    connect(m_popUp, &QComboBox::activated, this, &RZDigitalSignatureViewController::identifierSelected);
    connect(m_create, &QPushButton::clicked, this, &RZDigitalSignatureViewController::createNewIdentityPressed);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Taken before done(), which hides the sheet and so clears m_identities;
        // selectedIdentity() would give null from then on. m_chosen holds its own reference.
        m_chosen = selectedIdentity();
        done(1);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        m_chosen.reset();
        done(0);
    });
}

RZDigitalSignatureViewController::~RZDigitalSignatureViewController() = default;

void RZDigitalSignatureViewController::showEvent(QShowEvent *event)
{
    // Loaded on each show, since hideEvent() dropped the list and the store may have changed
    // meanwhile.
    refreshIdentities();
    QDialog::showEvent(event);
}

void RZDigitalSignatureViewController::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    m_identities.clear();
}

std::shared_ptr<KWPDFIdentity> RZDigitalSignatureViewController::selectedIdentity() const
{
    // m_selectedIndex keeps its value when the list is empty or has been let go of: with index 0
    // and no identities, 0 >= 0 gives null.
    if (m_selectedIndex < 0 || m_selectedIndex >= qint64(m_identities.size()))
        return nullptr;
    return m_identities[size_t(m_selectedIndex)];
}

void RZDigitalSignatureViewController::refreshIdentities()
{
    m_identities = m_store->findIdentities();
    populateIdentitiesPopupWith(m_identities);
}

void RZDigitalSignatureViewController::populateIdentitiesPopupWith(
    const std::vector<std::shared_ptr<KWPDFIdentity>> &identities)
{
    m_popUp->clear();
    for (const auto &identity : identities) {
        // A null entry still gets a row, so row n of the pop-up stays entry n of the list.
        QString title = identity ? DescriptionOfCertificate(identity->certificateInfo()) : QString();
        if (title.isEmpty())
            title = RZLocalizedString(QStringLiteral("Unnamed certificate"));
        m_popUp->addItem(title);
    }
    // The pop-up shows the identity Sign will use: the remembered one, or
    // the nearest there is.
    if (!identities.empty()) {
        // With 4 remembered and three identities left, clamp(4, 0, 2) picks 2. An empty list must
        // skip this, because the upper bound would be -1, below the lower one, which std::clamp
        // does not allow.
        m_selectedIndex = std::clamp<qint64>(m_selectedIndex, 0, qint64(identities.size()) - 1);
        m_popUp->setCurrentIndex(int(m_selectedIndex));
    }
    m_sign->setEnabled(!identities.empty());
}

void RZDigitalSignatureViewController::identifierSelected(int index)
{
    if (index >= 0)
        m_selectedIndex = index;
}

// Compares the DER bytes and takes the first match. The index, not the identity, is carried to the
// later turn, so it is checked again against the list, which hiding the sheet may have emptied by
// then.
void RZDigitalSignatureViewController::selectCertificate(const KWPDFCertificate &certificate)
{
    for (size_t i = 0; i < m_identities.size(); ++i) {
        if (m_identities[i]->certificate() != certificate.der())
            continue;
        QPointer<RZDigitalSignatureViewController> self(this);
        QTimer::singleShot(0, this, [self, i] {
            if (!self || i >= self->m_identities.size())
                return;
            self->m_popUp->setCurrentIndex(int(i));
            self->m_selectedIndex = qint64(i);
        });
        return;
    }
}

void RZDigitalSignatureViewController::createNewIdentityPressed()
{
    auto *form = new RZPDFDigitalSignatureIdentityCreatorViewController(this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    form->open();
}

// --- identity form -----------------------------------------------------------------------------

RZPDFDigitalSignatureIdentityCreatorViewController::RZPDFDigitalSignatureIdentityCreatorViewController(
    RZDigitalSignatureViewController *sheet)
    : QDialog(sheet), m_sheet(sheet)
{
    setObjectName(QStringLiteral("RZPDFDigitalSignatureIdentityCreatorViewController"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Create New Identity")));
    auto *layout = new QFormLayout(this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("nameTextField"));
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("emailTextField"));
    layout->addRow(RZLocalizedString(QStringLiteral("Name:")), m_name);
    layout->addRow(RZLocalizedString(QStringLiteral("E-mail:")), m_email);
    auto *buttons = new QDialogButtonBox(this);
    m_create = buttons->addButton(RZLocalizedString(QStringLiteral("Create")), QDialogButtonBox::AcceptRole);
    m_create->setObjectName(QStringLiteral("createButton"));
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addRow(buttons);
    connect(m_name, &QLineEdit::textChanged, this,
            &RZPDFDigitalSignatureIdentityCreatorViewController::updateButtonEnabled);
    connect(m_email, &QLineEdit::textChanged, this,
            &RZPDFDigitalSignatureIdentityCreatorViewController::updateButtonEnabled);
    connect(m_create, &QPushButton::clicked, this, &RZPDFDigitalSignatureIdentityCreatorViewController::createPressed);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateButtonEnabled();
}

void RZPDFDigitalSignatureIdentityCreatorViewController::updateButtonEnabled()
{
    m_create->setEnabled(!m_name->text().isEmpty() && !m_email->text().isEmpty());
}

void RZPDFDigitalSignatureIdentityCreatorViewController::createPressed()
{
    // The method is public, so a call that does not come from the button needs the same check.
    if (!m_create->isEnabled())
        return;
    const KWPDFCertificate made = m_sheet->store().createIdentityForNameAndEmail(m_name->text(), m_email->text());
    // After the button's action: list again, select the new one, close.
    QPointer<RZDigitalSignatureViewController> sheet(m_sheet);
    QPointer<RZPDFDigitalSignatureIdentityCreatorViewController> self(this);
    // The list is reloaded even when creation gave a null certificate. The selection waits one
    // more turn and is bound to the sheet, so it outlives the form that accept() closes here.
    QTimer::singleShot(0, this, [sheet, self, made] {
        if (sheet) {
            sheet->refreshIdentities();
            if (!made.isNull())
                sheet->selectCertificate(made);
        }
        if (self)
            self->accept();
    });
}
