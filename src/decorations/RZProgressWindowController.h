#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class RZProgress;

// A small progress sheet bound to a progress: up to two lines of text, a
// bar, the percentage or the count done out of the total, and Cancel for
// a cancellable progress. It follows the progress and closes itself once
// every unit is done; ending it with Cancel (code 0) cancels the progress.
// The labels and what is shown are fixed when the sheet is first shown.
class RZProgressWindowController : public QDialog {
    Q_OBJECT
public:
    enum ProgressDisplayKind { None = 0, Percents = 1, UnitsOfTotal = 2 };

    explicit RZProgressWindowController(QWidget *parent = nullptr);

    RZProgress *progress() const { return m_progress; }
    void setProgress(RZProgress *progress);
    QString titleText() const { return m_titleText; }
    void setTitleText(const QString &text) { m_titleText = text; }
    QString subtitleText() const { return m_subtitleText; }
    void setSubtitleText(const QString &text) { m_subtitleText = text; }
    void displayProgressAsPercentage() { m_kind = Percents; }
    void displayProgressAsCountAndTotal() { m_kind = UnitsOfTotal; }
    ProgressDisplayKind progressDisplayKind() const { return m_kind; }

    // Shows the sheet window-modal on `parentWindow`; it deletes itself
    // once closed.
    void display(QWidget *parentWindow);

    // The display text of a progress: "42%" (halves away from zero) or "3/10".
    static QString displayText(ProgressDisplayKind kind, const RZProgress &progress);

    QLabel *line1Label() const { return m_line1; }
    QLabel *line2Label() const { return m_line2; }
    QLabel *progressDisplay() const { return m_display; }
    QPushButton *cancelButton() const { return m_cancel; }
    QProgressBar *progressIndicator() const { return m_bar; }

private:
    void windowDidLoad();
    void progressChanged();
    void updateProgressDisplay();

    QLabel *m_line1 = nullptr;
    QLabel *m_line2 = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_display = nullptr;
    QPushButton *m_cancel = nullptr;
    QString m_titleText, m_subtitleText;
    QPointer<RZProgress> m_progress;
    QMetaObject::Connection m_observation;
    ProgressDisplayKind m_kind = None;
    bool m_loaded = false;
};
