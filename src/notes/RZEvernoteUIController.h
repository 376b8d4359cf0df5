#pragma once

#include "platform/Progress.h"
#include "platformwindow/ProgressSheet.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// The sheets of the note export: the save sheet (notebook, name, title;
// Save, Cancel, Change Account), with the codes it ends with (CancelCode,
// SaveCode, ChangeAccountCode), and the upload's progress with the sheet
// that shows it (Cancel cancels the progress). Remembers the notebook
// chosen last while it lives. Main thread.
class RZEvernoteUIController : public QObject {
    Q_OBJECT
public:
    enum { CancelCode = 0, SaveCode = 1, ChangeAccountCode = 1002 };

    explicit RZEvernoteUIController(QWidget *parent);
    ~RZEvernoteUIController() override;

    QDialog *saveAsPanel() const { return m_saveAsPanel; }
    QComboBox *notebookPopUp() const { return m_notebookPopUp; }
    QLineEdit *saveAsTextField() const { return m_saveAsTextField; }
    QLineEdit *titleTextField() const { return m_titleTextField; }

    QString saveAsString() const;
    QString titleString() const;
    // Both fields get the name without its extension.
    void beginSave(const QString &displayName, const QString &account = {});

    // --- The upload's progress -----------------------------------------------------------------------
    // Says which note is saved, with nothing of it sent yet, not cancelled.
    void setProgressFileName(const QString &name);
    // The part of the upload sent, clamped to 0..1.
    void setProgress(double progress);
    platform::Progress &saveProgress() { return m_saveProgress; }
    // A new progress sheet on `window` following saveProgress(); the one
    // made before goes.
    platform::ProgressSheet *progressSheet(QWidget *window);
    platform::ProgressSheet *openProgressSheet() const { return m_progressSheet; }

    // Fills the pop-up sorted by name and selects the notebook chosen last,
    // else the default one.
    void setNotebooks(const QVariantList &notebooks, const QString &defaultNotebookGuid);
    // The selected notebook, remembered as the last chosen.
    QString saveToNotebookGuid();
    // "Report.pdf" -> "Report"; a name without extension stays.
    static QString nameWithoutExtension(const QString &name);
    QString lastSelectedNotebookGuid() const { return m_lastSelectedNotebookGuid; }
    void setLastSelectedNotebookGuid(const QString &guid) { m_lastSelectedNotebookGuid = guid; }

private:
    QPointer<QDialog> m_saveAsPanel;
    QComboBox *m_notebookPopUp = nullptr;
    QLineEdit *m_saveAsTextField = nullptr;
    QLineEdit *m_titleTextField = nullptr;
    QPushButton *m_saveButton = nullptr;
    platform::Progress m_saveProgress;
    QPointer<platform::ProgressSheet> m_progressSheet;
    QString m_lastSelectedNotebookGuid;
};
