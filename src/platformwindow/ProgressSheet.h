#pragma once

#include "platform/Progress.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace platform {

// The one sheet of long work: a title line, the progress's own text, a bar,
// the percentage or the count done of the total, and Cancel when the work
// can stop early. Modal on its window; it follows the progress
// (whose changes may come from any thread) until the work's owner calls
// finish(). Cancel (or Escape) only asks the work to stop: the sheet stays
// until the work has put things back and finished it.
class ProgressSheet : public QDialog {
    Q_OBJECT
public:
    enum Display { None = 0, Percents = 1, UnitsOfTotal = 2 };

    // `progress` outlives the sheet or the sheet stops following it; the
    // platform has no words of its own: the caller names the Cancel button.
    ProgressSheet(Progress *progress, QWidget *window, const QString &cancelTitle);

    Progress *progress() const { return m_progress; }
    // Follows `progress` from now on (a sheet may be made before it).
    void setProgress(Progress *progress);
    // The first line; hidden while null.
    void setTitle(const QString &title);
    void setDisplay(Display display);
    Display display() const { return m_display; }

    // Shows the sheet on its window, when that window shows: modal to that
    // window, or to the application when set so (or without a window).
    void present();
    // Hides the sheet and gives its window the keyboard back, with or
    // without a window manager to hand it over.
    void dismiss();
    // Dismisses the sheet and deletes it later, so the finishing work's
    // caller returns first.
    void finish();

    // "42%" (halves away from zero) or "3/10".
    static QString displayText(Display display, const Progress &progress);

    QLabel *titleLabel() const { return m_title; }
    QLabel *textLabel() const { return m_text; }
    QProgressBar *progressIndicator() const { return m_bar; }
    QLabel *progressDisplay() const { return m_number; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Escape: asks cancellable work to stop; the sheet stays.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void follow();
    // Hangs from the top of its window, centred, as the window moves too.
    void place();

    QPointer<QWidget> m_window;
    QPointer<Progress> m_progress;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_number = nullptr;
    QPushButton *m_cancel = nullptr;
    Display m_display = None;
};

} // namespace platform
