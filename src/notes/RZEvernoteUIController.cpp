/*
 * Owns the save panel and the progress sheet for saving a document as a note. The caller fills the
 * panel with beginSave and setNotebooks, then reads the names and the chosen notebook back. For
 * the upload, setProgressFileName resets the shared progress object, setProgress moves it, and the
 * sheet made by progressSheet displays it.
 */
#include "notes/RZEvernoteUIController.h"

#include "foundation/RZLocalizedString.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The bar's steps for the part of the upload sent.
constexpr qint64 progressSteps = 1000;

// Cuts the last suffix: "report.tar.gz" becomes "report.tar". A name that is nothing but a dot and
// a suffix, such as ".profile", is kept whole, as it would otherwise end up empty.
QString withoutExtension(const QString &name)
{
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    return suffix.isEmpty() || info.fileName() == QLatin1Char('.') + suffix ? name
                                                                             : name.left(name.size() - suffix.size() - 1);
}

} // namespace

RZEvernoteUIController::RZEvernoteUIController(QWidget *parent) : QObject(parent)
{
    auto *save = new QDialog(parent);
    save->setObjectName(QStringLiteral("saveEvernotePanel"));
    save->setWindowTitle(RZLocalizedString(QStringLiteral("Save to Evernote")));
    m_notebookPopUp = new QComboBox(save);
    m_notebookPopUp->setObjectName(QStringLiteral("notebookPopUp"));
    m_saveAsTextField = new QLineEdit(save);
    m_saveAsTextField->setObjectName(QStringLiteral("saveAsTextField"));
    m_titleTextField = new QLineEdit(save);
    m_titleTextField->setObjectName(QStringLiteral("titleTextField"));
    auto *form = new QFormLayout;
    form->addRow(RZLocalizedString(QStringLiteral("Notebook:")), m_notebookPopUp);
    form->addRow(RZLocalizedString(QStringLiteral("Save As:")), m_saveAsTextField);
    form->addRow(RZLocalizedString(QStringLiteral("Title:")), m_titleTextField);
    auto *change = new QPushButton(RZLocalizedString(QStringLiteral("Change Account…")), save);
    change->setObjectName(QStringLiteral("changeSignInButton"));
    // Buttons in a dialog are auto-default unless told otherwise, and one with the focus would
    // take Enter away from Save.
    change->setAutoDefault(false);
    auto *cancel = new QPushButton(RZLocalizedString(QStringLiteral("Cancel")), save);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    m_saveButton = new QPushButton(RZLocalizedString(QStringLiteral("Save")), save);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(change);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_saveButton);
    auto *layout = new QVBoxLayout(save);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The panel closes with a distinct code per button, so the code that runs it can tell saving,
    // changing the account and cancelling apart.
    connect(m_saveButton, &QPushButton::clicked, save, [save] { save->done(SaveCode); });
    connect(change, &QPushButton::clicked, save, [save] { save->done(ChangeAccountCode); });
    connect(cancel, &QPushButton::clicked, save, [save] { save->done(CancelCode); });
    m_saveAsPanel = save;

    // The upload stops early only when the user asks.
    m_saveProgress.setCancellable(true);
}

RZEvernoteUIController::~RZEvernoteUIController()
{
    // Both windows go before the members are destroyed, since the sheet holds a pointer to
    // m_saveProgress.
    delete m_saveAsPanel;
    delete m_progressSheet;
}

QString RZEvernoteUIController::saveAsString() const
{
    return m_saveAsTextField->text();
}

QString RZEvernoteUIController::titleString() const
{
    return m_titleTextField->text();
}

// Starts both fields from the same name without its extension; the user can then edit them
// separately. The second argument is not used.
void RZEvernoteUIController::beginSave(const QString &displayName, const QString &)
{
    const QString name = withoutExtension(displayName);
    m_saveAsTextField->setText(name);
    m_titleTextField->setText(name);
}

void RZEvernoteUIController::setProgressFileName(const QString &name)
{
    // Restarting sets the total that setProgress counts against, so this call has to come before
    // the first progress report.
    m_saveProgress.restart(progressSteps);
    m_saveProgress.setText(RZLocalizedString(QStringLiteral("Saving “%1” to Evernote…")).arg(name));
}

void RZEvernoteUIController::setProgress(double progress)
{
    // Fractions outside 0 to 1 are clamped and the rest is cut to whole steps: 0.25 gives 250,
    // 0.9999 gives 999 and 1.7 gives 1000.
    m_saveProgress.setCount(qint64(std::clamp(progress, 0.0, 1.0) * progressSteps));
}

platform::ProgressSheet *RZEvernoteUIController::progressSheet(QWidget *window)
{
    // At most one sheet exists at a time, so a pointer returned by an earlier call is invalid
    // after this.
    delete m_progressSheet;
    auto *sheet = new platform::ProgressSheet(&m_saveProgress, window, RZLocalizedString(QStringLiteral("Cancel")));
    sheet->setWindowTitle(RZLocalizedString(QStringLiteral("Save to Evernote")));
    m_progressSheet = sheet;
    return sheet;
}

void RZEvernoteUIController::setNotebooks(const QVariantList &notebooks, const QString &defaultNotebookGuid)
{
    m_notebookPopUp->clear();
    QVariantList sorted = notebooks;
    // Names compare by character code, so "Zoo" comes before "apple". The stable sort keeps
    // notebooks of the same name in the order the list gave them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QStringLiteral("name")).toString() < b.toMap().value(QStringLiteral("name")).toString();
    });
    for (const QVariant &notebook : sorted)
        m_notebookPopUp->addItem(notebook.toMap().value(QStringLiteral("name")).toString(),
                                 notebook.toMap().value(QStringLiteral("guid")));
    // The notebook last read through saveToNotebookGuid takes precedence over the account's
    // default.
    const QString wanted = m_lastSelectedNotebookGuid.isEmpty() ? defaultNotebookGuid : m_lastSelectedNotebookGuid;
    const int index = m_notebookPopUp->findData(wanted);
    // When the wanted notebook is not in the list, the box stays on its first entry.
    if (index >= 0)
        m_notebookPopUp->setCurrentIndex(index);
}

QString RZEvernoteUIController::saveToNotebookGuid()
{
    // Reading the choice also remembers it for the next setNotebooks. An empty box gives an empty
    // guid, which makes the default apply again.
    const QString guid = m_notebookPopUp->currentData().toString();
    m_lastSelectedNotebookGuid = guid;
    return guid;
}

QString RZEvernoteUIController::nameWithoutExtension(const QString &name)
{
    return withoutExtension(name);
}
