#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// The sheets of the note export: the save sheet (notebook, name, title;
// Save, Cancel, Change Account) and the progress sheet (Cancel). Codes
// with which they end: CancelCode, SaveCode (or finished), ChangeAccountCode.
// Remembers the notebook chosen last while it lives. Main thread.
class RZEvernoteUIController : public QObject {
    Q_OBJECT
public:
    enum { CancelCode = 0, SaveCode = 1, ChangeAccountCode = 1002 };

    explicit RZEvernoteUIController(QWidget *parent);
    ~RZEvernoteUIController() override;

    QDialog *saveAsPanel() const { return m_saveAsPanel; }
    QDialog *progressPanel() const { return m_progressPanel; }
    QComboBox *notebookPopUp() const { return m_notebookPopUp; }
    QLineEdit *saveAsTextField() const { return m_saveAsTextField; }
    QLineEdit *titleTextField() const { return m_titleTextField; }
    QProgressBar *saveProgressIndicator() const { return m_saveProgressIndicator; }
    QLabel *savingProgressLabel() const { return m_savingProgressLabel; }

    QString saveAsString() const;
    QString titleString() const;
    // Both fields get the name without its extension.
    void beginSave(const QString &displayName, const QString &account = {});
    void setProgressFileName(const QString &name);
    // Clamped to 0..1.
    void setProgress(double progress);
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
    QPointer<QDialog> m_progressPanel;
    QComboBox *m_notebookPopUp = nullptr;
    QLineEdit *m_saveAsTextField = nullptr;
    QLineEdit *m_titleTextField = nullptr;
    QPushButton *m_saveButton = nullptr;
    QLabel *m_savingProgressLabel = nullptr;
    QProgressBar *m_saveProgressIndicator = nullptr;
    QString m_baseProgressString;
    QString m_lastSelectedNotebookGuid;
};
