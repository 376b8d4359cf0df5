/*
 * Lets the user pick one file, and builds the sheet from helpers for a file row, an OK and Cancel
 * row and a file panel that take their dialog or parent as an argument. Select opens the panel,
 * whose callback keeps the full path in m_fileURL and shows only the file name. OK and Cancel
 * merely accept or reject the sheet.
 */
#include "editing/RZAttachFileViewController.h"

#include "foundation/RZLocalizedString.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The label is handed back through name, which must not be null, and belongs to the sheet. The
// returned button is not connected yet; that is left to the caller.
QPushButton *RZAttachFileViewController::addFileRow(QDialog *sheet, QBoxLayout *layout, QLabel **name)
{
    auto *row = new QHBoxLayout;
    *name = new QLabel(sheet);
    (*name)->setObjectName(QStringLiteral("filenameTextField"));
    (*name)->setMinimumWidth(200);
    auto *select = new QPushButton(RZLocalizedString(QStringLiteral("Select")), sheet);
    select->setObjectName(QStringLiteral("selectButton"));
    row->addWidget(*name, 1);
    row->addWidget(select);
    layout->addLayout(row);
    return select;
}

void RZAttachFileViewController::addOKCancel(QDialog *sheet, QBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
}

RZAttachFileViewController::RZAttachFileViewController(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RZAttachFileViewController"));
    auto *layout = new QVBoxLayout(this);
    QPushButton *select = addFileRow(this, layout, &m_fileName);
    addOKCancel(this, layout);
    connect(select, &QPushButton::clicked, this, &RZAttachFileViewController::selectFilePressed);
}

void RZAttachFileViewController::setCurrentFileName(const QString &currentName)
{
    // The name shown here has no path behind it, so a path from an earlier pick must not remain.
    m_fileURL.clear();
    m_fileName->setText(currentName);
}

void RZAttachFileViewController::openPanel(QWidget *parent, const QString &name, const QString &directory,
                                           const QString &filter, bool folder, const QString &prompt,
                                           std::function<void(const QString &)> chosen)
{
    auto *panel = new QFileDialog(parent, prompt, directory);
    panel->setObjectName(name);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    if (folder) {
        // ShowDirsOnly takes effect only together with the Directory mode set next.
        panel->setOption(QFileDialog::ShowDirsOnly);
        panel->setFileMode(QFileDialog::Directory);
    } else {
        panel->setFileMode(QFileDialog::ExistingFile);
    }
    if (!filter.isEmpty())
        panel->setNameFilter(filter);
    panel->setLabelText(QFileDialog::Accept, prompt);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The callback is captured by copy because it runs after this method has returned. Cancelling
    // the panel emits no fileSelected, so chosen is then not called.
    QObject::connect(panel, &QFileDialog::fileSelected, panel, [chosen](const QString &path) {
        if (!path.isEmpty())
            chosen(path);
    });
    // Returns at once; the panel deletes itself when closed.
    panel->open();
}

void RZAttachFileViewController::selectFilePressed()
{
    openPanel(this, QStringLiteral("attachFilePanel"), QString(), m_filter, false,
              RZLocalizedString(QStringLiteral("Select")), [this](const QString &chosen) {
                  // The panel is a child of this sheet and is destroyed with it, so the captured
                  // this outlives the connection.
                  m_fileURL = chosen;
                  m_fileName->setText(QFileInfo(chosen).fileName());
              });
}
