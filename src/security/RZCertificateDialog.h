#pragma once

#include "kwpdf/KWPDFCertificate.h"

#include <QDialog>
#include <QList>

class QLabel;
class QListWidget;
class QPushButton;

// A signer's certificate chain: subject, issuer, validity, SHA-256
// fingerprint and whether it is trusted. For an untrusted chain it asks
// whether to trust it; Trust adds the chosen certificate to the user's
// signature trust list.
class RZCertificateDialog : public QDialog
{
    Q_OBJECT
public:
    RZCertificateDialog(const QList<KWPDFCertificate> &chain, bool trusted, QWidget *parent = nullptr);

    static QString untrustedMessage();
    static QString untrustedInformativeText();

    // The certificate shown (an index into the chain).
    int currentIndex() const;
    void setCurrentIndex(int index);
    QString detailText() const;
    QPushButton *trustButton() const { return m_trust; }

signals:
    // After Trust stored the certificate.
    void trustChanged();

private:
    void showCertificate(int index);
    void trustCurrent();

    QList<KWPDFCertificate> m_chain;
    bool m_trusted;
    QListWidget *m_list = nullptr;
    QLabel *m_details = nullptr;
    QPushButton *m_trust = nullptr;
};
