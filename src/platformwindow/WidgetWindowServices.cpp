/*
 * Carries out alerts, file panels and window requests with Qt widgets. An alert becomes a message
 * box whose buttons carry their index, read back once it has closed. Panels, and alerts with a
 * widget to hang on, go through Sheet::begin(), which owns the dialog from then on and deletes it
 * after the completion; runAlert() blocks and deletes its box itself. Windows arrive as QObjects
 * and are cast to widgets here.
 */
#include "platformwindow/WidgetWindowServices.h"

#include "platform/Alert.h"
#include "platform/Document.h"
#include "platformwindow/SavePanelOptions.h"
#include "platformwindow/Sheet.h"
#include "platformwindow/WindowRoom.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {
QMessageBox *makeBox(const Alert &a, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    switch (a.style) {
    case Alert::Style::Informational: box->setIcon(QMessageBox::Information); break;
    case Alert::Style::Warning: box->setIcon(QMessageBox::Warning); break;
    case Alert::Style::Critical: box->setIcon(QMessageBox::Critical); break;
    }
    box->setText(a.messageText);
    box->setInformativeText(a.informativeText);
    // An alert without buttons gets a single OK, which answers index 0.
    const QStringList titles = a.buttons.isEmpty()
        ? QStringList{QCoreApplication::translate("Alert", "OK")} : a.buttons;
    for (int i = 0; i < titles.size(); ++i) {
        // The buttons share one role, so the property is what tells them apart. With three titles
        // and cancelButton 2, Return answers 0 and Escape answers 2.
        QPushButton *b = box->addButton(titles.at(i), QMessageBox::ActionRole);
        b->setProperty("alertIndex", i);
        if (i == 0)
            box->setDefaultButton(b);
        if (i == a.cancelButton)
            box->setEscapeButton(b);
    }
    return box;
}

int pressedIndex(QMessageBox *box)
{
    // Closing the window presses the cancel button, though the box names
    // it as clicked only after its window has closed.
    QAbstractButton *b = box->clickedButton() ? box->clickedButton() : box->escapeButton();
    // With neither a clicked nor an escape button the answer is 0, the first button.
    return b ? b->property("alertIndex").toInt() : 0;
}
} // namespace

void WidgetWindowServices::install()
{
    // Services installed earlier stay in place. WindowRoom installs its watcher once, so calling
    // this again adds nothing.
    if (!WindowServices::installed())
        WindowServices::install(std::make_unique<WidgetWindowServices>());
    WindowRoom::install();
}

int WidgetWindowServices::runAlert(const Alert &alert, QObject *parent)
{
    QMessageBox *box = makeBox(alert, qobject_cast<QWidget *>(parent));
    box->exec();
    const int index = pressedIndex(box);
    delete box;
    return index;
}

void WidgetWindowServices::beginAlertSheet(const Alert &alert, QObject *window, std::function<void(int)> completion)
{
    auto *parent = qobject_cast<QWidget *>(window);
    // Without a widget to hang the sheet on, the alert blocks, and the completion runs before this
    // returns.
    if (!parent) {
        const int index = runAlert(alert, nullptr);
        if (completion)
            completion(index);
        return;
    }
    QMessageBox *box = makeBox(alert, parent);
    // The dialog's result code is ignored, since it is not the index of the button.
    Sheet::begin(box, parent, [box, completion](int) {
        if (completion)
            completion(pressedIndex(box));
    });
}

void WidgetWindowServices::beginSavePanel(Document &document, const SavePanelRequest &request,
                                          std::function<void(const SavePanelAnswer &)> completion)
{
    auto *window = qobject_cast<QWidget *>(document.windowForSheet());
    // Without options of this type the panel is a plain file dialog.
    auto *options = dynamic_cast<SavePanelOptions *>(document.savePanelOptions());
    QFileDialog *panel = options ? options->makeSavePanel(window) : nullptr;
    if (!panel)
        panel = new QFileDialog(window);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    if (!request.directory.isEmpty())
        panel->setDirectory(request.directory);
    panel->selectFile(request.fileName);
    // An empty list leaves the filters a custom panel may have set itself. Otherwise the list goes
    // in first, as the selected filter is picked from it.
    if (!request.nameFilters.isEmpty()) {
        panel->setNameFilters(request.nameFilters);
        panel->selectNameFilter(request.selectedNameFilter);
    }
    // Runs last, so the options see the panel already filled in. On refusal the panel was never
    // handed to Sheet and is deleted here; the completion still gets a default answer.
    if (options && !options->prepareSavePanel(panel)) {
        delete panel;
        if (completion)
            completion({});
        return;
    }
    Sheet::begin(panel, window, [panel, completion](int result) {
        SavePanelAnswer answer;
        answer.accepted = result == QDialog::Accepted;
        // Path and filter are filled in after a rejection too, so `accepted` decides whether they
        // count. value(0) gives an empty path when nothing is chosen.
        const QStringList chosen = panel->selectedFiles();
        answer.path = chosen.value(0);
        answer.nameFilter = panel->selectedNameFilter();
        if (completion)
            completion(answer);
    });
}

// The panel has no parent: it belongs to the caller until beginOpenPanel() hands it to Sheet.
// After that its files are to be read in the completion, before the deferred deletion.
QFileDialog *WidgetWindowServices::makeOpenPanel()
{
    auto *panel = new QFileDialog;
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFiles);
    return panel;
}

void WidgetWindowServices::beginOpenPanel(QFileDialog *panel, const QStringList &types,
                                          std::function<void(int)> completion)
{
    if (!types.isEmpty())
        panel->setMimeTypeFilters(types);
    Sheet::begin(panel, nullptr, std::move(completion));
}

QStringList WidgetWindowServices::selectedFiles(QFileDialog *panel) const
{
    return panel ? panel->selectedFiles() : QStringList();
}

void WidgetWindowServices::showWindow(QObject *window)
{
    if (auto *w = qobject_cast<QWidget *>(window)) {
        // show() alone does not bring forward a window that is already visible, hence the other
        // two calls.
        w->show();
        w->raise();
        w->activateWindow();
    }
}

void WidgetWindowServices::hideWindow(QObject *window)
{
    if (auto *w = qobject_cast<QWidget *>(window))
        w->hide();
}

QObject *WidgetWindowServices::activeWindow() const
{
    return QApplication::activeWindow();
}

QObject *WidgetWindowServices::topLevelWindow(QObject *object) const
{
    auto *w = qobject_cast<QWidget *>(object);
    // An object that is no widget, null included, comes back unchanged.
    return w ? w->window() : object;
}

} // namespace platform
