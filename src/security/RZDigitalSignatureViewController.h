#pragma once

#include "kwpdf/KWPDFCertificate.h"

#include <QDialog>

#include <memory>
#include <vector>

class KWPDFIdentity;
class QComboBox;
class QPushButton;
class RZIdentityStore;

// The signing sheet: the user's signing identities in a pop-up; Sign ends
// with code 1, Cancel with 0. "Create New Identity…" opens the identity
// form. Sign uses exactly the identity the pop-up shows.
class RZDigitalSignatureViewController : public QDialog
{
    Q_OBJECT
public:
    explicit RZDigitalSignatureViewController(std::shared_ptr<RZIdentityStore> store, QWidget *parent = nullptr);
    ~RZDigitalSignatureViewController() override;

    QComboBox *identitiesPopUpButton() const { return m_popUp; }
    QPushButton *signButton() const { return m_sign; }
    QPushButton *createButton() const { return m_create; }
    const std::vector<std::shared_ptr<KWPDFIdentity>> &identities() const { return m_identities; }
    qint64 selectedIndex() const { return m_selectedIndex; }
    std::shared_ptr<KWPDFIdentity> selectedIdentity() const;
    // The identity shown when Sign was pressed (the list itself is let go
    // of when the sheet closes).
    std::shared_ptr<KWPDFIdentity> chosenIdentity() const { return m_chosen; }
    RZIdentityStore &store() const { return *m_store; }

    void refreshIdentities();
    void populateIdentitiesPopupWith(const std::vector<std::shared_ptr<KWPDFIdentity>> &identities);
    void identifierSelected(int index);
    // Selects the identity with this certificate (on a later turn of the
    // event loop); nothing without a match.
    void selectCertificate(const KWPDFCertificate &certificate);
    void createNewIdentityPressed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::shared_ptr<RZIdentityStore> m_store;
    std::vector<std::shared_ptr<KWPDFIdentity>> m_identities;
    qint64 m_selectedIndex = 0;
    std::shared_ptr<KWPDFIdentity> m_chosen;
    QComboBox *m_popUp = nullptr;
    QPushButton *m_sign = nullptr;
    QPushButton *m_create = nullptr;
};

// The form that makes a new identity from a name and an e-mail address.
class RZPDFDigitalSignatureIdentityCreatorViewController : public QDialog
{
    Q_OBJECT
public:
    explicit RZPDFDigitalSignatureIdentityCreatorViewController(RZDigitalSignatureViewController *sheet);

    class QLineEdit *nameTextField() const { return m_name; }
    class QLineEdit *emailTextField() const { return m_email; }
    QPushButton *createButton() const { return m_create; }
    void updateButtonEnabled();
    void createPressed();

private:
    RZDigitalSignatureViewController *m_sheet;
    class QLineEdit *m_name = nullptr;
    class QLineEdit *m_email = nullptr;
    QPushButton *m_create = nullptr;
};
