#include "security/RZPasswordWindowController.h"

#include "foundation/RZLocalizedString.h"
#include "security/RZPasswordViewController.h"

#include <QVBoxLayout>

RZPasswordWindowController::RZPasswordWindowController(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(RZLocalizedString(QStringLiteral("Password")));
    m_contentViewController = new RZPasswordViewController(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_contentViewController);
    connect(m_contentViewController, &RZPasswordViewController::finished, this, &QDialog::done);
}

void RZPasswordWindowController::reject()
{
    done(RZPasswordViewController::CancelResponse);
}
