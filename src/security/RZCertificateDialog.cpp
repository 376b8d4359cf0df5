/*
 * Shows a chain of certificates as a list with the details of the selected one below, and can add
 * that one to the trust list. The constructor builds one of two forms: a trusted chain gets a
 * plain OK button, an untrusted one gets a question with Trust and Cancel. The list's current row
 * is the only record of which certificate is shown; the details text and the Trust action both
 * follow it. Storing a certificate emits trustChanged() before the dialog closes.
 */
#include "security/RZCertificateDialog.h"

#include "foundation/RZLocalizedString.h"
#include "security/RZSignatureTrustList.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

RZCertificateDialog::RZCertificateDialog(const QList<KWPDFCertificate> &chain, bool trusted, QWidget *parent)
    : QDialog(parent), m_chain(chain), m_trusted(trusted)
{
    setObjectName(QStringLiteral("RZCertificateDialog"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Certificate")));
    auto *layout = new QVBoxLayout(this);
    if (!trusted) {
        // The message sits inside bold markup, so its own text is escaped to keep a translated &
        // or < from being read as HTML.
        auto *message = new QLabel(QStringLiteral("<b>%1</b>").arg(untrustedMessage().toHtmlEscaped()), this);
        message->setObjectName(QStringLiteral("message"));
        auto *informative = new QLabel(untrustedInformativeText(), this);
        informative->setObjectName(QStringLiteral("informativeText"));
        informative->setWordWrap(true);
        layout->addWidget(message);
        layout->addWidget(informative);
    }
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("chain"));
    for (int i = 0; i < m_chain.size(); ++i) {
        const KWPDFCertificate &c = m_chain.at(i);
        // A certificate without a common name is listed by its full subject. Each step along the
        // chain indents two more spaces: row 0 has none, row 2 has four.
        const QString title = !c.commonName().isEmpty() ? c.commonName() : c.subject();
        m_list->addItem(QString(i * 2, QLatin1Char(' ')) + title);
    }
    m_list->setMaximumHeight(90);
    layout->addWidget(m_list);
    m_details = new QLabel(this);
    m_details->setObjectName(QStringLiteral("details"));
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_details->setWordWrap(true);
    layout->addWidget(m_details);
    auto *buttons = new QDialogButtonBox(this);
    if (trusted) {
        buttons->addButton(QDialogButtonBox::Ok);
    } else {
        // This button exists only in the untrusted form; for a trusted chain m_trust stays null
        // and trustButton() returns that.
        m_trust = buttons->addButton(RZLocalizedString(QStringLiteral("Trust")), QDialogButtonBox::AcceptRole);
        m_trust->setObjectName(QStringLiteral("trust"));
        // With an empty chain there is nothing to store, so the button is shown but disabled.
        m_trust->setEnabled(!m_chain.isEmpty());
        buttons->addButton(QDialogButtonBox::Cancel);
        connect(m_trust, &QPushButton::clicked, this, &RZCertificateDialog::trustCurrent);
    }
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The untrusted form leaves accepted() unconnected because trustCurrent() closes the dialog
    // itself, after the certificate was handled.
    if (trusted)
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Connected before the first row is selected below, since that selection is what fills the
    // details for the first time.
    connect(m_list, &QListWidget::currentRowChanged, this, &RZCertificateDialog::showCertificate);
    // The signer's own certificate first.
    if (!m_chain.isEmpty())
        m_list->setCurrentRow(0);
    else
        m_details->setText(RZLocalizedString(QStringLiteral("The signature carries no certificate.")));
}

QString RZCertificateDialog::untrustedMessage()
{
    return RZLocalizedString(QStringLiteral("The certificate isn't trusted. Do you want to trust it?"));
}

QString RZCertificateDialog::untrustedInformativeText()
{
    return RZLocalizedString(QStringLiteral("Click on Show Certificates to review the certificate chain and select "
                                            "the trust option before continuing"));
}

int RZCertificateDialog::currentIndex() const
{
    // The row is -1 while nothing is selected, as with an empty chain.
    return m_list->currentRow();
}

void RZCertificateDialog::setCurrentIndex(int index)
{
    // Going through the list makes its currentRowChanged signal update the details too.
    m_list->setCurrentRow(index);
}

QString RZCertificateDialog::detailText() const
{
    return m_details->text();
}

void RZCertificateDialog::showCertificate(int index)
{
    // The list reports -1 when no row is current; the details then keep their last text.
    if (index < 0 || index >= m_chain.size())
        return;
    const KWPDFCertificate &c = m_chain.at(index);
    const QLocale locale;
    QStringList lines;
    // Dates are written in the user's default locale. The last line holds for every row when the
    // whole chain was passed as trusted; otherwise each certificate is looked up by its DER bytes,
    // so the answer can differ from row to row.
    lines << RZLocalizedString(QStringLiteral("Subject: %1")).arg(c.subject())
          << RZLocalizedString(QStringLiteral("Issuer: %1")).arg(c.issuer())
          << RZLocalizedString(QStringLiteral("Valid from: %1")).arg(locale.toString(c.notBefore(), QLocale::LongFormat))
          << RZLocalizedString(QStringLiteral("Valid until: %1")).arg(locale.toString(c.notAfter(), QLocale::LongFormat))
          << RZLocalizedString(QStringLiteral("SHA-256 fingerprint: %1")).arg(c.sha256Fingerprint())
          << (m_trusted || RZSignatureTrustList::contains(c.der())
                  ? RZLocalizedString(QStringLiteral("This certificate chain is trusted."))
                  : RZLocalizedString(QStringLiteral("This certificate chain is not trusted.")));
    m_details->setText(lines.join(QLatin1Char('\n')));
}

void RZCertificateDialog::trustCurrent()
{
    const int index = currentIndex();
    if (index < 0 || index >= m_chain.size())
        return;
    // The selected certificate is stored, which need not be the signer's own: choosing row 1
    // trusts the one after it. Listeners hear of it only when trust() reports success.
    if (RZSignatureTrustList::trust(m_chain.at(index).der()))
        emit trustChanged();
    accept();
}
